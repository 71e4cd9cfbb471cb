#pragma once

#include "audiooutput.h"
#include "common/threadping.h"
#include "rendercontext.h"
#include "sinkworker.h"

#include <QAudioDevice>
#include <QAudioFormat>

#include <memory>

namespace zentrova {

// The output context of the running program: the default output device in its preferred
// format, fed by the process's audio thread, which pulls rendered frames. The UI thread only
// schedules voices and reads the clock. Outputs come and go (one that closed is replaced);
// the audio thread stays.
class SinkAudioOutput final : public AudioOutput {
public:
    // Returns at once: the device and format are chosen on the audio thread, where asking a
    // hung sound server may take any time. Until then the output is Suspended with its clock
    // at 0; without a device it turns Closed.
    static std::unique_ptr<AudioOutput>
    create(RenderTap tap = {}, SinkChooser choose = &SinkAudioOutput::chooseDefault);
    ~SinkAudioOutput() override;

    State state() const override;
    void resume() override;
    double currentTime() const override;
    void schedule(const Voice &voice) override;

    // The default output device in the format chooseFormat() makes of it; no device where the
    // machine has none.
    static SinkChoice chooseDefault();
    // The format the device prefers, made one we can render: a supported sample type and
    // a sample rate. Invalid when there is none.
    static QAudioFormat chooseFormat(const QAudioDevice &device);

    // Pings the process's audio thread; answers come on the thread that first called this (the
    // UI thread). A thread stuck inside Qt's audio never answers.
    static ThreadPing audioThreadPing();

private:
    // How long going away waits for the audio thread to close the sink.
    static constexpr int kStopWaitMs = 2000;

    SinkAudioOutput(RenderTap tap, SinkChooser choose);

    std::shared_ptr<SinkShared> m_shared;
    SinkWorker *m_worker = nullptr;
};

} // namespace zentrova
