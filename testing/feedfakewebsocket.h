#pragma once

#include "common/scheduler.h"
#include "feed/websocketfactory.h"

#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace zentrova::test {

// The far end of one fake socket, driven by the test. It outlives the socket handed out, so a
// test can still read what was sent after the client let the socket go.
class FakeSocketPeer {
public:
    QUrl url;
    QStringList sent;                   // text frames the client wrote, in order
    int clientCloses = 0;               // close() calls by the client
    std::optional<int> clientCloseCode; // the code of the last close(code, reason)
    bool opened = false;
    bool ended = false;     // closed or failed: no more events
    bool destroyed = false; // the client dropped the socket object

    // The client still holds the socket and it can still report events.
    bool live() const { return !destroyed && !ended; }

    void open();
    void receive(const QString &frame);
    // An error; before open() it fails the opening.
    void error(const QString &description = QStringLiteral("refused"));
    // The socket ends: a close frame with code and reason when clean, else a drop.
    void close(int code, const QString &reason = {}, bool clean = true);
    void drop() { close(1006, {}, false); }

    // open() and the server's pusher:connection_established, with its data as a JSON text.
    void establish(const QString &socketId = QStringLiteral("123.456"), int activityTimeoutS = 120);

    WebSocket::Handlers handlers;
};

// Hands out fake sockets and keeps every peer, oldest first.
class FakeWebSocketFactory final : public WebSocketFactory {
public:
    bool available() const override { return m_available; }
    std::unique_ptr<WebSocket> open(const QUrl &url, WebSocket::Handlers handlers) override;

    void setAvailable(bool available) { m_available = available; }

    // How the far end meets a close() by the client.
    enum class CloseAnswer {
        // A live peer: its close frame comes back at once, so the socket ends with a clean close
        // carrying the client's code (1000 without one).
        Answered,
        // A dead line: nothing comes back; the transport gives up WebSocket::closeWaitMs later
        // on the scheduler and the socket ends unclean with 1006.
        Unanswered,
        // Nothing happens until the test drives the peer itself.
        Held,
    };
    // Answered is the default; Unanswered needs the scheduler the transport would wait on.
    void setCloseAnswer(CloseAnswer answer, Scheduler *scheduler = nullptr);
    void setCloseEchoes(bool echoes) {
        setCloseAnswer(echoes ? CloseAnswer::Answered : CloseAnswer::Held);
    }

    int count() const { return int(m_peers.size()); }
    FakeSocketPeer &peer(int index) { return *m_peers.at(std::size_t(index)); }
    FakeSocketPeer &last() { return *m_peers.back(); }
    // Sockets the client still holds and that have not ended.
    int liveCount() const;

private:
    std::vector<std::shared_ptr<FakeSocketPeer>> m_peers;
    bool m_available = true;
    CloseAnswer m_closeAnswer = CloseAnswer::Answered;
    Scheduler *m_scheduler = nullptr;
};

} // namespace zentrova::test
