#include "feed/qtwebsocket.h"

#include <QWebSocket>

namespace zentrova {

QtWebSocket::QtWebSocket(Scheduler &scheduler, const QSslConfiguration &tls, const QUrl &url,
                         Handlers handlers)
    : m_scheduler(scheduler)
    , m_handlers(std::move(handlers))
    , m_context(std::make_unique<QObject>())
    , m_socket(new QWebSocket()) {
    m_socket->setSslConfiguration(tls);
    m_socket->setMaxAllowedIncomingFrameSize(maxIncomingBytes);
    m_socket->setMaxAllowedIncomingMessageSize(maxIncomingBytes);

    QObject *context = m_context.get();
    QObject::connect(m_socket, &QWebSocket::connected, context, [this] {
        if (m_finished || m_opened)
            return;
        m_opened = true;
        deliver(m_handlers.opened);
    });
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, context,
                     [this](const QString &text) {
                         if (m_finished || !m_handlers.message)
                             return;
                         deliver([this, &text] { m_handlers.message(text); });
                     });
    QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context,
                     [this](QAbstractSocket::SocketError) {
                         if (m_finished || !m_handlers.error)
                             return;
                         const QString description = m_socket->errorString();
                         deliver([this, &description] { m_handlers.error(description); });
                     });
    // QWebSocket 6.4 reports code 1000 after a drop without a close frame; a close frame was
    // exchanged exactly when aboutToClose comes before disconnected.
    QObject::connect(m_socket, &QWebSocket::aboutToClose, context, [this] { m_closing = true; });
    QObject::connect(m_socket, &QWebSocket::disconnected, context, [this] { onDisconnected(); });

    m_socket->open(url);
}

QtWebSocket::~QtWebSocket() {
    m_context.reset();
    m_socket->abort();
    // Possibly inside one of its own signals: let the event loop delete it.
    m_socket->deleteLater();
}

void QtWebSocket::sendText(const QString &text) {
    if (m_opened && !m_finished)
        m_socket->sendTextMessage(text);
}

void QtWebSocket::close() {
    close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void QtWebSocket::close(int code, const QString &reason) {
    if (m_finished)
        return;
    if (!m_opened) {
        // No WebSocket yet to close: drop the opening connection.
        m_socket->abort();
        return;
    }
    m_socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void QtWebSocket::onDisconnected() {
    if (m_finished)
        return;
    m_finished = true;
    const bool clean = m_closing;
    const int code = clean ? int(m_socket->closeCode())
                           : int(QWebSocketProtocol::CloseCodeAbnormalDisconnection);
    const QString reason = clean ? m_socket->closeReason() : QString();
    if (m_handlers.closed)
        deliver([this, code, reason, clean] { m_handlers.closed(code, reason, clean); });
}

void QtWebSocket::deliver(const std::function<void()> &call) {
    if (call)
        m_scheduler.dispatch(call);
}

} // namespace zentrova
