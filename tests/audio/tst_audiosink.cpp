// The output side that does not need a device: sample formats, the stream the sink pulls,
// and a machine without audio output.
#include "audio/callannouncer.h"
#include "audio/chime.h"
#include "audio/pcmformat.h"
#include "audio/rendercontext.h"
#include "audio/renderdevice.h"
#include "audio/sinkaudiooutput.h"
#include "common/manualscheduler.h"

#include <QMediaDevices>
#include <QTest>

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
    void noDeviceMeansNoContext();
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

void AudioSinkTest::noDeviceMeansNoContext() {
    QVERIFY(!SinkAudioOutput::chooseFormat(QAudioDevice()).isValid());
    const bool haveDevice = !QMediaDevices::defaultAudioOutput().isNull();
    std::unique_ptr<AudioOutput> output = SinkAudioOutput::create();
    QCOMPARE(output != nullptr, haveDevice);
    if (output) {
        // A machine with a device: the context opens with its clock at the start.
        QVERIFY(output->currentTime() >= 0);
        output->resume();
    }
}

// The announcer over the real output: on a machine without a device (a build machine, a panel
// whose sound server is not up yet) chimes are skipped without harm and the device is looked
// for again at a later chime; with one, the output opened first is kept.
void AudioSinkTest::announcerTriesTheRealOutputAgainLater() {
    ManualScheduler scheduler;
    QList<int> opened;
    int outputs = 0;
    CallAnnouncer announcer(
        scheduler,
        [&] {
            opened << int(scheduler.nowMs());
            std::unique_ptr<AudioOutput> output = SinkAudioOutput::create();
            outputs += output ? 1 : 0;
            return output;
        },
        nullptr);
    for (int at : {0, 1000, 5000, 6000, 10000}) {
        scheduler.advance(at - scheduler.nowMs());
        announcer.playChime();
    }
    if (outputs == 0)
        QCOMPARE(opened, (QList<int>{0, 5000, 10000}));
    else // kept while it works; reopened no more often than every 5 s when it closes
        QVERIFY(opened == QList<int>{0} || opened == (QList<int>{0, 5000, 10000}));
}

QTEST_GUILESS_MAIN(AudioSinkTest)
#include "tst_audiosink.moc"
