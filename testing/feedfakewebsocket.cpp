/*
 * A fake socket in two halves around one shared FakeSocketPeer: the client owns the FakeWebSocket,
 * the test drives the peer. Client calls are recorded in the peer's fields, and the test's calls
 * run the client's handlers while live() holds. A close from either side ends in
 * FakeSocketPeer::close(), which reports the end at most once.
 */
#include "feedfakewebsocket.h"

namespace zentrova::test {

namespace {

class FakeWebSocket final : public WebSocket {
public:
    using CloseAnswer = FakeWebSocketFactory::CloseAnswer;

    FakeWebSocket(std::shared_ptr<FakeSocketPeer> peer, CloseAnswer answer, Scheduler *scheduler)
        : m_peer(std::move(peer))
        , m_answer(answer)
        , m_scheduler(scheduler) {}
    ~FakeWebSocket() override {
        // Makes live() false, so nothing the test does to the peer afterwards reaches the client's
        // handlers.
        m_peer->destroyed = true;
        if (m_scheduler)
            m_scheduler->cancel(m_giveUp);
    }

    void sendText(const QString &text) override {
        // Text written before the opening, after the end or after a close() is dropped, so it
        // never shows up in sent.
        if (m_peer->opened && !m_peer->ended && m_peer->clientCloses == 0)
            m_peer->sent.append(text);
    }
    void close() override { closeWith(std::nullopt, {}); }
    void close(int code, const QString &reason) override { closeWith(code, reason); }

private:
    void closeWith(std::optional<int> code, const QString &reason) {
        // Counted even when the socket has already ended, so repeated closes stay visible to the
        // test.
        ++m_peer->clientCloses;
        if (code)
            m_peer->clientCloseCode = code;
        if (m_peer->ended)
            return;
        if (!m_peer->opened) {
            // Nothing to wait for before the socket opened: the opening is dropped.
            m_peer->close(1006, {}, false);
            return;
        }
        switch (m_answer) {
        case CloseAnswer::Answered:
            m_peer->close(code.value_or(1000), reason, true);
            break;
        case CloseAnswer::Unanswered:
            // Armed once: a second close() does not restart the wait.
            if (m_scheduler && m_giveUp == 0) {
                // Held weakly so the waiting task does not keep the peer alive. If the peer ended
                // in the meantime, drop() does nothing.
                std::weak_ptr<FakeSocketPeer> peer = m_peer;
                m_giveUp = m_scheduler->singleShot(closeWaitMs, [peer] {
                    if (auto p = peer.lock())
                        p->drop();
                });
            }
            break;
        case CloseAnswer::Held:
            break;
        }
    }

    std::shared_ptr<FakeSocketPeer> m_peer;
    CloseAnswer m_answer;
    Scheduler *m_scheduler;
    Scheduler::TaskId m_giveUp = 0;
};

} // namespace

void FakeSocketPeer::open() {
    if (!live() || opened)
        return;
    // Set before the handler runs, because sendText() discards text while opened is false and a
    // client may write from that handler.
    opened = true;
    if (handlers.opened)
        handlers.opened();
}

void FakeSocketPeer::receive(const QString &frame) {
    if (live() && opened && handlers.message)
        handlers.message(frame);
}

void FakeSocketPeer::error(const QString &description) {
    if (!live())
        return;
    // An error after the opening leaves the socket live; its end needs a separate close() or
    // drop().
    if (!opened)
        ended = true; // a failed opening reports nothing more
    if (handlers.error)
        handlers.error(description);
}

void FakeSocketPeer::close(int code, const QString &reason, bool clean) {
    if (!live())
        return;
    // Set first, so a close() made from the closed handler finds the socket ended and reports no
    // second end.
    ended = true;
    if (handlers.closed)
        handlers.closed(code, reason, clean);
}

void FakeSocketPeer::establish(const QString &socketId, int activityTimeoutS) {
    open();
    // The data member is itself JSON text, hence the doubled escapes. With the defaults it decodes
    // to {"socket_id":"123.456","activity_timeout":120}.
    receive(
        QStringLiteral("{\"event\":\"pusher:connection_established\",\"data\":\"{\\\"socket_id\\\":"
                       "\\\"%1\\\",\\\"activity_timeout\\\":%2}\"}")
            .arg(socketId)
            .arg(activityTimeoutS));
}

std::unique_ptr<WebSocket> FakeWebSocketFactory::open(const QUrl &url,
                                                      WebSocket::Handlers handlers) {
    auto peer = std::make_shared<FakeSocketPeer>();
    peer->url = url;
    peer->handlers = std::move(handlers);
    m_peers.push_back(peer);
    // The close answer and scheduler are handed over here, so setCloseAnswer() affects only
    // sockets opened after it.
    return std::make_unique<FakeWebSocket>(peer, m_closeAnswer, m_scheduler);
}

void FakeWebSocketFactory::setCloseAnswer(CloseAnswer answer, Scheduler *scheduler) {
    m_closeAnswer = answer;
    m_scheduler = scheduler;
}

int FakeWebSocketFactory::liveCount() const {
    int count = 0;
    for (const auto &peer : m_peers)
        count += peer->live() ? 1 : 0;
    return count;
}

} // namespace zentrova::test
