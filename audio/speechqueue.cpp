#include "speechqueue.h"

#include "common/logging.h"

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
    m_scheduler.cancel(m_overrunTimer);
    m_scheduler.cancel(m_rebuildTimer);
    m_scheduler.cancel(m_openTimer);
}

void SpeechQueue::enqueue(const Utterance &utterance) {
    m_waiting.push_back(Entry{utterance, m_scheduler.nowMs()});
    if (m_waiting.size() > kMaxWaiting) {
        qCInfo(lcSpeech) << "queue full:" << kMaxWaiting << "waiting, oldest sentence dropped";
        m_waiting.pop_front();
    }
    pump();
}

qint64 SpeechQueue::speakingBoundMs(const Utterance &utterance) {
    return kSpeakingBoundBaseMs + kSpeakingBoundPerCharMs * qint64(utterance.text.size());
}

void SpeechQueue::onEngineState(SpeechEngine::State state) {
    if (state != SpeechEngine::State::Loading) {
        m_scheduler.cancel(m_openTimer);
        m_openTimer = 0;
    }
    switch (state) {
    case SpeechEngine::State::Speaking:
        if (m_current && !m_started)
            onStarted();
        break;
    case SpeechEngine::State::Ready:
        if (m_current && m_started)
            finishCurrent();
        if (m_recovering)
            qCInfo(lcSpeech) << "engine ready again," << m_waiting.size() << "waiting";
        else if (m_rebuildWanted)
            qCInfo(lcSpeech) << "engine ready again by itself";
        m_recovering = false;
        m_rebuildWanted = false; // back by itself
        break;
    case SpeechEngine::State::Error:
        if (m_current) {
            if (m_started) {
                qCInfo(lcSpeech) << "engine error while speaking: sentence dropped, partly heard";
                finishCurrent(); // partly heard: not read out again
            } else {
                qCInfo(lcSpeech) << "engine error before the sentence began: requeued";
                putBackCurrent();
            }
        } else {
            qCInfo(lcSpeech) << "engine error," << m_waiting.size() << "waiting";
        }
        m_recovering = false;
        m_rebuildWanted = true;
        break;
    case SpeechEngine::State::Loading:
        break;
    }
    pump();
}

void SpeechQueue::onStarted() {
    m_started = true;
    m_scheduler.cancel(m_startTimer);
    m_startTimer = 0;
    m_scheduler.cancel(m_overrunTimer);
    m_overrunTimer =
        m_scheduler.singleShot(speakingBoundMs(m_current->utterance), m_lifetime.guard([this] {
            m_overrunTimer = 0;
            onOverrun();
        }));
}

void SpeechQueue::onStartTimeout() {
    m_startTimer = 0;
    if (!m_current || m_started)
        return;
    if (m_current->utterance.text.trimmed().isEmpty()) {
        // Some engines never report a blank as spoken; it has nothing to hear and cuts nothing.
        finishCurrent();
    } else {
        qCInfo(lcSpeech).noquote() << "sentence not started within" << durationText(kStartBoundMs)
                                   << "- requeued, engine to be rebuilt";
        putBackCurrent(); // not answering: the rebuilt engine gets it
        m_rebuildWanted = true;
    }
    pump();
}

void SpeechQueue::onOverrun() {
    if (!m_current || !m_started)
        return;
    qCInfo(lcSpeech).noquote() << "sentence still speaking after"
                               << durationText(speakingBoundMs(m_current->utterance))
                               << "- dropped, engine to be rebuilt";
    finishCurrent();
    m_rebuildWanted = true;
    // The engine still claims to be speaking, so nothing is handed over until it is rebuilt.
    if (rebuildAllowed())
        rebuildEngine();
    else
        armRebuildTimer();
    pump();
}

void SpeechQueue::putBackCurrent() {
    Entry entry = std::move(*m_current);
    finishCurrent();
    m_waiting.push_front(std::move(entry));
}

void SpeechQueue::finishCurrent() {
    m_current.reset();
    m_started = false;
    m_scheduler.cancel(m_startTimer);
    m_startTimer = 0;
    m_scheduler.cancel(m_overrunTimer);
    m_overrunTimer = 0;
}

void SpeechQueue::dropStale() {
    const qint64 now = m_scheduler.nowMs();
    while (!m_waiting.empty() && now - m_waiting.front().queuedAtMs > kMaxAgeMs) {
        qCInfo(lcSpeech).noquote() << "sentence dropped: its call came"
                                   << durationText(now - m_waiting.front().queuedAtMs) << "ago";
        m_waiting.pop_front();
    }
}

bool SpeechQueue::rebuildAllowed() const {
    return !m_lastRebuildMs || m_scheduler.nowMs() - *m_lastRebuildMs >= kRebuildIntervalMs;
}

void SpeechQueue::rebuildEngine() {
    qCInfo(lcSpeech) << "rebuilding the engine," << m_waiting.size() << "waiting";
    m_lastRebuildMs = m_scheduler.nowMs();
    m_recovering = true;
    m_rebuildWanted = false;
    m_scheduler.cancel(m_rebuildTimer);
    m_rebuildTimer = 0;
    m_scheduler.cancel(m_openTimer); // the new engine gets a bound of its own
    m_openTimer = 0;
    m_engine.rebuild();
}

void SpeechQueue::armOpenTimer() {
    if (m_openTimer)
        return;
    m_openTimer = m_scheduler.singleShot(kOpenTimeoutMs, m_lifetime.guard([this] {
        m_openTimer = 0;
        if (m_engine.state() == SpeechEngine::State::Loading && !m_current && !m_waiting.empty()) {
            qCInfo(lcSpeech).noquote() << "engine still loading after"
                                       << durationText(kOpenTimeoutMs) << "- to be rebuilt";
            m_rebuildWanted = true;
        }
        pump();
    }));
}

void SpeechQueue::armRebuildTimer() {
    if (m_rebuildTimer)
        return;
    const qint64 delay = *m_lastRebuildMs + kRebuildIntervalMs - m_scheduler.nowMs();
    m_rebuildTimer = m_scheduler.singleShot(delay, m_lifetime.guard([this] {
        m_rebuildTimer = 0;
        if (!m_rebuildWanted || (m_current && m_started))
            return;
        dropStale();
        // Rebuilt only for something to speak, or to stop what it still claims to be speaking.
        if (!m_current && m_waiting.empty() && m_engine.state() != SpeechEngine::State::Speaking)
            return;
        if (m_current)
            putBackCurrent();
        rebuildEngine();
        pump();
    }));
}

void SpeechQueue::pump() {
    // say() and rebuild() may report states before they return; the loop, not recursion,
    // then moves on to the next utterance.
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_current) {
        dropStale();
        if (m_waiting.empty())
            break;
        const SpeechEngine::State before = m_engine.state();
        if (before == SpeechEngine::State::Error)
            m_rebuildWanted = true; // failed without a word, as when it could never open
        if (m_rebuildWanted) {
            if (!rebuildAllowed()) {
                armRebuildTimer();
                break;
            }
            rebuildEngine();
            continue; // it may have failed again at once
        }
        if (before == SpeechEngine::State::Loading)
            armOpenTimer();
        if (before != SpeechEngine::State::Ready)
            break;
        m_current = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_started = false;
        m_startTimer =
            m_scheduler.singleShot(kStartBoundMs, m_lifetime.guard([this] { onStartTimeout(); }));
        const Utterance spoken = m_current->utterance;
        m_engine.say(spoken);
    }
    m_pumping = false;
}

} // namespace zentrova
