#include "testing/soakfakes.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

namespace zentrova::bench {

// Outlives the client's socket object while the server still holds it as current, so the flags,
// not the pointer, tell whether its handlers may be called.
struct AutoBroadcastServer::Peer {
    WebSocket::Handlers handlers;
    bool opened = false;
    bool ended = false;
    bool destroyed = false;
    bool confirmed = false; // a subscription was confirmed on it
    bool live() const { return !ended && !destroyed; }
};

class AutoSocket final : public WebSocket {
public:
    AutoSocket(AutoBroadcastServer &server, std::shared_ptr<AutoBroadcastServer::Peer> peer)
        : m_server(server)
        , m_peer(std::move(peer)) {}
    // Stops the server and tasks already posted from calling handlers whose owner may be gone.
    ~AutoSocket() override { m_peer->destroyed = true; }

    void sendText(const QString &text) override {
        if (m_peer->opened && m_peer->live())
            m_server.fromClient(m_peer, text);
    }
    void close() override { close(1000, {}); }
    void close(int code, const QString &reason) override {
        // The closing handshake completes one turn later, as over a real socket.
        std::weak_ptr<AutoBroadcastServer::Peer> weak = m_peer;
        m_server.m_scheduler.post([weak, code, reason] {
            const auto peer = weak.lock();
            if (!peer || !peer->live())
                return;
            // Set before the handler runs, so a second close() that was also queued finds the peer
            // ended and closed is reported once.
            peer->ended = true;
            peer->handlers.closed(code, reason, true);
        });
    }

private:
    AutoBroadcastServer &m_server;
    std::shared_ptr<AutoBroadcastServer::Peer> m_peer;
};

AutoBroadcastServer::~AutoBroadcastServer() = default;

std::unique_ptr<WebSocket> AutoBroadcastServer::open(const QUrl &, WebSocket::Handlers handlers) {
    auto peer = std::make_shared<Peer>();
    peer->handlers = std::move(handlers);
    m_current = peer;
    ++m_opened;
    std::weak_ptr<Peer> weak = peer;
    // Posted, so the caller has its socket in hand before opened arrives. The weak pointer lets
    // the peer go if the client drops it first.
    m_scheduler.post([weak] {
        const auto p = weak.lock();
        if (!p || !p->live())
            return;
        p->opened = true;
        p->handlers.opened();
        // The opened handler may have destroyed the socket, so the peer is checked again.
        if (p->live())
            p->handlers.message(QStringLiteral(
                "{\"event\":\"pusher:connection_established\",\"data\":\"{\\\"socket_id\\\":"
                "\\\"1.1\\\",\\\"activity_timeout\\\":120}\"}"));
    });
    return std::make_unique<AutoSocket>(*this, peer);
}

// Text that is not a JSON object yields an empty event and gets no answer. Silence holds back only
// pongs; subscriptions are still confirmed.
void AutoBroadcastServer::fromClient(const std::shared_ptr<Peer> &peer, const QString &text) {
    ++m_fromClient;
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = message.value(QLatin1String("event")).toString();
    QString answer;
    if (event == QLatin1String("pusher:subscribe")) {
        const QString channel = message.value(QLatin1String("data"))
                                    .toObject()
                                    .value(QLatin1String("channel"))
                                    .toString();
        answer = QStringLiteral("{\"event\":\"pusher_internal:subscription_succeeded\","
                                "\"channel\":\"%1\",\"data\":\"{}\"}")
                     .arg(channel);
    } else if (event == QLatin1String("pusher:ping") && !m_silent) {
        answer = QStringLiteral("{\"event\":\"pusher:pong\",\"data\":\"{}\"}");
    }
    if (answer.isEmpty())
        return;
    const bool confirms = event == QLatin1String("pusher:subscribe");
    std::weak_ptr<Peer> weak = peer;
    m_scheduler.post([weak, answer, confirms] {
        const auto p = weak.lock();
        if (!p || !p->live())
            return;
        // Set before the message is delivered, so ready() already holds inside the client's
        // handler.
        p->confirmed = p->confirmed || confirms;
        p->handlers.message(answer);
    });
}

bool AutoBroadcastServer::ready() const {
    return m_current && m_current->live() && m_current->opened && m_current->confirmed;
}

void AutoBroadcastServer::send(const QString &frame) {
    if (m_current && m_current->live() && m_current->opened)
        m_current->handlers.message(frame);
}

void AutoBroadcastServer::close(int code, bool clean) {
    if (!m_current || !m_current->live())
        return;
    // Marked first, so that whatever the client sends or closes on this socket from its handler
    // has no effect.
    m_current->ended = true;
    m_current->handlers.closed(code, QString(), clean);
}

AutoHttpTransport::~AutoHttpTransport() {
    for (const auto &[id, task] : m_pending)
        m_scheduler.cancel(task);
}

HttpTransport::RequestId AutoHttpTransport::get(const QUrl &url, const Headers &, Done done) {
    const RequestId id = m_nextId++;
    ++m_requests;
    m_pending[id] = m_scheduler.post([this, id, url, done = std::move(done)] {
        // Removed before done runs: the request no longer counts as pending, and an abort() of it
        // from inside done does nothing.
        m_pending.erase(id);
        done(m_route(url));
    });
    return id;
}

void AutoHttpTransport::abort(RequestId id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    m_scheduler.cancel(it->second);
    m_pending.erase(it);
}

void TimedSpeechEngine::say(const Utterance &utterance) {
    if (m_down) {
        // The service is gone: nothing is spoken.
        setState(State::Error);
        return;
    }
    if (m_state == State::Speaking)
        ++m_interruptions;
    ++m_sentences;
    // Takes the armed fault and clears it, so it strikes one sentence only.
    const Fault fault = std::exchange(m_armed, Fault::None);
    setState(State::Speaking);
    m_scheduler.cancel(m_timer);
    m_timer = 0;
    // No timer is set, so the engine stays in Speaking until rebuild() or another say().
    if (fault == Fault::Hang) {
        m_hung = true;
        return;
    }
    m_timer = m_scheduler.singleShot(m_speakingMs, [this, fault, text = utterance.text] {
        // Cleared before the state changes, because the handler may call say() at once and set a
        // new timer.
        m_timer = 0;
        if (fault == Fault::Error) {
            // The error comes after the full speaking time, and from then on say() fails until
            // rebuild().
            m_down = true;
            setState(State::Error);
            return;
        }
        ++m_spoken;
        m_spokenTexts.insert(text);
        setState(State::Ready);
    });
}

void TimedSpeechEngine::rebuild() {
    ++m_rebuilds;
    m_scheduler.cancel(m_timer);
    m_down = false;
    m_hung = false;
    setState(State::Loading);
    // Ready follows one turn after Loading, and a rebuild that comes before then replaces this
    // task.
    m_timer = m_scheduler.post([this] {
        m_timer = 0;
        setState(State::Ready);
    });
}

void TimedSpeechEngine::setState(State state) {
    m_state = state;
    if (m_handler)
        m_handler(state);
}

} // namespace zentrova::bench
