#pragma once

#include "voice.h"

#include <QtGlobal>

#include <array>

namespace zentrova {

// The rendering side of the audio graph: a fixed pool of voices summed sample by sample.
// Pure and allocation-free; frame n sounds at time n / sampleRate. Overlapping voices add.
class VoiceMixer {
public:
    static constexpr int kCapacity = 64;

    explicit VoiceMixer(int sampleRate);

    // False when every slot is taken.
    bool add(const Voice &voice);
    // Writes the mono mix of frames [firstFrame, firstFrame + count) to out, then releases the
    // voices that have nothing left to play.
    void render(float *out, qint64 firstFrame, int count);
    int activeCount() const { return m_active; }
    int sampleRate() const { return m_sampleRate; }
    // Before the first render.
    void setSampleRate(int sampleRate);

private:
    void renderVoice(const Voice &voice, float *out, qint64 firstFrame, int count) const;

    int m_sampleRate;
    int m_active = 0;
    std::array<Voice, kCapacity> m_voices{};
    std::array<bool, kCapacity> m_used{};
};

} // namespace zentrova
