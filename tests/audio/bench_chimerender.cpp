// How much of the audio thread's time rendering takes: renders a minute of audio in 10 ms
// blocks with three chimes always sounding and prints the cost per block and the real-time
// factor. A program to run by hand, not a test.
#include "audio/chime.h"
#include "audio/rendercontext.h"

#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace zentrova;

int main() {
    constexpr int kRate = 48000;
    constexpr int kBlock = 480;
    constexpr int kSeconds = 60;
    RenderContext context(kRate);
    std::vector<float> block(kBlock);
    float sink = 0;
    QElapsedTimer timer;
    timer.start();
    const int blocks = kSeconds * kRate / kBlock;
    for (int i = 0; i < blocks; ++i) {
        // A new chime every 110 ms: three overlap most of the time.
        if (i % 11 == 0)
            context.submit(chime::voiceAt(context.currentTime()));
        context.render(block.data(), kBlock);
        sink += block[std::size_t(i % kBlock)];
    }
    const double elapsedMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("rendered %d s of audio in %.1f ms: %.2f us per 10 ms block, %.0fx real time "
                "(checksum %g)\n",
                kSeconds, elapsedMs, elapsedMs * 1000 / blocks, kSeconds * 1000 / elapsedMs,
                double(sink));
    return 0;
}
