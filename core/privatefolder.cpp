#include "privatefolder.h"

#include <QDir>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include "core/privatefolder_win.h"
#endif

namespace zentrova {

namespace {

#ifndef Q_OS_WIN
class ModePrivateFolder final : public PrivateFolder {
public:
    bool create(const QString &path) const override {
        return QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
    }
};
#endif

} // namespace

const PrivateFolder &PrivateFolder::platform() {
#ifdef Q_OS_WIN
    static const AclPrivateFolder folder;
#else
    static const ModePrivateFolder folder;
#endif
    return folder;
}

QString ownerOnlyDescriptor(const QString &userSid) {
    // S-1-, an identifier authority (decimal, or 48 bits in hexadecimal) and 1 to 15
    // sub-authorities of 32 bits each.
    // Anchored whole: "$" alone would let a final newline through.
    static const QRegularExpression sidForm(QRegularExpression::anchoredPattern(
        u"S-1-(?:[0-9]{1,15}|0[xX][0-9A-Fa-f]{12})((?:-[0-9]{1,10}){1,15})"_qs));
    const QRegularExpressionMatch match = sidForm.match(userSid);
    if (!match.hasMatch())
        return {};
    const QStringList subAuthorities = match.captured(1).mid(1).split(u'-');
    for (const QString &part : subAuthorities) {
        if (part.toULongLong() > 0xFFFFFFFFull)
            return {};
    }
    return u"O:%1D:P(A;OICI;FA;;;%1)"_qs.arg(userSid);
}

} // namespace zentrova
