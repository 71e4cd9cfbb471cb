#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QtGlobal>

// The panel's real session against the simulator over TLS on loopback, in real time: a steady
// stream of calls and status updates, broken up by every kind of loss of the line, while the
// resident set and heap are sampled once a second.
namespace zentrova::bench {

struct RealSoakOptions {
    int seconds = 600;
    qint64 callGapMs = 80;        // after a call is shown, before the next is sent
    int callsPerStatusUpdate = 4; // a status update for every this many calls
    qint64 disruptEveryMs = 6000; // traffic between two losses of the line
    int activityTimeoutS = 3;     // the server's, so a silent line is noticed within seconds
    QByteArray caPem, certPem, keyPem;
};

// Growth from the end of the warm-up to the end of the run beyond these is taken for a leak,
// not noise: a hundred bytes kept per call over a run's thousands of calls would exceed them.
inline constexpr qint64 rssGrowthLimitKb = 1024;
inline constexpr qint64 heapGrowthLimitBytes = 256 * 1024;

struct RealSoakReport {
    bool started = false; // the panel came up and joined its channel
    qint64 wallMs = 0;

    qint64 callsSent = 0, callsShown = 0, callsMissed = 0;
    qint64 sentences = 0, voices = 0;
    int interruptions = 0;
    qint64 statusUpdatesSent = 0, statusUpdatesMissed = 0;

    int reconnections = 0;
    QJsonObject reconnectionsByKind;
    int reconnectFailures = 0; // the line did not come back in time
    int refusalViolations = 0; // after a refusal the panel reconnected by itself or stayed online
    int restarts = 0;
    int socketsOpened = 0;
    int panelErrors = 0; // the error screen came up (an exception escaped a callback)

    int warmUpS = 0, samplesAfterWarmUp = 0;
    qint64 rssWarmKb = 0, rssEndKb = 0, rssMinKb = 0, rssMaxKb = 0;
    qint64 heapWarmBytes = 0, heapEndBytes = 0, heapMinBytes = 0, heapMaxBytes = 0;

    bool cardCleared = false;
    int channels = 0, handlers = 0, listeners = 0, pendingTimers = 0, sockets = 0;
    int serverSockets = 0;
    int pendingTimersAfterTeardown = 0, serverSocketsAfterTeardown = 0;

    bool memoryWithinNoise() const;
    bool clean() const;
    QJsonObject toJson() const;
};

RealSoakReport runRealSoak(const RealSoakOptions &options);

} // namespace zentrova::bench
