// Offline rendering of the chime through the same context the audio thread drives: envelope,
// pitch, silence, peak, overlap, clicks and the release of finished voices.
#include "audio/chime.h"
#include "audio/rendercontext.h"
#include "audio/spscqueue.h"
#include "chimemodel.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

using namespace zentrova;
namespace model = zentrova::test::chimemodel;

namespace {

constexpr int kRate = model::kRate;
// Gain change of a 10 ms ramp to 0.3 over one sample: "within one sample" on the envelope.
constexpr double kOneSampleOfRamp = 0.3 / (0.01 * kRate);

// Renders in blocks as the sink would, taking the voices in before the first block.
std::vector<float> renderChimes(const std::vector<double> &starts, std::size_t frames,
                                int block = 441) {
    RenderContext context(kRate);
    for (double start : starts)
        context.submit(chime::voiceAt(start));
    std::vector<float> out(frames);
    for (std::size_t done = 0; done < frames;) {
        const int count = int(std::min<std::size_t>(std::size_t(block), frames - done));
        context.render(out.data() + done, count);
        done += std::size_t(count);
    }
    return out;
}

double timeOf(std::size_t frame) {
    return double(frame) / kRate;
}

// Frequency from the upward zero crossings of frames [from, to), each placed by linear
// interpolation between the two samples around it.
double measuredFrequency(const std::vector<float> &x, std::size_t from, std::size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t n = from; n + 1 < to; ++n) {
        if (x[n] < 0 && x[n + 1] >= 0) {
            const double at = double(n) + double(x[n]) / double(x[n] - x[n + 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) / ((last - first) / kRate);
}

double largestStep(const std::vector<float> &x) {
    double step = 0;
    for (std::size_t n = 1; n < x.size(); ++n)
        step = std::max(step, std::abs(double(x[n]) - double(x[n - 1])));
    return step;
}

} // namespace

class ChimeRenderTest : public QObject {
    Q_OBJECT

private slots:
    void envelopeAtEachEvent_data();
    void envelopeAtEachEvent();
    void renderMatchesTheModel_data();
    void renderMatchesTheModel();
    void toneFrequency_data();
    void toneFrequency();
    void silentBeforeAndAfter();
    void peakIsPlateauGain();
    void overlappingChimesAdd();
    void noClicks_data();
    void noClicks();
    void finishedVoicesAreReleased();
    void lateVoiceSoundsWhole();
    void fullHandOverQueueRefuses();
    void handOverKeepsOrderAcrossThreads();
};

void ChimeRenderTest::envelopeAtEachEvent_data() {
    QTest::addColumn<double>("offsetMs");
    QTest::addColumn<double>("gain");
    QTest::newRow("0 ms: set to 0") << 0.0 << 0.0;
    QTest::newRow("5 ms: half way up") << 5.0 << 0.15;
    QTest::newRow("10 ms: ramp reaches 0.3") << 10.0 << 0.3;
    QTest::newRow("80 ms: first plateau") << 80.0 << 0.3;
    QTest::newRow("150 ms: set to 0.3") << 150.0 << 0.3;
    QTest::newRow("155 ms: half way down") << 155.0 << 0.15;
    QTest::newRow("160 ms: seam at 0") << 160.0 << 0.0;
    QTest::newRow("165 ms: half way up") << 165.0 << 0.15;
    QTest::newRow("170 ms: ramp reaches 0.3") << 170.0 << 0.3;
    QTest::newRow("240 ms: second plateau") << 240.0 << 0.3;
    QTest::newRow("310 ms: set to 0.3") << 310.0 << 0.3;
    QTest::newRow("315 ms: half way down") << 315.0 << 0.15;
    QTest::newRow("320 ms: ramp ends at 0") << 320.0 << 0.0;
    QTest::newRow("500 ms: stays at 0") << 500.0 << 0.0;
}

void ChimeRenderTest::envelopeAtEachEvent() {
    QFETCH(double, offsetMs);
    QFETCH(double, gain);
    // A start between two frames: events must still land within a sample of their times.
    const double t0 = 0.0503217;
    const Voice voice = chime::voiceAt(t0);
    const double at = t0 + offsetMs / 1000;
    QVERIFY2(std::abs(voice.gainAt(at) - gain) <= 1e-9,
             qPrintable(QStringLiteral("gain %1 at %2 ms").arg(voice.gainAt(at)).arg(offsetMs)));

    // The two rendered frames around the event, each less than a sample from it, carry that
    // envelope.
    const std::vector<float> out = renderChimes({t0}, std::size_t(0.7 * kRate));
    const auto before = std::size_t(std::floor(at * kRate));
    for (std::size_t n = before; n <= before + 1; ++n) {
        const double t = timeOf(n) - t0;
        const double phase = t < 0.16 ? 2 * std::numbers::pi * 392.0 * t
                                      : 2 * std::numbers::pi * 523.25 * (t - 0.16);
        const double expected = gain * std::sin(phase);
        QVERIFY2(std::abs(out[n] - expected) <= kOneSampleOfRamp + 1e-5,
                 qPrintable(
                     QStringLiteral("frame %1: %2, expected %3").arg(n).arg(out[n]).arg(expected)));
    }
}

void ChimeRenderTest::renderMatchesTheModel_data() {
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("block");
    QTest::newRow("on a frame, blocks of 480") << 0.05 << 480;
    QTest::newRow("between frames, blocks of 441") << 0.0123456 << 441;
    QTest::newRow("late in a long run, blocks of 1024") << 7.25 << 1024;
}

void ChimeRenderTest::renderMatchesTheModel() {
    QFETCH(double, start);
    QFETCH(int, block);
    const std::size_t frames = std::size_t((start + 0.5) * kRate);
    const std::vector<float> out = renderChimes({start}, frames, block);
    const std::vector<double> expected = model::render({start}, frames);
    double worst = 0;
    std::size_t worstFrame = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double error = std::abs(out[n] - expected[n]);
        if (error > worst) {
            worst = error;
            worstFrame = n;
        }
    }
    QVERIFY2(worst <= 1e-5,
             qPrintable(QStringLiteral("frame %1 off by %2").arg(worstFrame).arg(worst)));
}

void ChimeRenderTest::toneFrequency_data() {
    QTest::addColumn<double>("fromMs");
    QTest::addColumn<double>("toMs");
    QTest::addColumn<double>("frequency");
    QTest::newRow("first tone, G4") << 10.0 << 150.0 << 392.0;
    QTest::newRow("second tone, C5") << 170.0 << 310.0 << 523.25;
}

void ChimeRenderTest::toneFrequency() {
    QFETCH(double, fromMs);
    QFETCH(double, toMs);
    QFETCH(double, frequency);
    const std::vector<float> out = renderChimes({0.0}, std::size_t(0.4 * kRate));
    const double measured = measuredFrequency(out, std::size_t(fromMs * kRate / 1000),
                                              std::size_t(toMs * kRate / 1000));
    QVERIFY2(std::abs(measured - frequency) <= 0.5,
             qPrintable(QStringLiteral("measured %1 Hz").arg(measured, 0, 'f', 3)));
}

void ChimeRenderTest::silentBeforeAndAfter() {
    const double start = 0.1;
    const std::vector<float> out = renderChimes({start}, std::size_t(0.8 * kRate));
    std::size_t firstSound = out.size(), lastSound = 0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        if (out[n] != 0.0f) {
            firstSound = std::min(firstSound, n);
            lastSound = n;
        }
    }
    QVERIFY(firstSound < out.size());
    // Nothing before the start, nothing from 320 ms on: the sound spans the chime to a sample.
    QVERIFY(timeOf(firstSound) >= start);
    QVERIFY(timeOf(firstSound) - start <= 1.0 / kRate);
    QVERIFY(timeOf(lastSound) < start + 0.32);
    QVERIFY(start + 0.32 - timeOf(lastSound) <= 2.0 / kRate);
}

void ChimeRenderTest::peakIsPlateauGain() {
    const std::vector<float> out = renderChimes({0.0}, std::size_t(0.4 * kRate));
    double peak = 0;
    for (float x : out)
        peak = std::max(peak, double(std::abs(x)));
    QVERIFY2(peak <= 0.3 + 1e-6 && peak >= 0.3 - 1e-3, qPrintable(QString::number(peak)));
}

void ChimeRenderTest::overlappingChimesAdd() {
    const double first = 0.02, second = 0.12; // 100 ms apart: 220 ms of overlap
    const std::size_t frames = std::size_t(0.6 * kRate);
    const std::vector<float> both = renderChimes({first, second}, frames);
    const std::vector<float> a = renderChimes({first}, frames);
    const std::vector<float> b = renderChimes({second}, frames);
    std::size_t overlapFrames = 0;
    double peakA = 0, peakB = 0;
    for (std::size_t n = 0; n < frames; ++n) {
        QVERIFY2(std::abs(both[n] - (a[n] + b[n])) <= 1e-6, qPrintable(QString::number(n)));
        const double t = timeOf(n);
        if (t >= second && t < first + 0.32) {
            ++overlapFrames;
            peakA = std::max(peakA, double(std::abs(a[n])));
            peakB = std::max(peakB, double(std::abs(b[n])));
        }
    }
    QCOMPARE(overlapFrames, std::size_t(0.22 * kRate));
    // Both really sound during the overlap, so the sum above is a sum of two chimes.
    QVERIFY(peakA > 0.25 && peakB > 0.25);
}

void ChimeRenderTest::noClicks_data() {
    QTest::addColumn<QList<double>>("starts");
    QTest::addColumn<bool>("abruptGain");
    QTest::addColumn<bool>("clickFree");
    QTest::newRow("one chime") << QList<double>{0.01} << false << true;
    QTest::newRow("two chimes 100 ms apart") << QList<double>{0.01, 0.11} << false << true;
    QTest::newRow("second chime at the first's seam") << QList<double>{0.01, 0.17} << false << true;
    // The check can fail: the same tones with the gain switched on and off at once click.
    QTest::newRow("gain without ramps") << QList<double>{0.01} << true << false;
}

void ChimeRenderTest::noClicks() {
    QFETCH(QList<double>, starts);
    QFETCH(bool, abruptGain);
    QFETCH(bool, clickFree);
    RenderContext context(kRate);
    for (double start : starts) {
        Voice voice = chime::voiceAt(start);
        if (abruptGain) {
            voice = Voice{};
            voice.setValueAt(0.0, 0.0);
            voice.setValueAt(0.3, start);
            voice.setValueAt(0.0, start + 0.32);
            // Starts a quarter period in, at the sine's crest.
            voice.addTone(392.0, start - 1.0 / (4 * 392.0), start + 0.16);
            voice.addTone(523.25, start + 0.16, start + 0.32);
        }
        context.submit(voice);
    }
    std::vector<float> out(std::size_t(0.6 * kRate));
    context.render(out.data(), int(out.size()));
    // The steepest a ramped chime can move in one sample: the plateau sine's slope plus the
    // ramp's, for each chime sounding at once.
    const double perChime = 0.3 * 2 * std::numbers::pi * 523.25 / kRate + kOneSampleOfRamp;
    const double bound = perChime * double(starts.size()) + 1e-4;
    QCOMPARE(largestStep(out) <= bound, clickFree);
}

void ChimeRenderTest::finishedVoicesAreReleased() {
    RenderContext context(kRate);
    std::vector<float> block(480);
    // A month of calls in miniature: 2000 chimes, up to three sounding at once.
    int mostActive = 0;
    for (int call = 0; call < 2000; ++call) {
        QVERIFY(context.submit(chime::voiceAt(context.currentTime())));
        for (int i = 0; i < 15; ++i) { // 150 ms between calls
            context.render(block.data(), int(block.size()));
            mostActive = std::max(mostActive, context.activeVoices());
        }
    }
    QVERIFY(mostActive >= 2);
    QVERIFY(mostActive <= 3);
    while (context.currentTime() < 2000 * 0.15 + 0.33)
        context.render(block.data(), int(block.size()));
    QCOMPARE(context.activeVoices(), 0);
}

void ChimeRenderTest::lateVoiceSoundsWhole() {
    // The UI thread read the clock at 0, but the audio thread rendered 1000 frames before it
    // took the chime in: the chime sounds whole from frame 1000 instead of cut.
    RenderContext context(kRate);
    std::vector<float> out(std::size_t(0.5 * kRate));
    context.render(out.data(), 1000);
    context.submit(chime::voiceAt(0.0));
    context.render(out.data() + 1000, int(out.size()) - 1000);
    const std::vector<double> expected = model::render({1000.0 / kRate}, out.size());
    for (std::size_t n = 0; n < out.size(); ++n)
        QVERIFY2(std::abs(out[n] - expected[n]) <= 1e-5, qPrintable(QString::number(n)));
}

void ChimeRenderTest::fullHandOverQueueRefuses() {
    RenderContext context(kRate);
    for (std::size_t i = 0; i < RenderContext::kQueueCapacity; ++i)
        QVERIFY(context.submit(chime::voiceAt(0.01 * double(i))));
    QVERIFY(!context.submit(chime::voiceAt(1.0)));
    std::vector<float> block(64);
    context.render(block.data(), int(block.size()));
    QCOMPARE(context.activeVoices(), int(RenderContext::kQueueCapacity));
    QVERIFY(context.submit(chime::voiceAt(1.0)));
}

void ChimeRenderTest::handOverKeepsOrderAcrossThreads() {
    // A real producer thread against a consumer that drains while it pushes: every item
    // arrives once, in order, whatever the interleaving.
    struct Item {
        int sequence;
        double payload;
    };
    SpscQueue<Item, 16> queue;
    constexpr int kItems = 50000;
    std::thread producer([&queue] {
        for (int i = 0; i < kItems;) {
            if (queue.push(Item{i, i * 0.5}))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    int expected = 0;
    bool inOrder = true;
    while (expected < kItems) {
        if (const Item *item = queue.front()) {
            inOrder = inOrder && item->sequence == expected && item->payload == expected * 0.5;
            queue.pop();
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    QVERIFY(inOrder);
    QCOMPARE(expected, kItems);
    QVERIFY(queue.front() == nullptr);
}

QTEST_APPLESS_MAIN(ChimeRenderTest)
#include "tst_chimerender.moc"
