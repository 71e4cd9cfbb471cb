#pragma once

#include <QByteArray>
#include <QSslConfiguration>

namespace zentrova {

// The platform's TLS configuration: the system's trusted roots, plus the certificates of
// extraCaPem (a local test or demo authority) when it holds any. The extra authority adds to the
// system's roots and never replaces them. Peer verification always stays on.
QSslConfiguration tlsConfiguration(const QByteArray &extraCaPem);

} // namespace zentrova
