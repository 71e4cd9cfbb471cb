#pragma once

#include "spscqueue.h"
#include "voice.h"
#include "voicemixer.h"

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace zentrova {

// Sees every block right after it is rendered, on the audio thread: for measuring, never for
// anything the panel needs. It must not block or allocate.
using RenderTap = std::function<void(const float *mono, int frames)>;

// The audio graph of one output: the UI thread submits voices and reads the clock, the audio
// thread renders. The two meet only in a lock-free queue, an atomic frame count and the sample
// rate, which the audio thread may publish once, after the context was made (the device is
// chosen there), so the audio thread never waits for the UI thread and never allocates.
class RenderContext {
public:
    static constexpr std::size_t kQueueCapacity = 64;

    // The rate to come from the audio thread through setSampleRate(); until then the clock
    // stands at 0 and voices wait in the queue.
    RenderContext() = default;
    explicit RenderContext(int sampleRate);

    // Any thread: frames per second, 0 while not known yet.
    int sampleRate() const { return m_sampleRate.load(std::memory_order_acquire); }
    // Audio thread, before the first render: the rate never changes once known, since voices
    // already scheduled hang off the clock it gives. Later calls are ignored.
    void setSampleRate(int sampleRate);
    // Before rendering starts.
    void setTap(RenderTap tap) { m_tap = std::move(tap); }

    // UI thread. False when the hand-over queue is full (the audio thread has not drained it,
    // e.g. while the output is suspended); the voice is then dropped.
    bool submit(const Voice &voice);
    // Any thread: seconds of audio rendered so far, the clock voices are scheduled against.
    double currentTime() const;
    qint64 renderedFrames() const { return m_renderedFrames.load(std::memory_order_acquire); }

    // Audio thread, once the rate is known: takes the submitted voices and renders the next
    // frames, mono.
    // A voice whose start has already passed when it is taken in is moved, whole, to the next
    // frame: it sounds a few milliseconds late rather than cut.
    void render(float *out, int frames);
    // Audio thread (or the only thread, offline): voices still playing or waiting to play.
    int activeVoices() const { return m_mixer.activeCount(); }

private:
    void takeSubmitted(qint64 frame);

    SpscQueue<Voice, kQueueCapacity> m_submitted;
    VoiceMixer m_mixer{1};
    std::atomic<int> m_sampleRate{0};
    std::atomic<qint64> m_renderedFrames{0};
    RenderTap m_tap;
};

} // namespace zentrova
