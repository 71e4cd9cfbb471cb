#pragma once

#include "audiooutput.h"
#include "rendercontext.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QAudioSink;

namespace zentrova {

class RenderDevice;

// The device an output plays on and the format it renders in; an invalid format when there is
// nothing we can play on.
struct SinkChoice {
    QAudioDevice device;
    QAudioFormat format;
};
// Runs on the audio thread: asking Qt for devices can wait on a hung sound server.
using SinkChooser = std::function<SinkChoice()>;

// What an output and its worker share; it stays until both are gone.
struct SinkShared {
    RenderContext context; // its rate comes with the choice of format
    std::atomic<int> state{int(AudioOutput::State::Suspended)};
    // The output went: a start still queued behind a wedged audio thread opens nothing.
    std::atomic<bool> abandoned{false};
    // Until the worker has started, and while it is inside Qt's audio for this output, where
    // it may wait without a bound for a stalled sound server.
    std::atomic<bool> busy{true};
};

// Lives on the audio thread: chooses the device and format there, then owns the pulling sink,
// so a busy UI thread never delays a read and a hung sound server never stops the UI thread.
// Publishes the sink's state through the shared atomic the UI thread reads.
class SinkWorker final : public QObject {
    Q_OBJECT
public:
    SinkWorker(std::shared_ptr<SinkShared> shared, SinkChooser choose);
    ~SinkWorker() override;

    void start();
    void resume();
    void stop();

private:
    void publish();

    std::shared_ptr<SinkShared> m_shared;
    SinkChooser m_choose;
    QAudioSink *m_sink = nullptr;
    RenderDevice *m_stream = nullptr;
};

} // namespace zentrova
