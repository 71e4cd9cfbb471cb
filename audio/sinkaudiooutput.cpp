#include "sinkaudiooutput.h"

#include "pcmformat.h"
#include "sinkworker.h"

#include <QMediaDevices>

namespace zentrova {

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
    m_worker->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::started, m_worker, &SinkWorker::start);
    m_thread.setObjectName(QStringLiteral("audio"));
    m_thread.start(QThread::TimeCriticalPriority);
}

SinkAudioOutput::~SinkAudioOutput() {
    QMetaObject::invokeMethod(m_worker, &SinkWorker::stop, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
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
