#include "sinkaudiooutput.h"

#include "pcmformat.h"
#include "sinkworker.h"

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
    : m_shared(std::make_shared<Shared>(format.sampleRate()))
    , m_worker(new SinkWorker(m_shared->context, device, format, m_shared->state)) {
    m_shared->context.setTap(std::move(tap));
    m_worker->moveToThread(audioThread());
    QMetaObject::invokeMethod(m_worker, &SinkWorker::start, Qt::QueuedConnection);
}

SinkAudioOutput::~SinkAudioOutput() {
    // The worker and the sink it owns go on the audio thread, and the graph it renders stays
    // until then. Normally that is done before the output goes; but Qt's PulseAudio backend can
    // wedge the audio thread while it loses a sound server, and that must not wedge the UI.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, shared = m_shared, done] {
            worker->stop();
            delete worker;
            done->release();
        },
        Qt::QueuedConnection);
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

} // namespace zentrova
