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

    bool available() const override;
    std::unique_ptr<WebSocket> open(const QUrl &url, WebSocket::Handlers handlers) override;

private:
    Scheduler &m_scheduler;
    QSslConfiguration m_tls;
};

} // namespace zentrova
