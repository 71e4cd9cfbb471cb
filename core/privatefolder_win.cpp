/*
 * Gives a new folder an access list for the current user alone, and finds the roaming data folder.
 * create() reads the user's SID from the process token, turns it into SDDL text through
 * ownerOnlyDescriptor(), has Windows parse that into a descriptor and passes it to
 * CreateDirectoryW. A failure at any of these steps ends in false, with no folder made.
 */
#include "privatefolder_win.h"

#include <QDir>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

namespace zentrova {

namespace {

// The string form of the SID of the user this process runs as; empty if it cannot be read.
QString currentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // The first call only asks for the length: it fails by design and sets `size`, which stays 0
    // if the token cannot be queried.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), Qt::Uninitialized);
    QString sid;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto *user = reinterpret_cast<const TOKEN_USER *>(buffer.constData());
        wchar_t *text = nullptr;
        if (ConvertSidToStringSidW(user->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

} // namespace

bool AclPrivateFolder::create(const QString &path) const {
    const QString sddl = ownerOnlyDescriptor(currentUserSid());
    if (sddl.isEmpty())
        return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            reinterpret_cast<const wchar_t *>(sddl.utf16()), SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    // Created with the list, never open to others between creating and restricting it.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(path));
    // An existing folder makes this fail, so true means the folder was made here, with the list.
    const bool created =
        CreateDirectoryW(reinterpret_cast<const wchar_t *>(native.utf16()), &attributes);
    LocalFree(descriptor);
    return created;
}

QString roamingAppDataFolder() {
    wchar_t *path = nullptr;
    QString folder;
    if (SUCCEEDED(
            SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    // Needed on failure too; a null pointer is ignored.
    CoTaskMemFree(path);
    return folder;
}

} // namespace zentrova
