#include "feed/qtwebsocketfactory.h"

#include "common/tlsconfig.h"
#include "feed/qtwebsocket.h"

#include <QSslSocket>

namespace zentrova {

QtWebSocketFactory::QtWebSocketFactory(Scheduler &scheduler, const QByteArray &extraCaPem)
    : QtWebSocketFactory(scheduler, tlsConfiguration(extraCaPem)) {}

QtWebSocketFactory::QtWebSocketFactory(Scheduler &scheduler, QSslConfiguration tls)
    : m_scheduler(scheduler)
    , m_tls(std::move(tls)) {}

bool QtWebSocketFactory::available() const {
    // Every connection is TLS, so without a TLS backend there is no usable facility.
    return QSslSocket::supportsSsl();
}

std::unique_ptr<WebSocket> QtWebSocketFactory::open(const QUrl &url, WebSocket::Handlers handlers) {
    return std::make_unique<QtWebSocket>(m_scheduler, m_tls, url, std::move(handlers));
}

} // namespace zentrova
