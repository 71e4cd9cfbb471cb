#include "sinkaudiooutput.h"

#include "pcmformat.h"

#include <QMediaDevices>
#include <QSemaphore>
#include <QThread>

namespace zentrova {

namespace {

// One audio thread for the whole process, started with the first output and never stopped.
// Qt's PulseAudio backend keeps its connection to the sound server on the thread that first
// opened a sink and reconnects after a restart of the server through that thread's event
// loop: a thread that ended with its output would leave every later output without a server.
QThread *audioThread() {
    static QThread *const thread = [] {
        auto *started = new QThread();
        started->setObjectName(QStringLiteral("audio"));
        started->start(QThread::TimeCriticalPriority);
        return started;
    }();
    return thread;
}

// Something living on the audio thread to post to; it lives as long as the thread.
QObject *audioThreadAnchor() {
    static QObject *const anchor = [] {
        auto *object = new QObject();
        object->moveToThread(audioThread());
        return object;
    }();
    return anchor;
}

} // namespace

QAudioFormat SinkAudioOutput::chooseFormat(const QAudioDevice &device) {
    if (device.isNull())
        return {};
    QAudioFormat format = device.preferredFormat();
    if (pcm::bytesPerFrame(format) > 0)
        return format;
    // Keep the device's rate and channels where it gave them, with a sample type we write.
    if (format.sampleRate() <= 0)
        format.setSampleRate(48000);
    if (format.channelCount() <= 0)
        format.setChannelCount(std::max(1, std::min(2, device.maximumChannelCount())));
    for (QAudioFormat::SampleFormat sampleFormat : {QAudioFormat::Float, QAudioFormat::Int16}) {
        format.setSampleFormat(sampleFormat);
        if (device.isFormatSupported(format))
            return format;
    }
    return {};
}

SinkChoice SinkAudioOutput::chooseDefault() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return SinkChoice{device, chooseFormat(device)};
}

std::unique_ptr<AudioOutput> SinkAudioOutput::create(RenderTap tap, SinkChooser choose) {
    return std::unique_ptr<AudioOutput>(new SinkAudioOutput(std::move(tap), std::move(choose)));
}

SinkAudioOutput::SinkAudioOutput(RenderTap tap, SinkChooser choose)
    : m_shared(std::make_shared<SinkShared>())
    , m_worker(new SinkWorker(m_shared, std::move(choose))) {
    m_shared->context.setTap(std::move(tap));
    m_worker->moveToThread(audioThread());
    QMetaObject::invokeMethod(m_worker, &SinkWorker::start, Qt::QueuedConnection);
}

SinkAudioOutput::~SinkAudioOutput() {
    // The worker and the sink it owns go on the audio thread, and the graph it renders stays
    // with them. Normally that is done before the output goes, so the next output finds the
    // device free; but an audio thread that has not started this output yet, or is inside
    // Qt's audio for it, may be waiting on a stalled sound server, and that must not stall
    // the UI: then the worker goes whenever the thread gets to it.
    m_shared->abandoned.store(true);
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, done] {
            worker->stop();
            delete worker;
            done->release();
        },
        Qt::QueuedConnection);
    if (!m_shared->busy.load())
        done->tryAcquire(1, kStopWaitMs);
}

AudioOutput::State SinkAudioOutput::state() const {
    return State(m_shared->state.load());
}

void SinkAudioOutput::resume() {
    QMetaObject::invokeMethod(m_worker, &SinkWorker::resume, Qt::QueuedConnection);
}

double SinkAudioOutput::currentTime() const {
    return m_shared->context.currentTime();
}

void SinkAudioOutput::schedule(const Voice &voice) {
    m_shared->context.submit(voice);
}

ThreadPing SinkAudioOutput::audioThreadPing() {
    // Never deleted: an answer may come after everything else is gone.
    static QObject *const answerOn = new QObject();
    return [](std::function<void()> answered) {
        QMetaObject::invokeMethod(
            audioThreadAnchor(),
            [answered = std::move(answered)]() mutable {
                QMetaObject::invokeMethod(answerOn, std::move(answered), Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    };
}

} // namespace zentrova
