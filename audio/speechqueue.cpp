#include "speechqueue.h"

namespace zentrova {

SpeechQueue::SpeechQueue(Scheduler &scheduler, SpeechEngine &engine)
    : m_scheduler(scheduler)
    , m_engine(engine) {
    m_engine.setStateHandler(m_lifetime.guard([this](SpeechEngine::State state) {
        m_scheduler.dispatch([this, state] { onEngineState(state); });
    }));
}

// The engine's handler is left in place: a restart builds the next queue on the same engine
// before this one goes, so clearing it would deafen the successor. Ours is guarded and does
// nothing once we are gone.
SpeechQueue::~SpeechQueue() {
    m_scheduler.cancel(m_startTimer);
}

void SpeechQueue::enqueue(const Utterance &utterance) {
    m_waiting.push_back(utterance);
    if (m_waiting.size() > kMaxWaiting)
        m_waiting.pop_front();
    pump();
}

void SpeechQueue::onEngineState(SpeechEngine::State state) {
    switch (state) {
    case SpeechEngine::State::Speaking:
        if (m_current && !m_started) {
            m_started = true;
            m_scheduler.cancel(m_startTimer);
            m_startTimer = 0;
        }
        break;
    case SpeechEngine::State::Ready:
        if (m_current && m_started)
            finishCurrent();
        break;
    case SpeechEngine::State::Error:
        if (m_current)
            finishCurrent();
        break;
    case SpeechEngine::State::Loading:
        break;
    }
    pump();
}

void SpeechQueue::finishCurrent() {
    m_current.reset();
    m_started = false;
    m_scheduler.cancel(m_startTimer);
    m_startTimer = 0;
}

void SpeechQueue::pump() {
    // say() may report Speaking and even Ready before it returns; the loop, not recursion,
    // then moves on to the next utterance.
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_current && !m_waiting.empty()) {
        const SpeechEngine::State state = m_engine.state();
        if (state != SpeechEngine::State::Ready && state != SpeechEngine::State::Error)
            break;
        m_current = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_started = false;
        m_startTimer = m_scheduler.singleShot(kStartTimeoutMs, m_lifetime.guard([this] {
            m_startTimer = 0;
            if (m_current && !m_started) {
                finishCurrent();
                pump();
            }
        }));
        const Utterance spoken = *m_current;
        m_engine.say(spoken);
    }
    m_pumping = false;
}

} // namespace zentrova
