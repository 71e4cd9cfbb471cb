#include "tlsconfig.h"

#include <QFile>
#include <QSet>
#include <QSslCertificate>

namespace zentrova {

namespace {

// Every system root. Debian's ca-certificates keeps them all in one file as well; Qt reads the
// folder, where each root is a file of its own and also in that one, twice the work.
QList<QSslCertificate> systemRoots() {
    QFile bundle(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    if (bundle.open(QIODevice::ReadOnly)) {
        const QList<QSslCertificate> roots = QSslCertificate::fromData(bundle.readAll(), QSsl::Pem);
        if (!roots.isEmpty())
            return roots;
    }
    return QSslConfiguration::systemCaCertificates();
}

} // namespace

QSslConfiguration tlsConfiguration(const QByteArray &extraCaPem) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QList<QSslCertificate> extra = extraCaPem.trimmed().isEmpty()
                                             ? QList<QSslCertificate>()
                                             : QSslCertificate::fromData(extraCaPem, QSsl::Pem);
    if (extra.isEmpty())
        return config; // the system's roots, loaded on demand
    // Any change to the list ends the on-demand loading of the system's roots (Qt 6.4), so the
    // list is set whole: what the default already lists, every system root, then the extra ones.
    QList<QSslCertificate> roots = config.caCertificates();
    QSet<QSslCertificate> listed(roots.cbegin(), roots.cend());
    for (const QList<QSslCertificate> &more : {systemRoots(), extra}) {
        for (const QSslCertificate &certificate : more) {
            if (!listed.contains(certificate)) {
                listed.insert(certificate);
                roots.append(certificate);
            }
        }
    }
    config.setCaCertificates(roots);
    return config;
}

} // namespace zentrova
