#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>

#include <atomic>

class QAudioSink;

namespace zentrova {

class RenderContext;
class RenderDevice;

// Lives on the audio thread and owns the pulling sink there, so a busy UI thread never delays
// a read. Publishes the sink's state through an atomic the UI thread reads.
class SinkWorker final : public QObject {
    Q_OBJECT
public:
    SinkWorker(RenderContext &context, const QAudioDevice &device, const QAudioFormat &format,
               std::atomic<int> &state);
    ~SinkWorker() override;

    void start();
    void resume();
    void stop();

private:
    void publish();

    RenderContext &m_context;
    QAudioDevice m_device;
    QAudioFormat m_format;
    std::atomic<int> &m_state;
    QAudioSink *m_sink = nullptr;
    RenderDevice *m_stream = nullptr;
};

} // namespace zentrova
