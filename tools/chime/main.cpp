// Writes the call chime, once or at each given offset, as a mono 48 kHz 16-bit WAV rendered by
// the same code the panel plays it with.
#include "audio/chime.h"
#include "audio/rendercontext.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace zentrova;

namespace {

constexpr int kSampleRate = 48000;
constexpr int kBlockFrames = 480; // voices are taken in at block starts, as on the audio thread

void appendLe(QByteArray &out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

QByteArray wavFile(const std::vector<float> &samples) {
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF");
    appendLe(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    appendLe(out, 16, 4);              // fmt chunk size
    appendLe(out, 1, 2);               // PCM
    appendLe(out, 1, 2);               // mono
    appendLe(out, kSampleRate, 4);     // frames per second
    appendLe(out, kSampleRate * 2, 4); // bytes per second
    appendLe(out, 2, 2);               // bytes per frame
    appendLe(out, 16, 2);              // bits per sample
    out.append("data");
    appendLe(out, dataBytes, 4);
    for (float x : samples) {
        const auto sample = qint16(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
        appendLe(out, quint16(sample), 2);
    }
    return out;
}

int usage() {
    std::fputs("usage: zentrova-chime OUT.wav [OFFSET_MS ...]\n"
               "Writes one chime, or one at each offset in milliseconds, as a mono 48 kHz WAV.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        return usage();
    std::vector<double> offsets;
    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const double ms = QString::fromLocal8Bit(argv[i]).toDouble(&ok);
        if (!ok || ms < 0 || ms > 3600000)
            return usage();
        offsets.push_back(ms / 1000.0);
    }
    if (offsets.empty())
        offsets.push_back(0);
    std::sort(offsets.begin(), offsets.end());

    const double length = offsets.back() + chime::kLength;
    const auto frames = std::size_t(std::ceil(length * kSampleRate - 1e-9));
    std::vector<float> samples(frames);

    RenderContext context(kSampleRate);
    std::size_t next = 0;
    for (std::size_t done = 0; done < frames;) {
        const int count = int(std::min<std::size_t>(kBlockFrames, frames - done));
        const double blockEnd = double(done + count) / kSampleRate;
        // Hand over every chime that starts in this block; a full queue waits for the next.
        while (next < offsets.size() && offsets[next] < blockEnd &&
               context.submit(chime::voiceAt(offsets[next])))
            ++next;
        context.render(samples.data() + done, count);
        done += std::size_t(count);
    }

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "zentrova-chime: cannot write %s\n", argv[1]);
        return 1;
    }
    const QByteArray wav = wavFile(samples);
    if (file.write(wav) != wav.size()) {
        std::fprintf(stderr, "zentrova-chime: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
