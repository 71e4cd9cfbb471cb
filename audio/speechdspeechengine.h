#pragma once

#include "common/lifetime.h"
#include "common/threadping.h"
#include "speechengine.h"

#include <QString>

#include <memory>

class QObject;
class QThread;

namespace zentrova {

class SpeechdWorker;
struct SpeechdShared;

// SpeechEngine on the speech-dispatcher service through its client library. Every request
// waits for the service's answer, so the one connection lives on a thread of its own, and a
// stalled service stalls only that thread. State changes reach the state handler on the
// thread that created the engine, in order.
//
// - At most one connection at a time; rebuild() closes it and opens a new one on the same
//   thread. A request blocked in a stalled service is cut loose first, by shutting the
//   connection's socket; an opening blocked in it is kept (a second would only queue behind).
// - When no service answers, one is started with a locale the machine can set (the user's may
//   name one that was never generated, and the service then exits at once).
// - Each sentence is followed by the service's own begin and end events. Language by tag; for
//   "pt-BR" the voice is chosen once from the service's list (see chooseVoice) and kept for
//   later connections, so a rebuild does not list every voice again.
// - A text with nothing to read is done at once, without the service.
// - The thread runs at a lowered nice value, never in the idle class: it takes locks (the
//   allocator's) that the UI and audio threads need.
class SpeechdSpeechEngine final : public SpeechEngine {
public:
    static constexpr int kThreadNice = 5;
    // How long starting the service may take before the opening counts as failed: it answers
    // within a second or two, and the watchdog expects this thread back within 10 s.
    static constexpr int kSpawnWaitMs = 8000;

    enum class Opening { Now, Deferred };
    // language: the one the sentences are spoken in, whose voice the opening chooses.
    explicit SpeechdSpeechEngine(const QString &language, Opening opening = Opening::Now);
    ~SpeechdSpeechEngine() override;
    SpeechdSpeechEngine(const SpeechdSpeechEngine &) = delete;
    SpeechdSpeechEngine &operator=(const SpeechdSpeechEngine &) = delete;

    State state() const override { return m_state; }
    void say(const Utterance &utterance) override;
    void setStateHandler(StateHandler handler) override;
    void rebuild() override;
    // Opens the service of an engine created with Opening::Deferred; nothing once it is open.
    void open();

    // Posts a no-op to the speech thread, for the watchdog; call it only while the engine lives.
    ThreadPing threadPing() const;
    // The voice an opening chose for the language; empty before, or where the service's
    // default speaks it.
    QString chosenVoice() const;

private:
    void openService();
    void onReport(quint64 generation, State state);
    void setState(State state);

    State m_state = State::Loading;
    StateHandler m_handler;
    std::shared_ptr<SpeechdShared> m_shared;
    QThread *m_thread = nullptr;
    SpeechdWorker *m_worker = nullptr;
    QObject *m_receiver = nullptr; // on the creating thread; reports are addressed to it
    quint64 m_generation = 0;      // of the opening whose reports count
    bool m_opening = false;        // nothing reported yet by the current opening
    Lifetime m_lifetime;
};

} // namespace zentrova
