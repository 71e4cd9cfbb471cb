#pragma once

#include "audiooutput.h"
#include "common/lifetime.h"
#include "common/scheduler.h"

#include <QString>

#include <memory>
#include <optional>

namespace zentrova {

class SpeechEngine;
class SpeechQueue;

// Makes each call heard: a two-tone chime at once and, 320 ms later on the UI clock, the
// sentence "Senha {label}, dirija-se ao guichê {window}." in pt-BR. Runs on the UI thread;
// nothing reports failure or waits for sound or speech.
//
// The audio output context is opened through the factory on first use (unlock or playChime)
// and kept while it works. One that closed (the sound server restarted), or none at all (no
// device yet, as at boot), is opened again at the next chime or unlock, at most once every
// kReopenIntervalMs. One still not running kStartBoundMs after it was asked to start or resume
// (a stalled sound server, a stream that never came up) has failed too and is replaced at the
// next chime or unlock at once: its own bound already spaces the attempts. Without an audio
// output the chime is skipped; without a speech engine (nullptr) the sentences are.
class CallAnnouncer {
public:
    // speechEngine is not owned and must outlive the announcer; nullptr when there is none.
    CallAnnouncer(Scheduler &scheduler, AudioOutputFactory audioOutputFactory,
                  SpeechEngine *speechEngine);
    ~CallAnnouncer();

    // Chime now, sentence in 320 ms; that timer is never cancelled. label and window are the
    // ticket's texts as received; a missing one is spoken as the empty text the record holds.
    void announce(const QString &label, const QString &window);
    void playChime();
    void speakCall(const QString &label, const QString &window);
    // Asks the output to run (opening it if needed) and queues one blank utterance in the
    // engine's default language. Harmless when repeated.
    void unlock();

    static QString sentence(const QString &label, const QString &window);

    static constexpr const char *kLanguage = "pt-BR";
    static constexpr qint64 kReopenIntervalMs = 5000;
    static constexpr qint64 kStartBoundMs = 2000;

private:
    AudioOutput *output();
    bool reopenDue() const;
    bool failedToRun() const;
    void askToRun(AudioOutput &output);
    void forgetRunRequestOnceAnswered();

    Scheduler &m_scheduler;
    AudioOutputFactory m_audioOutputFactory;
    std::optional<qint64> m_lastOpenMs; // of the last call to the factory
    // The first request to the output to run (its opening, a resume) not yet seen answered:
    // when it was made, and the output's clock then, which moves only while it runs.
    struct RunRequest {
        qint64 atMs;
        double clock;
    };
    std::optional<RunRequest> m_runAsked;
    std::unique_ptr<AudioOutput> m_output;
    std::unique_ptr<SpeechQueue> m_speech;
    Lifetime m_lifetime;
};

} // namespace zentrova
