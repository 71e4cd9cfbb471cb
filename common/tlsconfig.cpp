#include "tlsconfig.h"

#include <QFile>
#include <QSet>
#include <QSslCertificate>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

// Qt 6.4 keeps looking the system's roots up on demand, when a handshake needs one, if extra
// roots come from a file; any other change to the list ends that. So the extra roots are handed
// over as a file that lives only in memory. On demand, no system root is read before the first
// handshake, and only the one that handshake needs: every root parsed up front costs tens of
// milliseconds before the first frame and most of a megabyte for the program's life.
bool addFromMemoryFile(QSslConfiguration &config, const QByteArray &pem, int expected) {
#if defined(Q_OS_LINUX)
    const int fd = ::memfd_create("zentrova-extra-ca", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    bool added = false;
    if (::write(fd, pem.constData(), size_t(pem.size())) == ssize_t(pem.size())) {
        const int before = int(config.caCertificates().size());
        added = config.addCaCertificates(QStringLiteral("/proc/self/fd/%1").arg(fd), QSsl::Pem) &&
                config.caCertificates().size() == before + expected;
    }
    ::close(fd);
    return added;
#else
    Q_UNUSED(config);
    Q_UNUSED(pem);
    Q_UNUSED(expected);
    return false;
#endif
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
    QSslConfiguration onDemand = config;
    if (addFromMemoryFile(onDemand, extraCaPem, int(extra.size())))
        return onDemand;
    // Otherwise the list is set whole: what the default already lists, every system root, then
    // the extra ones.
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
