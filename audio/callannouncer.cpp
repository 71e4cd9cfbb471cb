#include "callannouncer.h"

#include "chime.h"
#include "common/logging.h"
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
    forgetRunRequestOnceAnswered();
    const bool closed = !m_output || m_output->state() == AudioOutput::State::Closed;
    const bool failed = failedToRun();
    if (m_audioOutputFactory && ((closed && reopenDue()) || failed)) {
        if (failed)
            qCInfo(lcAudio).noquote() << "audio output not running"
                                      << durationText(m_scheduler.nowMs() - m_runAsked->atMs)
                                      << "after it was asked to: replacing it";
        else if (m_output)
            qCInfo(lcAudio) << "audio output closed: replacing it";
        else if (m_lastOpenMs)
            qCInfo(lcAudio) << "no audio output yet: trying again";
        else
            qCInfo(lcAudio) << "opening the audio output";
        m_lastOpenMs = m_scheduler.nowMs();
        m_output.reset(); // the failed one goes first: one context at a time
        m_output = m_audioOutputFactory();
        m_runAsked.reset();
        if (m_output) { // opening asks it to start
            m_runAsked = RunRequest{*m_lastOpenMs, m_output->currentTime()};
            forgetRunRequestOnceAnswered();
        } else {
            qCInfo(lcAudio) << "no audio output on this machine: chimes are skipped";
        }
    }
    if (m_output && m_output->state() == AudioOutput::State::Closed)
        return nullptr;
    return m_output.get();
}

void CallAnnouncer::forgetRunRequestOnceAnswered() {
    // Seen running now, or it ran in between: its clock moved.
    if (m_output && m_runAsked &&
        (m_output->state() == AudioOutput::State::Running ||
         m_output->currentTime() > m_runAsked->clock)) {
        qCInfo(lcAudio) << "audio output running";
        m_runAsked.reset();
    }
}

bool CallAnnouncer::reopenDue() const {
    return !m_lastOpenMs || m_scheduler.nowMs() - *m_lastOpenMs >= kReopenIntervalMs;
}

bool CallAnnouncer::failedToRun() const {
    return m_output && m_output->state() == AudioOutput::State::Suspended && m_runAsked &&
           m_scheduler.nowMs() - m_runAsked->atMs >= kStartBoundMs;
}

void CallAnnouncer::askToRun(AudioOutput &output) {
    output.resume();
    // Later requests while one is open do not move its bound: chimes every second on a stalled
    // output must not keep it from counting as failed.
    if (output.state() != AudioOutput::State::Running && !m_runAsked)
        m_runAsked = RunRequest{m_scheduler.nowMs(), output.currentTime()};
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
        askToRun(*out);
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
        askToRun(*out);
    if (m_speech)
        m_speech->enqueue(Utterance{QStringLiteral(" "), QString()});
}

} // namespace zentrova
