#include "sinkworker.h"

#include "audiooutput.h"
#include "renderdevice.h"

#include <QAudioSink>

namespace zentrova {

SinkWorker::SinkWorker(RenderContext &context, const QAudioDevice &device,
                       const QAudioFormat &format, std::atomic<int> &state)
    : m_context(context)
    , m_device(device)
    , m_format(format)
    , m_state(state) {}

SinkWorker::~SinkWorker() = default;

void SinkWorker::start() {
    m_stream = new RenderDevice(m_context, m_format, this);
    m_stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_sink = new QAudioSink(m_device, m_format, this);
    // A tenth of a second ahead: late enough for a loaded machine, early enough for a chime.
    m_sink->setBufferSize(qsizetype(m_format.bytesForDuration(100000)));
    connect(m_sink, &QAudioSink::stateChanged, this, &SinkWorker::publish);
    m_sink->start(m_stream);
    publish();
}

void SinkWorker::resume() {
    if (m_sink && m_sink->state() == QAudio::SuspendedState)
        m_sink->resume();
}

void SinkWorker::stop() {
    if (m_sink) {
        disconnect(m_sink, nullptr, this, nullptr);
        m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
    }
    delete m_stream;
    m_stream = nullptr;
    m_state.store(int(AudioOutput::State::Closed));
}

void SinkWorker::publish() {
    AudioOutput::State state = AudioOutput::State::Suspended;
    if (m_sink->error() != QAudio::NoError && m_sink->state() == QAudio::StoppedState)
        state = AudioOutput::State::Closed;
    else if (m_sink->state() == QAudio::ActiveState || m_sink->state() == QAudio::IdleState)
        state = AudioOutput::State::Running;
    m_state.store(int(state));
}

} // namespace zentrova
