#pragma once

#include "audio/audiooutput.h"
#include "audio/speechengine.h"
#include "common/scheduler.h"
#include "core/httptransport.h"
#include "feed/networkmonitor.h"
#include "feed/websocketfactory.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

// Fakes for long runs: unlike the test fakes they keep no history, so whatever memory a run
// gains is the panel's own.
namespace zentrova::bench {

// A broadcast server on the far side of fake sockets that answers by itself, one turn later:
// the handshake, subscription confirmations and pongs. It keeps only the current socket.
class AutoBroadcastServer final : public WebSocketFactory {
public:
    explicit AutoBroadcastServer(Scheduler &scheduler)
        : m_scheduler(scheduler) {}
    ~AutoBroadcastServer() override;

    bool available() const override { return true; }
    std::unique_ptr<WebSocket> open(const QUrl &url, WebSocket::Handlers handlers) override;

    // Frames to the current socket (none while it is not open).
    void send(const QString &frame);
    // The current socket ends: a close frame with the code, or (clean false) a drop.
    void close(int code, bool clean = true);
    // A silent line: pings go unanswered and nothing arrives.
    void setSilent(bool silent) { m_silent = silent; }

    // The current socket is open and every channel asked for is confirmed.
    bool ready() const;
    int socketsOpened() const { return m_opened; }
    qint64 framesFromClient() const { return m_fromClient; }

private:
    struct Peer;
    friend class AutoSocket;
    void fromClient(const std::shared_ptr<Peer> &peer, const QString &text);

    Scheduler &m_scheduler;
    std::shared_ptr<Peer> m_current;
    bool m_silent = false;
    int m_opened = 0;
    qint64 m_fromClient = 0;
};

// Answers every GET one turn later with the body the route gives; keeps only what is pending.
class AutoHttpTransport final : public HttpTransport {
public:
    using Route = std::function<HttpResponse(const QUrl &url)>;
    AutoHttpTransport(Scheduler &scheduler, Route route)
        : m_scheduler(scheduler)
        , m_route(std::move(route)) {}
    ~AutoHttpTransport() override;

    RequestId get(const QUrl &url, const Headers &headers, Done done) override;
    void abort(RequestId id) override;
    int pendingCount() const { return int(m_pending.size()); }
    qint64 requests() const { return m_requests; }

private:
    Scheduler &m_scheduler;
    Route m_route;
    std::map<RequestId, Scheduler::TaskId> m_pending;
    RequestId m_nextId = 1;
    qint64 m_requests = 0;
};

// An engine that takes a fixed time per sentence on the scheduler's clock and counts them.
// It can be told to fail at the next sentence as a speech service does: with an error, after
// which it refuses everything until rebuilt, or by hanging, never reporting the sentence done.
class TimedSpeechEngine final : public SpeechEngine {
public:
    enum class Fault { None, Error, Hang };

    TimedSpeechEngine(Scheduler &scheduler, qint64 speakingMs)
        : m_scheduler(scheduler)
        , m_speakingMs(speakingMs) {}
    ~TimedSpeechEngine() override { m_scheduler.cancel(m_timer); }

    State state() const override { return m_state; }
    void say(const Utterance &utterance) override;
    void setStateHandler(StateHandler handler) override { m_handler = std::move(handler); }
    // A fresh service: whatever the old one was doing ends unreported; Loading, then Ready.
    void rebuild() override;

    // The next sentence handed over fails this way.
    void failNextSentence(Fault fault) { m_armed = fault; }
    // A fault is armed, or the service failed and was not rebuilt since.
    bool faulty() const { return m_armed != Fault::None || m_down || m_hung; }

    qint64 sentences() const { return m_sentences; } // handed over
    qint64 spoken() const { return m_spoken; }       // reported done by a working service
    int interruptions() const { return m_interruptions; }
    int rebuilds() const { return m_rebuilds; }
    // Texts spoken to the end since the last takeSpoken(); the caller empties it, so a long run
    // keeps only the latest ones.
    bool wasSpoken(const QString &text) const { return m_spokenTexts.contains(text); }
    void takeSpoken() { m_spokenTexts.clear(); }

private:
    void setState(State state);
    Scheduler &m_scheduler;
    qint64 m_speakingMs;
    State m_state = State::Ready;
    StateHandler m_handler;
    Scheduler::TaskId m_timer = 0;
    Fault m_armed = Fault::None;
    bool m_down = false; // errored: refuses every sentence until rebuilt
    bool m_hung = false; // speaking for ever
    qint64 m_sentences = 0;
    qint64 m_spoken = 0;
    int m_interruptions = 0;
    int m_rebuilds = 0;
    QSet<QString> m_spokenTexts;
};

// An output whose clock runs with the scheduler's and which only counts the voices it takes
// while it runs. close() is the sound server dropping it. When given a slot, the output keeps
// it pointing at itself while it exists, so a run can reach the one in use.
class CountingAudioOutput final : public AudioOutput {
public:
    CountingAudioOutput(Scheduler &scheduler, qint64 *voices,
                        CountingAudioOutput **current = nullptr)
        : m_scheduler(scheduler)
        , m_voices(voices)
        , m_current(current) {
        if (m_current)
            *m_current = this;
    }
    ~CountingAudioOutput() override {
        if (m_current && *m_current == this)
            *m_current = nullptr;
    }
    State state() const override { return m_state; }
    void resume() override {}
    double currentTime() const override { return double(m_scheduler.nowMs()) / 1000.0; }
    void schedule(const Voice &) override {
        if (m_state == State::Running)
            ++*m_voices;
    }
    void close() { m_state = State::Closed; }

private:
    Scheduler &m_scheduler;
    qint64 *m_voices;
    CountingAudioOutput **m_current;
    State m_state = State::Running;
};

class QuietNetworkMonitor final : public NetworkMonitor {
public:
    void signal(Change change) { notify(change); }
};

} // namespace zentrova::bench
