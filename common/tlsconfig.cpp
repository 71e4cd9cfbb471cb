#include "tlsconfig.h"

#include <QSslCertificate>

namespace zentrova {

QSslConfiguration tlsConfiguration(const QByteArray &extraCaPem) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraCaPem.trimmed().isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromData(extraCaPem, QSsl::Pem);
        if (!extra.isEmpty())
            config.addCaCertificates(extra);
    }
    return config;
}

} // namespace zentrova
