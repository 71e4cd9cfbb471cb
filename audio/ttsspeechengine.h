#pragma once

#include "speechengine.h"

#include <QObject>

#include <memory>

class QThread;

namespace zentrova {

class TtsWorker;

// SpeechEngine on the platform's text-to-speech service. The service runs on a thread of its
// own: opening some backends (speech-dispatcher) blocks until the daemon answers, and a daemon
// that hangs must not freeze the panel. Until the service is open the engine reports Loading;
// state changes reach the state handler on the thread that created the engine, in order.
// For an utterance with a language it speaks with a voice of exactly that locale when the
// engine has one, otherwise with the voice the engine picks for the locale; an utterance
// without a language uses the engine's default locale and voice. Rate, pitch and volume stay
// at the engine's defaults.
class TtsSpeechEngine final : public SpeechEngine {
public:
    // nullptr when the platform has no text-to-speech engine at all.
    static std::unique_ptr<SpeechEngine> create();
    ~TtsSpeechEngine() override;

    State state() const override { return m_state; }
    void say(const Utterance &utterance) override;
    void setStateHandler(StateHandler handler) override;

private:
    TtsSpeechEngine();
    void onState(State state);

    State m_state = State::Loading;
    StateHandler m_handler;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<QObject> m_receiver; // lives on the creating thread, receives the reports
    QThread *m_thread = nullptr;
    TtsWorker *m_worker = nullptr;
};

} // namespace zentrova
