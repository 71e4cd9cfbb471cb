#pragma once

#include "common/lifetime.h"
#include "common/scheduler.h"
#include "speechengine.h"

#include <deque>
#include <optional>

namespace zentrova {

// Speaks utterances one after the other, in the order queued, never cutting one short: the
// next goes to the engine only once the engine has reported the previous one done, or the
// previous one was stopped by rebuilding the engine.
//
// While the engine is loading or speaking something of its own, utterances wait. An error
// drops the utterance being spoken. An utterance the engine never starts (no Speaking within
// kStartTimeoutMs) is dropped too, so the queue never wedges; as a sentence that starts late
// would be cut by the next say(), the engine gets nothing more until it is rebuilt or turns out
// to be speaking it after all. A blank utterance has nothing to cut and is simply dropped.
//
// A started utterance that runs past speakingBoundMs() (a hung speech service) is stopped. The
// engine is rebuilt, so that a restarted service speaks again, whenever it errs or an
// utterance is stopped, once something is waiting to be spoken, and at most once every
// kRebuildIntervalMs. While a rebuild is not yet due, an engine in error is still offered the
// next utterance: it may recover on the next request. An engine that keeps loading for
// kOpenTimeoutMs while something waits (a service that hangs before it answers) is rebuilt too.
class SpeechQueue {
public:
    static constexpr qint64 kStartTimeoutMs = 2000;
    // Far longer than any engine needs to speak a text: a slow voice reads about ten
    // characters a second.
    static constexpr qint64 kSpeakingBoundBaseMs = 5000;
    static constexpr qint64 kSpeakingBoundPerCharMs = 150;
    static constexpr qint64 kRebuildIntervalMs = 5000;
    static constexpr qint64 kOpenTimeoutMs = 10000;
    // Bound for an engine that never becomes ready; the oldest waiting utterance gives way.
    static constexpr std::size_t kMaxWaiting = 64;

    // An utterance that overran was started after the last rebuild had reported ready, so the
    // engine can always be rebuilt the moment it is stopped.
    static_assert(kSpeakingBoundBaseMs >= kRebuildIntervalMs);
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
    void onEngineState(SpeechEngine::State state);
    void onStarted();
    void onStartTimeout();
    void onOverrun();
    void finishCurrent();
    bool rebuildAllowed() const;
    void rebuildEngine();
    void armRebuildTimer();
    void armOpenTimer();
    void pump();

    Scheduler &m_scheduler;
    SpeechEngine &m_engine;
    std::deque<Utterance> m_waiting;
    std::optional<Utterance> m_current;
    bool m_started = false; // the engine reported Speaking for m_current
    // Dropped unstarted, not yet stopped: the engine may still start it, so it gets nothing.
    std::optional<Utterance> m_mayStartLate;
    bool m_rebuildWanted = false;
    std::optional<qint64> m_lastRebuildMs;
    bool m_pumping = false;
    Scheduler::TaskId m_startTimer = 0;
    Scheduler::TaskId m_overrunTimer = 0;
    Scheduler::TaskId m_rebuildTimer = 0;
    Scheduler::TaskId m_openTimer = 0;
    Lifetime m_lifetime;
};

} // namespace zentrova
