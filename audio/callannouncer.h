#pragma once

#include "audiooutput.h"
#include "common/lifetime.h"
#include "common/scheduler.h"

#include <QString>

#include <memory>

namespace zentrova {

class SpeechEngine;
class SpeechQueue;

// Makes each call heard: a two-tone chime at once and, 320 ms later on the UI clock, the
// sentence "Senha {label}, dirija-se ao guichê {window}." in pt-BR. Runs on the UI thread;
// nothing reports failure or waits for sound or speech.
//
// The audio output context is opened through the factory on first use (unlock or playChime),
// at most once, and kept while the announcer lives. Without an audio output the chime is
// skipped; without a speech engine (nullptr) the sentences are.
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

private:
    AudioOutput *output();

    Scheduler &m_scheduler;
    AudioOutputFactory m_audioOutputFactory;
    bool m_outputOpened = false;
    std::unique_ptr<AudioOutput> m_output;
    std::unique_ptr<SpeechQueue> m_speech;
    Lifetime m_lifetime;
};

} // namespace zentrova
