#pragma once

#include "common/lifetime.h"
#include "common/scheduler.h"
#include "speechengine.h"

#include <deque>
#include <optional>

namespace zentrova {

// Speaks utterances one after the other, in the order queued, never cutting one short: the
// next goes to the engine only once the engine has reported the previous one done.
//
// Nothing waiting is lost to a slow or failing engine. An utterance that has not started stays
// in the queue: when the engine errs, or starts nothing within kStartBoundMs, it goes back to
// the front and is handed to the rebuilt engine. One that started and then failed, or ran past
// speakingBoundMs() (a hung service), is dropped: it was partly heard.
//
// An utterance queued more than kMaxAgeMs ago is never handed over: after an outage, calls
// read out late would send people to the wrong counter (their chime was heard at the time).
//
// The engine is rebuilt only on a real failure: an error, a started utterance past its bound,
// no start within kStartBoundMs, or loading for kOpenTimeoutMs; and only while something waits
// to be spoken (or to stop what it still claims to speak), at most once every
// kRebuildIntervalMs. Until a wanted rebuild is done the engine gets nothing new.
class SpeechQueue {
public:
    // A cold speech service on a slow PC (starting the daemon and its synthesizer) takes
    // seconds for the first sentence; a service that has not started one in this long is not
    // answering.
    static constexpr qint64 kStartBoundMs = 10000;
    // Far longer than any engine needs to speak a text: a slow voice reads about ten
    // characters a second.
    static constexpr qint64 kSpeakingBoundBaseMs = 5000;
    static constexpr qint64 kSpeakingBoundPerCharMs = 150;
    static constexpr qint64 kRebuildIntervalMs = 5000;
    static constexpr qint64 kOpenTimeoutMs = 10000;
    static constexpr qint64 kMaxAgeMs = 30000;
    // Bound for an engine that never becomes ready; the oldest waiting utterance gives way.
    static constexpr std::size_t kMaxWaiting = 64;

    // An utterance that overran was started after the last rebuild had reported ready, so the
    // engine can always be rebuilt the moment it is stopped.
    // Likewise one that never started was handed over after the last rebuild, so the engine
    // that took it is always rebuilt, and cannot start it late, before it is handed again.
    static_assert(kSpeakingBoundBaseMs >= kRebuildIntervalMs);
    static_assert(kStartBoundMs >= kRebuildIntervalMs);
    static_assert(kOpenTimeoutMs >= kRebuildIntervalMs);

    SpeechQueue(Scheduler &scheduler, SpeechEngine &engine);
    ~SpeechQueue();

    void enqueue(const Utterance &utterance);

    // How long a started utterance may take before it is stopped.
    static qint64 speakingBoundMs(const Utterance &utterance);

    // Utterances not yet handed to the engine.
    std::size_t waiting() const { return m_waiting.size(); }
    bool busy() const { return m_current.has_value(); }

private:
    struct Entry {
        Utterance utterance;
        qint64 queuedAtMs = 0;
    };

    void onEngineState(SpeechEngine::State state);
    void onStarted();
    void onStartTimeout();
    void onOverrun();
    void putBackCurrent();
    void finishCurrent();
    void dropStale();
    bool rebuildAllowed() const;
    void rebuildEngine();
    void armRebuildTimer();
    void armOpenTimer();
    void pump();

    Scheduler &m_scheduler;
    SpeechEngine &m_engine;
    std::deque<Entry> m_waiting;
    std::optional<Entry> m_current;
    bool m_started = false; // the engine reported Speaking for m_current
    bool m_rebuildWanted = false;
    std::optional<qint64> m_lastRebuildMs;
    bool m_recovering = false; // rebuilt, and not ready since
    bool m_pumping = false;
    Scheduler::TaskId m_startTimer = 0;
    Scheduler::TaskId m_overrunTimer = 0;
    Scheduler::TaskId m_rebuildTimer = 0;
    Scheduler::TaskId m_openTimer = 0;
    Lifetime m_lifetime;
};

} // namespace zentrova
