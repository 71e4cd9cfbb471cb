#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QtGlobal>

// The panel's real session against the simulator over TLS on loopback, in real time: a steady
// stream of calls and status updates, broken up in turn by every kind of loss of the line and by
// faults of the speech service and the sound server, while the resident set and heap are sampled
// once a second. The broadcast connection runs through a relay that can go dead.
namespace zentrova::bench {

struct RealSoakOptions {
    int seconds = 600;
    qint64 callGapMs = 80;        // after a call is shown, before the next is sent
    int callsPerStatusUpdate = 4; // a status update for every this many calls
    qint64 disruptEveryMs = 6000; // traffic between two losses of the line
    int activityTimeoutS = 3;     // the server's, so a silent line is noticed within seconds
    // The wait before a refused connection is tried again, shrunk from minutes so that the
    // panel's own retry is seen within the run (every wait, not only the first, is this long).
    qint64 refusalRetryMs = 3000;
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
    qint64 sentences = 0, sentencesSpoken = 0, voices = 0; // handed over; spoken to the end
    int interruptions = 0;
    qint64 statusUpdatesSent = 0, statusUpdatesMissed = 0;

    int reconnections = 0;
    QJsonObject reconnectionsByKind;
    int reconnectFailures = 0; // the line did not come back in time
    // After a refusal the panel came back before the wait was over, left `disconnected` or
    // stopped showing "offline" during it.
    int refusalViolations = 0;
    int refusalRetries = 0; // came back by itself after the wait
    qint64 refusalDownMsMin = -1, refusalDownMsMax = -1;
    // A dead line: the lifetime of the dead socket, the ping delay learnt from it and the silence
    // before the next ping on the line that replaced it, one entry per dead line.
    QJsonArray deadLines;
    int deadLineViolations = 0; // nothing learnt, the wrong delay, or the ping at another time
    int socketsOpened = 0;
    int panelErrors = 0; // the error screen came up (an exception escaped a callback)

    // Faults of the speech service and the sound output, and how long the panel took to
    // recover from each (the slowest of each kind).
    QJsonObject faultsByKind, recoveryMsMaxByKind;
    int recoveryFailures = 0;
    // Calls shown while a fault was not yet mended, and how many of them were still chimed
    // and spoken; nothing is asked of them.
    qint64 callsDuringFaults = 0, faultCallsChimed = 0, faultCallsSpoken = 0;
    // Calls shown at any other time that got no chime on a working output, or whose sentence
    // a working engine never finished.
    qint64 unchimed = 0, unspoken = 0;
    QStringList kindsNotRun; // a run too short for the whole cycle is not clean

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
