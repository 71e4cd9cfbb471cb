/*
 * Checks that the store's folder is made private to the user, and that nothing is written where
 * this fails. The descriptor rows test the text form of the access rule by itself. The store tests
 * place FakePrivateFolder behind a JsonFileStore, which shows the folder asked for and lets
 * creation fail on demand on any platform. The last test runs the store with its default on
 * Windows and reads the resulting access lists back from the system.
 */
#include "core/devicetokenstore.h"
#include "core/jsonfilestore.h"
#include "core/privatefolder.h"
#include "testing/realio.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#endif

using namespace zentrova;
using zentrova::test::readFile;

namespace {

// Records the folders it is asked for; makes them (plainly) only when told to succeed.
class FakePrivateFolder final : public PrivateFolder {
public:
    explicit FakePrivateFolder(bool succeed)
        : m_succeed(succeed) {}
    // The path is recorded before success is decided, so a refused request counts too.
    // QDir::mkdir() makes one level only, so the parents must exist by the time of the call.
    bool create(const QString &path) const override {
        requested << path;
        return m_succeed && QDir().mkdir(path);
    }
    // Mutable because create() is const and still has to record.
    mutable QStringList requested;

private:
    bool m_succeed;
};

} // namespace

class TestPrivateFolder : public QObject {
    Q_OBJECT
private slots:
    void descriptor_data();
    void descriptor();
    void storeMakesItsFolderPrivate();
    void storeWritesNothingWhereItCannotBePrivate();
    void existingFolderIsUsedAsItIs();
    void windowsAccessList();
};

void TestPrivateFolder::descriptor_data() {
    QTest::addColumn<QString>("sid");
    QTest::addColumn<QString>("descriptor");
    const QString user = u"S-1-5-21-3623811015-3361044348-30300820-1013"_qs;
    // The placeholder occurs twice, so a single arg() fills in both the owner and the entry. P
    // shuts out entries from the parent, OICI hands the entry on to files and subfolders, and FA
    // is full access.
    QTest::newRow("domain user") << user << u"O:%1D:P(A;OICI;FA;;;%1)"_qs.arg(user);
    QTest::newRow("one sub-authority")
        << u"S-1-5-18"_qs << u"O:S-1-5-18D:P(A;OICI;FA;;;S-1-5-18)"_qs;
    QTest::newRow("hexadecimal authority")
        << u"S-1-0x000000000005-32"_qs
        << u"O:S-1-0x000000000005-32D:P(A;OICI;FA;;;S-1-0x000000000005-32)"_qs;
    // This is 2^32 - 1, the most that 32 bits hold. The row with 4294967296 is one above and is
    // refused.
    QTest::newRow("largest sub-authority")
        << u"S-1-5-4294967295"_qs << u"O:S-1-5-4294967295D:P(A;OICI;FA;;;S-1-5-4294967295)"_qs;
    // Anything else would let a second entry or another owner into the list.
    QTest::newRow("empty") << QString() << QString();
    // WD is the short form for Everyone, so letting it through would open the folder to all users.
    QTest::newRow("alias, not a SID") << u"WD"_qs << QString();
    // Put into the text unchecked, the bracket would close the user's entry and begin a second one
    // for Everyone.
    QTest::newRow("an entry smuggled in") << u"S-1-5-18)(A;;FA;;;WD"_qs << QString();
    QTest::newRow("no sub-authority") << u"S-1-5"_qs << QString();
    QTest::newRow("sub-authority above 32 bits") << u"S-1-5-4294967296"_qs << QString();
    QTest::newRow("revision 2") << u"S-2-5-18"_qs << QString();
    // A SID holds fifteen sub-authorities at most.
    QTest::newRow("sixteen sub-authorities")
        << u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"_qs << QString();
    // A pattern that ends in $ would accept this, because $ also matches before a final newline.
    QTest::newRow("trailing newline") << u"S-1-5-18\n"_qs << QString();
}

void TestPrivateFolder::descriptor() {
    QFETCH(QString, sid);
    QFETCH(QString, descriptor);
    QCOMPARE(ownerOnlyDescriptor(sid), descriptor);
}

void TestPrivateFolder::storeMakesItsFolderPrivate() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The config folder does not exist yet, so the store has two levels to make.
    const QString folder = dir.filePath(u"config/zentrova-painel"_qs);
    FakePrivateFolder privateFolder(true);
    JsonFileStore store(folder, privateFolder);
    DeviceTokenStore tokens(store);
    QVERIFY(tokens.write(u"abc"_qs));
    // Only the store's own folder is made private; its parents are ordinary folders.
    QCOMPARE(privateFolder.requested, QStringList{QFileInfo(folder).absoluteFilePath()});
    QCOMPARE(tokens.read().token, std::optional<QString>(u"abc"_qs));
}

void TestPrivateFolder::storeWritesNothingWhereItCannotBePrivate() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"zentrova-painel"_qs);
    FakePrivateFolder privateFolder(false);
    JsonFileStore store(folder, privateFolder);
    DeviceTokenStore tokens(store);
    QVERIFY(!tokens.write(u"abc"_qs));
    // Asked once: there is no second try and, as the next checks show, no ordinary folder in its
    // place.
    QCOMPARE(privateFolder.requested.size(), 1);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(store.filePath()));
}

void TestPrivateFolder::existingFolderIsUsedAsItIs() {
    // A folder that exists was made private when it was made: asking again would fail.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Set to fail, so the write below can succeed only if the store does not ask for the folder.
    FakePrivateFolder privateFolder(false);
    JsonFileStore store(dir.path(), privateFolder);
    QVERIFY(store.write(u"device_token"_qs, u"abc"_qs));
    QVERIFY(privateFolder.requested.isEmpty());
    QVERIFY(readFile(store.filePath()).contains("abc"));
}

void TestPrivateFolder::windowsAccessList() {
#ifdef Q_OS_WIN
    // The real thing: the folder and the token file each hold one entry, the user's, and the
    // folder takes none from its parent.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(u"zentrova-painel"_qs);
    JsonFileStore store(folder);
    QVERIFY(store.write(u"device_token"_qs, u"abc"_qs));

    HANDLE token = nullptr;
    QVERIFY(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    // This call has no buffer and fails by design; it only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray userBuffer(int(size), Qt::Uninitialized);
    QVERIFY(GetTokenInformation(token, TokenUser, userBuffer.data(), size, &size));
    CloseHandle(token);
    // The SID lies inside userBuffer, which must stay unchanged for as long as the pointer is
    // used.
    const PSID user = reinterpret_cast<const TOKEN_USER *>(userBuffer.constData())->User.Sid;

    for (const QString &path : {folder, store.filePath()}) {
        const QString native = QDir::toNativeSeparators(path);
        PSID owner = nullptr;
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        QCOMPARE(GetNamedSecurityInfoW(reinterpret_cast<const wchar_t *>(native.utf16()),
                                       SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION,
                                       &owner, nullptr, &dacl, nullptr, &descriptor),
                 DWORD(ERROR_SUCCESS));
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        QVERIFY(GetSecurityDescriptorControl(descriptor, &control, &revision));
        ACL_SIZE_INFORMATION sizes{};
        // A missing list would not mean an empty one: Windows then grants everyone full access.
        QVERIFY(dacl);
        QVERIFY(GetAclInformation(dacl, &sizes, sizeof(sizes), AclSizeInformation));
        void *first = nullptr;
        QVERIFY(GetAce(dacl, 0, &first));
        const auto *ace = static_cast<const ACCESS_ALLOWED_ACE *>(first);
        const bool ownerIsUser = EqualSid(owner, user);
        // The SID is stored in place from SidStart on, so the address of that field is the SID's.
        const bool aceIsUser = EqualSid(PSID(&ace->SidStart), user);
        const BYTE aceType = ace->Header.AceType;
        const ACCESS_MASK mask = ace->Mask;
        // The owner, the list and its entry all lie in this block, so what the checks below need
        // was copied into locals first.
        LocalFree(descriptor);

        // Only the folder has to be cut off from its parent; the file may inherit its entry from
        // the folder.
        if (path == folder) {
            QVERIFY(control & SE_DACL_PROTECTED);
            QVERIFY(ownerIsUser);
        }
        QCOMPARE(sizes.AceCount, DWORD(1));
        QCOMPARE(aceType, BYTE(ACCESS_ALLOWED_ACE_TYPE));
        QVERIFY(aceIsUser);
        QCOMPARE(mask & FILE_ALL_ACCESS, DWORD(FILE_ALL_ACCESS));
    }
#else
    QSKIP("Windows access lists only");
#endif
}

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "tst_privatefolder.moc"
