#pragma once

#include "common/lifetime.h"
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
// For an utterance with a language it speaks with the voice VoiceChooser picks among the
// engine's voices, otherwise with the voice the engine picks for the locale; an utterance
// without a language uses the engine's default locale and voice. Rate, pitch and volume stay
// at the engine's defaults. rebuild() opens a new service on a new thread and lets the old one
// go without waiting for it. Services left behind still blocked in a hung daemon are bounded:
// while the service is still opening, rebuild() keeps that opening (a second one would only
// queue behind it at the same daemon, and a slow daemon would never get to answer any), and
// a new service opens only while at most kMaxLingering old ones are still running, otherwise
// as soon as one of them ends.
class TtsSpeechEngine final : public SpeechEngine {
public:
    static constexpr int kMaxLingering = 1;

    // nullptr when the platform has no text-to-speech engine at all. The service opens at once,
    // or with Opening::Deferred only when open() is called; until then the engine is Loading.
    enum class Opening { Now, Deferred };
    static std::unique_ptr<TtsSpeechEngine> create(Opening opening = Opening::Now);
    ~TtsSpeechEngine() override;

    State state() const override { return m_state; }
    void say(const Utterance &utterance) override;
    void setStateHandler(StateHandler handler) override;
    void rebuild() override;
    // Opens the service of an engine created with Opening::Deferred; nothing once it is open.
    void open();

private:
    // One opening of the service: its thread, the worker owning the QTextToSpeech there, and
    // the object on the creating thread its reports are addressed to.
    struct Service {
        QThread *thread = nullptr;
        TtsWorker *worker = nullptr;
        QObject *receiver = nullptr;
        bool opening = true; // nothing reported yet
    };

    TtsSpeechEngine() = default;
    void openService();
    void letGo(const Service &service);
    void onLingeringEnded();
    void onState(State state);

    State m_state = State::Loading;
    StateHandler m_handler;
    // Checked only on the creating thread, where reports and thread ends are delivered (never
    // while the destructor runs); the service threads merely carry copies of its guards.
    Lifetime m_lifetime;
    quint64 m_generation = 0; // of the service whose reports count
    Service m_service;        // no thread while an opening waits for an old service to end
    int m_lingering = 0;      // services let go whose threads still run
    bool m_openWaiting = false;
};

} // namespace zentrova
