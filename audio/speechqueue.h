#pragma once

#include "common/lifetime.h"
#include "common/scheduler.h"
#include "speechengine.h"

#include <deque>
#include <optional>

namespace zentrova {

// Speaks utterances one after the other, in the order queued, never cutting one short:
// the next goes to the engine only when the engine is back to Ready after the current one.
//
// While the engine is loading or speaking something of its own, utterances wait. An error
// drops the utterance being spoken and moves on to the next one, which is handed to the engine
// even while it reports Error (an engine may recover on the next request). An utterance the
// engine never starts (no Speaking within kStartTimeoutMs: an engine still failing, or one
// that ignores a blank text) is dropped too, so the queue never wedges.
class SpeechQueue {
public:
    static constexpr qint64 kStartTimeoutMs = 2000;
    // Bound for an engine that never becomes ready; the oldest waiting utterance gives way.
    static constexpr std::size_t kMaxWaiting = 64;

    SpeechQueue(Scheduler &scheduler, SpeechEngine &engine);
    ~SpeechQueue();

    void enqueue(const Utterance &utterance);

    // Utterances not yet handed to the engine.
    std::size_t waiting() const { return m_waiting.size(); }
    bool busy() const { return m_current.has_value(); }

private:
    void onEngineState(SpeechEngine::State state);
    void finishCurrent();
    void pump();

    Scheduler &m_scheduler;
    SpeechEngine &m_engine;
    std::deque<Utterance> m_waiting;
    std::optional<Utterance> m_current;
    bool m_started = false; // the engine reported Speaking for m_current
    bool m_pumping = false;
    Scheduler::TaskId m_startTimer = 0;
    Lifetime m_lifetime;
};

} // namespace zentrova
