#include "sinkworker.h"

#include "audiooutput.h"
#include "common/logging.h"
#include "pcmformat.h"
#include "renderdevice.h"

#include <QAudioSink>

namespace zentrova {

namespace {

// Marks the worker as inside Qt's audio for as long as it lives.
class InLibrary {
public:
    explicit InLibrary(std::atomic<bool> &busy)
        : m_busy(busy) {
        m_busy.store(true);
    }
    ~InLibrary() { m_busy.store(false); }
    InLibrary(const InLibrary &) = delete;
    InLibrary &operator=(const InLibrary &) = delete;

private:
    std::atomic<bool> &m_busy;
};

} // namespace

SinkWorker::SinkWorker(std::shared_ptr<SinkShared> shared, SinkChooser choose)
    : m_shared(std::move(shared))
    , m_choose(std::move(choose)) {}

SinkWorker::~SinkWorker() = default;

void SinkWorker::start() {
    if (m_shared->abandoned.load())
        return;
    const InLibrary busy(m_shared->busy);
    const SinkChoice choice = m_choose ? m_choose() : SinkChoice{};
    if (choice.device.isNull() || pcm::bytesPerFrame(choice.format) <= 0) {
        if (choice.device.isNull())
            qCInfo(lcAudio) << "no audio output device";
        else
            qCInfo(lcAudio).noquote() << "audio device" << clipped(choice.device.description(), 80)
                                      << "offers no format the panel can render";
        m_shared->state.store(int(AudioOutput::State::Closed));
        return;
    }
    const QAudioFormat &format = choice.format;
    qCInfo(lcAudio).noquote() << "audio device" << clipped(choice.device.description(), 80)
                              << QStringLiteral("(%1 Hz, %2 channels, %3)")
                                     .arg(format.sampleRate())
                                     .arg(format.channelCount())
                                     .arg(format.sampleFormat() == QAudioFormat::Float
                                              ? QStringLiteral("float")
                                              : QStringLiteral("%1-bit").arg(
                                                    format.bytesPerSample() * 8));
    m_shared->context.setSampleRate(format.sampleRate());
    m_stream = new RenderDevice(m_shared->context, format, this);
    m_stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_sink = new QAudioSink(choice.device, format, this);
    // A tenth of a second ahead: late enough for a loaded machine, early enough for a chime.
    m_sink->setBufferSize(qsizetype(format.bytesForDuration(100000)));
    connect(m_sink, &QAudioSink::stateChanged, this, &SinkWorker::publish);
    m_sink->start(m_stream);
    publish();
}

void SinkWorker::resume() {
    if (!m_sink || m_sink->state() != QAudio::SuspendedState)
        return;
    const InLibrary busy(m_shared->busy);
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
    m_shared->state.store(int(AudioOutput::State::Closed));
}

void SinkWorker::publish() {
    AudioOutput::State state = AudioOutput::State::Suspended;
    if (m_sink->error() != QAudio::NoError && m_sink->state() == QAudio::StoppedState)
        state = AudioOutput::State::Closed;
    else if (m_sink->state() == QAudio::ActiveState || m_sink->state() == QAudio::IdleState)
        state = AudioOutput::State::Running;
    const int previous = m_shared->state.exchange(int(state));
    if (state == AudioOutput::State::Closed && previous != int(state))
        qCInfo(lcAudio) << "audio sink stopped with error" << m_sink->error() << "- output closed";
}

} // namespace zentrova
