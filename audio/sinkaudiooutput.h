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
    // What the audio thread works on; it keeps it until its worker is gone.
    struct Shared {
        explicit Shared(int sampleRate)
            : context(sampleRate) {}
        RenderContext context;
        std::atomic<int> state{int(State::Suspended)};
    };
    // How long going away waits for the audio thread to close the sink.
    static constexpr int kStopWaitMs = 2000;

    SinkAudioOutput(const QAudioDevice &device, const QAudioFormat &format, RenderTap tap);

    std::shared_ptr<Shared> m_shared;
    SinkWorker *m_worker = nullptr;
};

} // namespace zentrova
