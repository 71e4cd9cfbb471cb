#include "feed/qtwebsocket.h"

#include <QMetaMethod>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtEndian>

namespace zentrova {

namespace {

// A masked client close frame (RFC 6455 5.5.1) with the code and as much of the reason as fits
// in a control frame.
QByteArray closeFrame(int code, const QString &reason) {
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian<quint16>(quint16(code), payload.data());
    QString text = reason;
    QByteArray utf8 = text.toUtf8();
    while (utf8.size() > 123) {
        text.chop(1);
        utf8 = text.toUtf8();
    }
    payload += utf8;
    const quint32 mask = QRandomGenerator::global()->generate();
    QByteArray key(4, Qt::Uninitialized);
    qToBigEndian<quint32>(mask, key.data());
    QByteArray frame;
    frame.append(char(0x88)); // FIN, opcode close
    frame.append(char(0x80 | payload.size()));
    frame += key;
    for (int i = 0; i < payload.size(); ++i)
        frame.append(char(payload.at(i) ^ key.at(i % 4)));
    return frame;
}

} // namespace

// Raises a flag when the frame parser reports the peer's close frame; its signal is reached
// through the meta-object, so the receiver needs a real slot.
class PeerCloseFlag final : public QObject {
    Q_OBJECT
public:
    PeerCloseFlag(bool *flag, QObject *parent)
        : QObject(parent)
        , m_flag(flag) {}

public slots:
    void set() { *m_flag = true; }

private:
    bool *m_flag;
};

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
                         if (m_finished || m_closeSent || !m_handlers.message)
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
    // QWebSocket 6.4 reports code 1000 after a drop without a close frame, and it also announces
    // aboutToClose when it closes by itself over a bad frame, which the peer may never answer.
    // Only its frame parser knows that the peer's close frame arrived; where it cannot be reached,
    // aboutToClose is the nearest sign (the panel's own close frame goes around QWebSocket, see
    // close()).
    QObject *frames = nullptr;
    for (QObject *child : m_socket->children()) {
        if (qstrcmp(child->metaObject()->className(), "QWebSocketDataProcessor") == 0)
            frames = child;
    }
    const QMetaMethod closeReceived =
        frames ? frames->metaObject()->method(frames->metaObject()->indexOfSignal(
                     "closeReceived(QWebSocketProtocol::CloseCode,QString)"))
               : QMetaMethod();
    if (closeReceived.isValid()) {
        auto *flag = new PeerCloseFlag(&m_peerClosed, context);
        QObject::connect(frames, closeReceived, flag,
                         flag->metaObject()->method(flag->metaObject()->indexOfSlot("set()")));
    } else {
        QObject::connect(m_socket, &QWebSocket::aboutToClose, context,
                         [this] { m_peerClosed = true; });
    }
    QObject::connect(m_socket, &QWebSocket::disconnected, context, [this] { onDisconnected(); });

    m_socket->open(url);
}

QtWebSocket::~QtWebSocket() {
    m_scheduler.cancel(m_closeWait);
    m_context.reset();
    m_socket->abort();
    // Possibly inside one of its own signals: let the event loop delete it.
    m_socket->deleteLater();
}

void QtWebSocket::sendText(const QString &text) {
    if (m_opened && !m_finished && !m_closeSent)
        m_socket->sendTextMessage(text);
}

void QtWebSocket::close() {
    close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void QtWebSocket::close(int code, const QString &reason) {
    if (m_finished || m_closeSent)
        return;
    // QWebSocket 6.4 closes the TCP stream as soon as its close frame is written, so the answer
    // could never arrive and every close would look complete. The close frame is written on the
    // stream instead, and the socket stays open for the peer's close frame, which QWebSocket
    // then handles as a close the peer started.
    auto *stream = m_socket->findChild<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_opened || !stream || stream->state() != QAbstractSocket::ConnectedState) {
        // No WebSocket yet, or no way to wait for an answer: drop the connection.
        m_socket->abort();
        return;
    }
    m_closeSent = true;
    stream->write(closeFrame(code, reason));
    m_closeWait = m_scheduler.singleShot(closeWaitMs, [this] {
        m_closeWait = 0;
        giveUpClose();
    });
}

void QtWebSocket::giveUpClose() {
    if (m_finished)
        return;
    m_finished = true;
    m_socket->abort();
    if (m_handlers.closed)
        deliver([this] {
            m_handlers.closed(int(QWebSocketProtocol::CloseCodeAbnormalDisconnection), QString(),
                              false);
        });
}

void QtWebSocket::onDisconnected() {
    if (m_finished)
        return;
    m_finished = true;
    m_scheduler.cancel(m_closeWait);
    m_closeWait = 0;
    if (!m_handlers.closed)
        return;
    // Decided one turn later: the parser's report of the peer's close frame may come after the
    // stream has already ended.
    deliver([this] {
        const bool clean = m_peerClosed;
        const int code = clean ? int(m_socket->closeCode())
                               : int(QWebSocketProtocol::CloseCodeAbnormalDisconnection);
        m_handlers.closed(code, clean ? m_socket->closeReason() : QString(), clean);
    });
}

void QtWebSocket::deliver(const std::function<void()> &call) {
    if (call)
        m_scheduler.dispatch(call);
}

} // namespace zentrova

#include "qtwebsocket.moc"
