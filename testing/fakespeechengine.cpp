/*
 * Records utterances and moves through the states the test has chosen, calling the handler
 * synchronously from within say() and rebuild().
 */
#include "fakespeechengine.h"

namespace zentrova::test {

void FakeSpeechEngine::say(const Utterance &utterance) {
    if (m_state == State::Speaking)
        ++m_interruptions;
    m_said.append(utterance);
    m_history.append(utterance.text);
    // In Error the utterance is still recorded, but the state stays put and nothing is reported.
    if (!m_startsOnSay || m_state == State::Error)
        return;
    setState(State::Speaking);
    if (m_finishesWithinSay)
        setState(State::Ready);
}

void FakeSpeechEngine::rebuild() {
    ++m_rebuilds;
    m_history.append(QStringLiteral("rebuild"));
    setState(State::Loading);
    if (m_rebuiltState != State::Loading)
        setState(m_rebuiltState);
}

bool FakeSpeechEngine::finishSpeaking() {
    if (m_state != State::Speaking)
        return false;
    setState(State::Ready);
    return true;
}

void FakeSpeechEngine::setState(State state) {
    // Stored before the handler runs, so state() or a say() from inside it sees the new state.
    m_state = state;
    if (m_handler)
        m_handler(state);
}

QStringList FakeSpeechEngine::saidTexts() const {
    QStringList texts;
    for (const Utterance &utterance : m_said)
        texts.append(utterance.text);
    return texts;
}

} // namespace zentrova::test
