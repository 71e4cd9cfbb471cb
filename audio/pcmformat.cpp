#include "pcmformat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zentrova::pcm {

int bytesPerFrame(const QAudioFormat &format) {
    if (format.channelCount() <= 0 || format.sampleRate() <= 0)
        return 0;
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
    case QAudioFormat::Int16:
    case QAudioFormat::Int32:
    case QAudioFormat::Float:
        return format.bytesPerFrame();
    default:
        return 0;
    }
}

namespace {

template <typename Sample>
void writeAs(const float *mono, int frames, int channels, char *out, Sample (*convert)(float)) {
    for (int n = 0; n < frames; ++n) {
        const Sample sample = convert(std::clamp(mono[n], -1.0f, 1.0f));
        for (int c = 0; c < channels; ++c) {
            std::memcpy(out, &sample, sizeof sample);
            out += sizeof sample;
        }
    }
}

} // namespace

void writeFrames(const float *mono, int frames, const QAudioFormat &format, char *out) {
    const int channels = format.channelCount();
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        writeAs<quint8>(mono, frames, channels, out,
                        [](float x) { return quint8(std::lround(x * 127.0f) + 128); });
        break;
    case QAudioFormat::Int16:
        writeAs<qint16>(mono, frames, channels, out,
                        [](float x) { return qint16(std::lround(x * 32767.0f)); });
        break;
    case QAudioFormat::Int32:
        writeAs<qint32>(mono, frames, channels, out,
                        [](float x) { return qint32(std::llround(double(x) * 2147483647.0)); });
        break;
    case QAudioFormat::Float:
        writeAs<float>(mono, frames, channels, out, [](float x) { return x; });
        break;
    default:
        break;
    }
}

} // namespace zentrova::pcm
