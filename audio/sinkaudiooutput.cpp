#include "sinkaudiooutput.h"

#include "pcmformat.h"
#include "sinkworker.h"

#include <QMediaDevices>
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

std::unique_ptr<AudioOutput> SinkAudioOutput::create(RenderTap tap) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    const QAudioFormat format = chooseFormat(device);
    if (pcm::bytesPerFrame(format) <= 0)
        return nullptr;
    return std::unique_ptr<AudioOutput>(new SinkAudioOutput(device, format, std::move(tap)));
}

SinkAudioOutput::SinkAudioOutput(const QAudioDevice &device, const QAudioFormat &format,
                                 RenderTap tap)
    : m_context(format.sampleRate())
    , m_worker(new SinkWorker(m_context, device, format, m_state)) {
    m_context.setTap(std::move(tap));
    m_worker->moveToThread(audioThread());
    QMetaObject::invokeMethod(m_worker, &SinkWorker::start, Qt::QueuedConnection);
}

SinkAudioOutput::~SinkAudioOutput() {
    // The worker and the sink it owns go on the audio thread; after that nothing reads the
    // context any more.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            worker->stop();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
}

AudioOutput::State SinkAudioOutput::state() const {
    return State(m_state.load());
}

void SinkAudioOutput::resume() {
    QMetaObject::invokeMethod(m_worker, &SinkWorker::resume, Qt::QueuedConnection);
}

double SinkAudioOutput::currentTime() const {
    return m_context.currentTime();
}

void SinkAudioOutput::schedule(const Voice &voice) {
    m_context.submit(voice);
}

} // namespace zentrova
