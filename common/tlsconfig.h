#pragma once

#include <QByteArray>
#include <QSslConfiguration>

namespace zentrova {

// The platform's TLS configuration with the system's trusted roots, plus the certificates of
// extraCaPem (a local test or demo authority). Peer verification always stays on.
QSslConfiguration tlsConfiguration(const QByteArray &extraCaPem);

} // namespace zentrova
