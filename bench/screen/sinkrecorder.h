#pragma once

#include <QProcess>
#include <QString>

#include <optional>
#include <vector>

namespace zentrova::bench {

// Records what a sound server's sink plays (its monitor, through pw-record) and notes when
// sound starts: the first audible sample after at least kSilenceMs of silence, in
// CLOCK_MONOTONIC nanoseconds. Samples are dated back from when their block arrived, so a time
// is late by at most the recording's block (10 ms).
class SinkRecorder {
public:
    static constexpr int kRate = 16000;
    static constexpr int kSilenceMs = 200;
    static constexpr int kThreshold = 300; // of 32767: well above the null sink's dither

    explicit SinkRecorder(const QString &sink);
    ~SinkRecorder();
    bool start();
    // The first onset at or after notBeforeNs, waiting for it up to timeoutMs.
    std::optional<qint64> onsetAfter(qint64 notBeforeNs, int timeoutMs);

private:
    void read();

    QString m_sink;
    QProcess m_process;
    QByteArray m_pending; // an odd byte left from the last block
    std::vector<qint64> m_onsets;
    qint64 m_lastAudibleNs = 0;
};

} // namespace zentrova::bench
