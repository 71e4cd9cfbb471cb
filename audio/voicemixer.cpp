/*
 * Mixes the active voices into one block of samples, working from absolute frame numbers. add
 * copies a voice into the first free slot; render clears the buffer, adds in the voices that
 * overlap the block and frees the slots of finished ones for later adds.
 */
#include "voicemixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zentrova {

VoiceMixer::VoiceMixer(int sampleRate)
    : m_sampleRate(std::max(1, sampleRate)) {}

void VoiceMixer::setSampleRate(int sampleRate) {
    m_sampleRate = std::max(1, sampleRate);
}

bool VoiceMixer::add(const Voice &voice) {
    for (int i = 0; i < kCapacity; ++i) {
        if (!m_used[i]) {
            m_voices[i] = voice;
            m_used[i] = true;
            ++m_active;
            return true;
        }
    }
    return false;
}

void VoiceMixer::renderVoice(const Voice &voice, float *out, qint64 firstFrame, int count) const {
    const double rate = m_sampleRate;
    for (int n = 0; n < count; ++n) {
        // Computed from the absolute frame each time, so no rounding error builds up across
        // blocks: at 48000 Hz, frame 24000 is 0.5 s.
        const double t = double(firstFrame + n) / rate;
        double sum = 0;
        bool sounding = false;
        for (int k = 0; k < voice.toneCount; ++k) {
            const Voice::Tone &tone = voice.tones[k];
            if (t >= tone.startTime && t < tone.stopTime) {
                sum += std::sin(2 * std::numbers::pi * tone.frequency * (t - tone.startTime));
                sounding = true;
            }
        }
        if (sounding)
            out[n] += float(sum * voice.gainAt(t));
    }
}

void VoiceMixer::render(float *out, qint64 firstFrame, int count) {
    if (count <= 0)
        return;
    std::fill(out, out + count, 0.0f);
    const double blockStart = double(firstFrame) / m_sampleRate;
    const double blockEnd = double(firstFrame + count) / m_sampleRate;
    // Stops early once the last active voice is released, as the remaining slots are then free.
    for (int i = 0; i < kCapacity && m_active > 0; ++i) {
        if (!m_used[i])
            continue;
        const Voice &voice = m_voices[i];
        if (voice.startTime() < blockEnd && voice.endTime() > blockStart)
            renderVoice(voice, out, firstFrame, count);
        // Equality counts as finished: a tone is silent at its stop time, and the next contiguous
        // block starts at blockEnd.
        if (voice.endTime() <= blockEnd) {
            m_used[i] = false;
            --m_active;
        }
    }
}

} // namespace zentrova
