#include "callannouncer.h"

#include "chime.h"
#include "speechqueue.h"

namespace zentrova {

CallAnnouncer::CallAnnouncer(Scheduler &scheduler, AudioOutputFactory audioOutputFactory,
                             SpeechEngine *speechEngine)
    : m_scheduler(scheduler)
    , m_audioOutputFactory(std::move(audioOutputFactory)) {
    if (speechEngine)
        m_speech = std::make_unique<SpeechQueue>(scheduler, *speechEngine);
}

CallAnnouncer::~CallAnnouncer() = default;

QString CallAnnouncer::sentence(const QString &label, const QString &window) {
    return QStringLiteral("Senha %1, dirija-se ao guichê %2.").arg(label, window);
}

AudioOutput *CallAnnouncer::output() {
    const bool usable = m_output && m_output->state() != AudioOutput::State::Closed;
    if (!usable && m_audioOutputFactory && reopenDue()) {
        m_lastOpenMs = m_scheduler.nowMs();
        m_output.reset(); // the closed one goes first: one context at a time
        m_output = m_audioOutputFactory();
    }
    if (m_output && m_output->state() == AudioOutput::State::Closed)
        return nullptr;
    return m_output.get();
}

bool CallAnnouncer::reopenDue() const {
    return !m_lastOpenMs || m_scheduler.nowMs() - *m_lastOpenMs >= kReopenIntervalMs;
}

void CallAnnouncer::announce(const QString &label, const QString &window) {
    playChime();
    m_scheduler.singleShot(chime::kSpeechDelayMs,
                           m_lifetime.guard([this, label, window] { speakCall(label, window); }));
}

void CallAnnouncer::playChime() {
    AudioOutput *out = output();
    if (!out)
        return;
    if (out->state() == AudioOutput::State::Suspended)
        out->resume();
    const double t0 = out->currentTime();
    out->schedule(chime::voiceAt(t0));
}

void CallAnnouncer::speakCall(const QString &label, const QString &window) {
    if (!m_speech)
        return;
    m_speech->enqueue(Utterance{sentence(label, window), QString::fromLatin1(kLanguage)});
}

void CallAnnouncer::unlock() {
    if (AudioOutput *out = output())
        out->resume();
    if (m_speech)
        m_speech->enqueue(Utterance{QStringLiteral(" "), QString()});
}

} // namespace zentrova
