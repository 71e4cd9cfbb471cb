#pragma once

#include <QJsonObject>
#include <QtGlobal>

// A long life of the panel in accelerated virtual time: the real session, live call handling,
// call feed, connection and announcer over fakes that keep no history, driven through calls,
// status updates and reconnections of every kind.
namespace zentrova::bench {

struct SoakOptions {
    int calls = 10000;
    int statusUpdates = 2000;
    int reconnections = 500;
    qint64 callGapMs = 3000; // between calls; every seventh gap is long enough to clear the card
};

struct SoakReport {
    qint64 callsSent = 0;
    qint64 callsShown = 0; // became the current call
    qint64 sentences = 0;  // handed to the speech engine
    qint64 voices = 0;     // chime voices scheduled
    int interruptions = 0; // sentences cut short (must stay 0)
    int statusUpdatesSent = 0;
    int reconnections = 0;
    int socketsOpened = 0;
    qint64 virtualMs = 0;

    // Memory after the warm-up (a tenth of the calls) and at the end.
    qint64 rssWarmKb = 0, rssEndKb = 0;
    qint64 heapWarmBytes = 0, heapEndBytes = 0;

    // What is left while running, after the last call has cleared...
    int channels = 0, handlers = 0, listeners = 0, pendingTimers = 0, sockets = 0, httpPending = 0;
    // ...and once the session is gone.
    int pendingTimersAfterTeardown = 0;

    // Everything expected: each call shown and spoken, nothing left over.
    bool clean() const;
    QJsonObject toJson() const;
};

// Expected while the panel runs idle: the feed's four bindings and the live handling's status
// listener; the channel's two handlers; the activity timer and the statistics poll.
inline constexpr int expectedListeners = 5;
inline constexpr int expectedHandlers = 2;
inline constexpr int expectedPendingTimers = 2;

SoakReport runSoak(const SoakOptions &options);

// Resident set and heap in use of this process, now.
qint64 residentKb();
qint64 heapInUseBytes();

} // namespace zentrova::bench
