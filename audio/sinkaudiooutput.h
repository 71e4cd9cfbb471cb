#pragma once

#include "audiooutput.h"
#include "rendercontext.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <atomic>
#include <memory>

namespace zentrova {

class SinkWorker;

// The output context of the running program: the default output device in its preferred
// format, fed by the process's audio thread, which pulls rendered frames. The UI thread only
// schedules voices and reads the clock. Outputs come and go (one that closed is replaced);
// the audio thread stays.
class SinkAudioOutput final : public AudioOutput {
public:
    // nullptr where the machine has no audio output or no format we can write.
    static std::unique_ptr<AudioOutput> create(RenderTap tap = {});
    ~SinkAudioOutput() override;

    State state() const override;
    void resume() override;
    double currentTime() const override;
    void schedule(const Voice &voice) override;

    // The format the device prefers, made one we can render: a supported sample type and
    // a sample rate. Invalid when there is none.
    static QAudioFormat chooseFormat(const QAudioDevice &device);

private:
    SinkAudioOutput(const QAudioDevice &device, const QAudioFormat &format, RenderTap tap);

    RenderContext m_context;
    std::atomic<int> m_state{int(State::Suspended)};
    SinkWorker *m_worker = nullptr;
};

} // namespace zentrova
