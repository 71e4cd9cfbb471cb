#pragma once

#include <QAudioFormat>

namespace zentrova::pcm {

// Bytes of one interleaved frame in the format, or 0 when it is not a format we can write.
int bytesPerFrame(const QAudioFormat &format);

// Writes `frames` mono samples to every channel of interleaved frames in the format, clipped to
// full scale. `out` holds frames * bytesPerFrame(format) bytes.
void writeFrames(const float *mono, int frames, const QAudioFormat &format, char *out);

} // namespace zentrova::pcm
