#include "rendercontext.h"

#include <algorithm>

namespace zentrova {

RenderContext::RenderContext(int sampleRate) {
    setSampleRate(sampleRate);
}

void RenderContext::setSampleRate(int sampleRate) {
    if (sampleRate <= 0 || m_sampleRate.load(std::memory_order_relaxed) > 0)
        return;
    m_mixer.setSampleRate(sampleRate);
    m_sampleRate.store(sampleRate, std::memory_order_release);
}

bool RenderContext::submit(const Voice &voice) {
    return m_submitted.push(voice);
}

double RenderContext::currentTime() const {
    const int rate = sampleRate();
    return rate > 0 ? double(renderedFrames()) / rate : 0.0;
}

void RenderContext::takeSubmitted(qint64 frame) {
    const double now = double(frame) / sampleRate();
    while (const Voice *next = m_submitted.front()) {
        Voice voice = *next;
        if (voice.startTime() < now)
            voice.shift(now - voice.startTime());
        // A full pool leaves the voice queued until a slot frees up.
        if (!m_mixer.add(voice))
            return;
        m_submitted.pop();
    }
}

void RenderContext::render(float *out, int frames) {
    if (frames <= 0)
        return;
    if (sampleRate() <= 0) {
        std::fill(out, out + frames, 0.0f);
        return;
    }
    const qint64 first = m_renderedFrames.load(std::memory_order_relaxed);
    takeSubmitted(first);
    m_mixer.render(out, first, frames);
    m_renderedFrames.store(first + frames, std::memory_order_release);
    if (m_tap)
        m_tap(out, frames);
}

} // namespace zentrova
