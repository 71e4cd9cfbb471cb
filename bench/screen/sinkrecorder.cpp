/*
 * Runs pw-record as a child and turns its raw 16-bit mono stream into a list of times at which
 * sound began. After start(), read() handles each block as it arrives, and onsetAfter() waits
 * until the list holds a late enough entry.
 */
#include "bench/screen/sinkrecorder.h"

#include "bench/screen/panelprocess.h"
#include "testing/eventloop.h"

#include <QtEndian>

#include <cstdlib>

namespace zentrova::bench {

SinkRecorder::SinkRecorder(const QString &sink)
    : m_sink(sink) {}

SinkRecorder::~SinkRecorder() {
    m_process.terminate();
    m_process.waitForFinished(2000);
}

bool SinkRecorder::start() {
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("pw-record"),
                    {QStringLiteral("--target"), m_sink, QStringLiteral("-P"),
                     QStringLiteral("{ stream.capture.sink=true }"), QStringLiteral("--latency"),
                     QStringLiteral("10ms"), QStringLiteral("--rate"), QString::number(kRate),
                     QStringLiteral("--channels"), QStringLiteral("1"), QStringLiteral("--format"),
                     QStringLiteral("s16"), QStringLiteral("-")});
    return m_process.waitForStarted(5000);
}

void SinkRecorder::read() {
    const qint64 arrived = monotonicNs();
    // A read may end in the middle of a sample; the odd byte is kept and put before the next
    // block.
    const QByteArray block = m_pending + m_process.readAllStandardOutput();
    const qsizetype samples = block.size() / 2;
    m_pending = block.mid(samples * 2);
    for (qsizetype i = 0; i < samples; ++i) {
        const int value = qFromLittleEndian<qint16>(block.constData() + 2 * i);
        if (std::abs(value) < kThreshold)
            continue;
        // The last sample counts as arriving now. In a block of 160 the first is 159 periods
        // older, 9937500 ns at 16000 Hz.
        const qint64 at = arrived - (samples - 1 - i) * 1000000000LL / kRate;
        // Zero means nothing has been heard yet, so the first audible sample is an onset. Short
        // dips within a sound, such as zero crossings, do not start a new one.
        if (m_lastAudibleNs == 0 || at - m_lastAudibleNs >= qint64(kSilenceMs) * 1000000)
            m_onsets.push_back(at);
        m_lastAudibleNs = at;
    }
}

std::optional<qint64> SinkRecorder::onsetAfter(qint64 notBeforeNs, int timeoutMs) {
    std::optional<qint64> found;
    waitFor(
        [&] {
            // Onsets are not consumed: asking again with the same time gives the same one.
            for (qint64 onset : m_onsets) {
                if (onset >= notBeforeNs) {
                    found = onset;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

} // namespace zentrova::bench
