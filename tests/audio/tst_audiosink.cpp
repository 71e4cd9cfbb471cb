// The output side that does not need a device: sample formats, the stream the sink pulls, the
// choice of device on the audio thread, and a machine without audio output.
#include "audio/callannouncer.h"
#include "audio/chime.h"
#include "audio/pcmformat.h"
#include "audio/rendercontext.h"
#include "audio/renderdevice.h"
#include "audio/sinkaudiooutput.h"
#include "testing/audiothreadwait.h"
#include "testing/manualscheduler.h"

#include <QMediaDevices>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

using namespace zentrova;

namespace {

QAudioFormat formatOf(QAudioFormat::SampleFormat sampleFormat, int channels, int rate = 48000) {
    QAudioFormat format;
    format.setSampleFormat(sampleFormat);
    format.setChannelCount(channels);
    format.setSampleRate(rate);
    return format;
}

// Sample `index` of the interleaved buffer as a value in [-1, 1].
double sampleAt(const QByteArray &bytes, const QAudioFormat &format, int index) {
    const char *at = bytes.constData() + index * format.bytesPerSample();
    switch (format.sampleFormat()) {
    case QAudioFormat::UInt8:
        return (double(quint8(*at)) - 128) / 127;
    case QAudioFormat::Int16: {
        qint16 v;
        std::memcpy(&v, at, sizeof v);
        return v / 32767.0;
    }
    case QAudioFormat::Int32: {
        qint32 v;
        std::memcpy(&v, at, sizeof v);
        return v / 2147483647.0;
    }
    case QAudioFormat::Float: {
        float v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    default:
        return NAN;
    }
}

} // namespace

class AudioSinkTest : public QObject {
    Q_OBJECT

private slots:
    void writesEveryFormat_data();
    void writesEveryFormat();
    void unknownFormatIsRefused();
    void streamRendersTheChime_data();
    void streamRendersTheChime();
    void chimeScheduledBeforeTheRateIsKnown();
    void outputChoosesItsDeviceOnTheAudioThread();
    void outputGoneBeforeItStartedOpensNothing();
    void noDeviceMeansAClosedOutput();
    void announcerTriesTheRealOutputAgainLater();
};

void AudioSinkTest::writesEveryFormat_data() {
    QTest::addColumn<int>("sampleFormat");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("float mono") << int(QAudioFormat::Float) << 1 << 1e-7;
    QTest::newRow("float stereo") << int(QAudioFormat::Float) << 2 << 1e-7;
    QTest::newRow("int16 mono") << int(QAudioFormat::Int16) << 1 << 1.0 / 32767;
    QTest::newRow("int16 stereo") << int(QAudioFormat::Int16) << 2 << 1.0 / 32767;
    QTest::newRow("int32 six channels") << int(QAudioFormat::Int32) << 6 << 1e-7;
    QTest::newRow("uint8 mono") << int(QAudioFormat::UInt8) << 1 << 1.0 / 127;
}

void AudioSinkTest::writesEveryFormat() {
    QFETCH(int, sampleFormat);
    QFETCH(int, channels);
    QFETCH(double, tolerance);
    const QAudioFormat format = formatOf(QAudioFormat::SampleFormat(sampleFormat), channels);
    const std::vector<float> mono{0.0f, 0.3f, -0.3f, 1.0f, -1.0f, 1.7f, -2.5f};
    const std::vector<double> expected{0.0, 0.3, -0.3, 1.0, -1.0, 1.0, -1.0}; // clipped
    QCOMPARE(pcm::bytesPerFrame(format), channels * format.bytesPerSample());
    QByteArray bytes(int(mono.size()) * pcm::bytesPerFrame(format), '\x55');
    pcm::writeFrames(mono.data(), int(mono.size()), format, bytes.data());
    for (int n = 0; n < int(mono.size()); ++n) {
        for (int c = 0; c < channels; ++c) {
            const double got = sampleAt(bytes, format, n * channels + c);
            QVERIFY2(std::abs(got - expected[std::size_t(n)]) <= tolerance,
                     qPrintable(QStringLiteral("frame %1 channel %2: %3").arg(n).arg(c).arg(got)));
        }
    }
}

void AudioSinkTest::unknownFormatIsRefused() {
    QCOMPARE(pcm::bytesPerFrame(formatOf(QAudioFormat::Unknown, 2)), 0);
    QCOMPARE(pcm::bytesPerFrame(formatOf(QAudioFormat::Float, 0)), 0);
    QCOMPARE(pcm::bytesPerFrame(formatOf(QAudioFormat::Float, 2, 0)), 0);
}

void AudioSinkTest::streamRendersTheChime_data() {
    QTest::addColumn<int>("sampleFormat");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("readBytes");
    QTest::newRow("float stereo, odd reads") << int(QAudioFormat::Float) << 2 << 1001;
    QTest::newRow("int16 mono, large reads") << int(QAudioFormat::Int16) << 1 << 65536;
}

void AudioSinkTest::streamRendersTheChime() {
    QFETCH(int, sampleFormat);
    QFETCH(int, channels);
    QFETCH(int, readBytes);
    const QAudioFormat format = formatOf(QAudioFormat::SampleFormat(sampleFormat), channels);
    RenderContext context(format.sampleRate());
    RenderDevice stream(context, format);
    QVERIFY(stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QVERIFY(stream.bytesAvailable() > 0);
    QVERIFY(context.submit(chime::voiceAt(0.0)));

    // The sink reads whatever it likes; only whole frames come back, and the stream never ends.
    const int frameBytes = pcm::bytesPerFrame(format);
    const int frames = int(0.4 * format.sampleRate());
    QByteArray bytes;
    while (bytes.size() < frames * frameBytes) {
        const QByteArray chunk = stream.read(readBytes);
        QCOMPARE(chunk.size() % frameBytes, 0);
        QVERIFY(!chunk.isEmpty());
        bytes += chunk;
    }
    QCOMPARE(context.renderedFrames() * frameBytes, qint64(bytes.size()));
    QCOMPARE(context.activeVoices(), 0);

    // Every channel carries the same samples the renderer makes offline.
    RenderContext reference(format.sampleRate());
    reference.submit(chime::voiceAt(0.0));
    std::vector<float> expected(static_cast<std::size_t>(frames));
    reference.render(expected.data(), frames);
    const double tolerance = format.sampleFormat() == QAudioFormat::Int16 ? 1.0 / 32767 : 1e-7;
    for (int n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c) {
            const double got = sampleAt(bytes, format, n * channels + c);
            QVERIFY2(std::abs(got - expected[std::size_t(n)]) <= tolerance,
                     qPrintable(QStringLiteral("frame %1 channel %2").arg(n).arg(c)));
        }
    }
}

void AudioSinkTest::chimeScheduledBeforeTheRateIsKnown() {
    // The UI thread schedules against a clock that stands at 0 until the audio thread knows
    // the device's rate; the chime then sounds from the start of its schedule.
    RenderContext context;
    QCOMPARE(context.sampleRate(), 0);
    QCOMPARE(context.currentTime(), 0.0);
    QVERIFY(context.submit(chime::voiceAt(context.currentTime())));
    context.setSampleRate(44100);
    context.setSampleRate(48000); // the clock's rate never changes once known
    QCOMPARE(context.sampleRate(), 44100);
    const int frames = int(0.4 * 44100);
    std::vector<float> got(static_cast<std::size_t>(frames));
    context.render(got.data(), frames);
    QCOMPARE(context.currentTime(), double(frames) / 44100);

    RenderContext reference(44100);
    reference.submit(chime::voiceAt(0.0));
    std::vector<float> expected(static_cast<std::size_t>(frames));
    reference.render(expected.data(), frames);
    QVERIFY(got == expected);
    QVERIFY(*std::max_element(got.begin(), got.end()) > 0.29f);
}

void AudioSinkTest::outputChoosesItsDeviceOnTheAudioThread() {
    // A sound server that hangs while asked for its devices holds only the audio thread.
    QSemaphore serverAnswers;
    std::atomic<bool> choseOnUiThread{false};
    QThread *const uiThread = QThread::currentThread();
    std::unique_ptr<AudioOutput> output =
        SinkAudioOutput::create({}, [&serverAnswers, &choseOnUiThread, uiThread] {
            choseOnUiThread = QThread::currentThread() == uiThread;
            // Bounded, so a choice made on the UI thread fails the test rather than hangs it.
            serverAnswers.tryAcquire(1, 10000);
            return SinkChoice{}; // and then it has no device
        });
    QCOMPARE(output->state(), AudioOutput::State::Suspended);
    QCOMPARE(output->currentTime(), 0.0);
    output->schedule(chime::voiceAt(output->currentTime()));
    output->resume();
    serverAnswers.release();
    QVERIFY(test::waitForAudioThread());
    QVERIFY(!choseOnUiThread);
    QCOMPARE(output->state(), AudioOutput::State::Closed);
    QCOMPARE(output->currentTime(), 0.0);
}

void AudioSinkTest::outputGoneBeforeItStartedOpensNothing() {
    // The audio thread is held by an earlier output's start; the next output is replaced
    // before the thread gets to it.
    QSemaphore serverAnswers;
    std::unique_ptr<AudioOutput> held = SinkAudioOutput::create({}, [&serverAnswers] {
        serverAnswers.acquire();
        return SinkChoice{};
    });
    int choices = 0;
    std::unique_ptr<AudioOutput> gone = SinkAudioOutput::create({}, [&choices] {
        ++choices;
        return SinkChoice{};
    });
    gone.reset(); // returns while the thread is held
    serverAnswers.release();
    QVERIFY(test::waitForAudioThread());
    QCOMPARE(choices, 0);
    QCOMPARE(held->state(), AudioOutput::State::Closed);
}

void AudioSinkTest::noDeviceMeansAClosedOutput() {
    QVERIFY(!SinkAudioOutput::chooseFormat(QAudioDevice()).isValid());
    std::unique_ptr<AudioOutput> output = SinkAudioOutput::create();
    QVERIFY(test::waitForAudioThread());
    const bool haveDevice = !QMediaDevices::defaultAudioOutput().isNull();
    QCOMPARE(output->state() == AudioOutput::State::Closed, !haveDevice);
    QVERIFY(output->currentTime() >= 0);
}

// The announcer over the real output: on a machine without a device (a build machine, a panel
// whose sound server is not up yet) chimes are skipped without harm and the device is looked
// for again at a later chime; with one, the output opened first is kept.
void AudioSinkTest::announcerTriesTheRealOutputAgainLater() {
    ManualScheduler scheduler;
    QList<int> opened;
    CallAnnouncer announcer(
        scheduler,
        [&] {
            opened << int(scheduler.nowMs());
            return SinkAudioOutput::create();
        },
        nullptr);
    for (int at : {0, 1000, 5000, 6000, 10000}) {
        scheduler.advance(at - scheduler.nowMs());
        announcer.playChime();
        QVERIFY(test::waitForAudioThread()); // the output has chosen its device
    }
    if (QMediaDevices::defaultAudioOutput().isNull())
        QCOMPARE(opened, (QList<int>{0, 5000, 10000}));
    else // kept while it works; reopened no more often than every 5 s when it closes
        QVERIFY(opened == QList<int>{0} || opened == (QList<int>{0, 5000, 10000}));
}

QTEST_GUILESS_MAIN(AudioSinkTest)
#include "tst_audiosink.moc"
