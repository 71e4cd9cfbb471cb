#pragma once

#include "common/scheduler.h"
#include "feed/websocket.h"

#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>

class QWebSocket;

namespace zentrova {

// WebSocket over QWebSocket, on the UI thread. Every event goes through the scheduler's dispatch.
class QtWebSocket final : public WebSocket {
public:
    QtWebSocket(Scheduler &scheduler, const QSslConfiguration &tls, const QUrl &url,
                Handlers handlers);
    ~QtWebSocket() override;

    void sendText(const QString &text) override;
    void close() override;
    void close(int code, const QString &reason) override;

    // Frames and messages above this size end the socket rather than fill the memory. A call
    // event is a few hundred bytes; 1 MiB leaves room for anything the server may add.
    static constexpr quint64 maxIncomingBytes = 1024 * 1024;

private:
    void onDisconnected();
    void giveUpClose();
    void deliver(const std::function<void()> &call);

    Scheduler &m_scheduler;
    Handlers m_handlers;
    // Owns the signal connections: deleting it ends every callback at once.
    std::unique_ptr<QObject> m_context;
    QWebSocket *m_socket = nullptr;
    bool m_opened = false;
    bool m_peerClosed = false; // the peer's close frame was received
    bool m_closeSent = false;  // the panel's own close frame is out, awaiting the answer
    bool m_finished = false;
    Scheduler::TaskId m_closeWait = 0;
};

} // namespace zentrova
