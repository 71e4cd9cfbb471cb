#pragma once

#include "common/scheduler.h"
#include "feed/websocketfactory.h"

#include <QByteArray>
#include <QSslConfiguration>

namespace zentrova {

// QWebSocket-based sockets that trust the system's roots plus extraCaPem; never ignoring errors.
class QtWebSocketFactory final : public WebSocketFactory {
public:
    QtWebSocketFactory(Scheduler &scheduler, const QByteArray &extraCaPem);
    // With a trust configuration made once for the program (see tlsConfiguration): loading the
    // system's roots is the costliest step of the start-up.
    QtWebSocketFactory(Scheduler &scheduler, QSslConfiguration tls);

    bool available() const override;
    std::unique_ptr<WebSocket> open(const QUrl &url, WebSocket::Handlers handlers) override;

private:
    Scheduler &m_scheduler;
    QSslConfiguration m_tls;
};

} // namespace zentrova
