#pragma once

#include "audio/speechengine.h"

#include <QList>
#include <QStringList>

namespace zentrova::test {

// Speech engine for tests: records every utterance handed to it and lets the test decide when
// speaking ends. Like the platform engine, say() while speaking cuts the current utterance
// short; interruptions() counts those, and a correct queue leaves it at 0.
//
// The faults of a speech service are modelled by the test: an error (setState(Error)), a hang
// while speaking (never finishSpeaking()), a late start (setStartsOnSay(false), then
// setState(Speaking)), and rebuilding, after which the engine is a fresh one: it reports
// Loading and then settles in the state set by setRebuiltState (Ready unless set).
class FakeSpeechEngine final : public SpeechEngine {
public:
    explicit FakeSpeechEngine(State initial = State::Ready)
        : m_state(initial) {}

    State state() const override { return m_state; }
    // Goes to Speaking at once (reporting it), unless startsOnSay is off.
    void say(const Utterance &utterance) override;
    void setStateHandler(StateHandler handler) override { m_handler = std::move(handler); }
    void rebuild() override;

    // Ends the utterance being spoken: back to Ready. False when nothing was being spoken.
    bool finishSpeaking();
    // Moves to any state and reports it (late readiness, an error, a recovery).
    void setState(State state);
    // An engine that accepts an utterance without ever starting to speak it.
    void setStartsOnSay(bool starts) { m_startsOnSay = starts; }
    // An engine that reports Speaking and then Ready before say() returns.
    void setFinishesWithinSay(bool finishes) { m_finishesWithinSay = finishes; }
    // Where a rebuilt engine settles: Ready, Error (the service is still down) or Loading (it
    // opens later, when the test sets the state).
    void setRebuiltState(State state) { m_rebuiltState = state; }

    const QList<Utterance> &said() const { return m_said; }
    QStringList saidTexts() const;
    int interruptions() const { return m_interruptions; }
    bool hasHandler() const { return bool(m_handler); }
    int rebuilds() const { return m_rebuilds; }
    // Every say() as its text and every rebuild as "rebuild", in order.
    const QStringList &history() const { return m_history; }

private:
    State m_state;
    StateHandler m_handler;
    QList<Utterance> m_said;
    QStringList m_history;
    int m_interruptions = 0;
    int m_rebuilds = 0;
    bool m_startsOnSay = true;
    bool m_finishesWithinSay = false;
    State m_rebuiltState = State::Ready;
};

} // namespace zentrova::test
