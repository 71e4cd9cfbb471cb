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
// thread renders. The two meet only in a lock-free queue and an atomic frame count, so the
// audio thread never waits for the UI thread and never allocates.
class RenderContext {
public:
    static constexpr std::size_t kQueueCapacity = 64;

    explicit RenderContext(int sampleRate);

    int sampleRate() const { return m_mixer.sampleRate(); }
    // Before rendering starts.
    void setTap(RenderTap tap) { m_tap = std::move(tap); }

    // UI thread. False when the hand-over queue is full (the audio thread has not drained it,
    // e.g. while the output is suspended); the voice is then dropped.
    bool submit(const Voice &voice);
    // Any thread: seconds of audio rendered so far, the clock voices are scheduled against.
    double currentTime() const;
    qint64 renderedFrames() const { return m_renderedFrames.load(std::memory_order_acquire); }

    // Audio thread: takes the submitted voices and renders the next frames, mono.
    // A voice whose start has already passed when it is taken in is moved, whole, to the next
    // frame: it sounds a few milliseconds late rather than cut.
    void render(float *out, int frames);
    // Audio thread (or the only thread, offline): voices still playing or waiting to play.
    int activeVoices() const { return m_mixer.activeCount(); }

private:
    void takeSubmitted(qint64 frame);

    SpscQueue<Voice, kQueueCapacity> m_submitted;
    VoiceMixer m_mixer;
    std::atomic<qint64> m_renderedFrames{0};
    RenderTap m_tap;
};

} // namespace zentrova
