#pragma once

#include "feed/reconnectpacing.h"

#include <QString>
#include <QtGlobal>

namespace zentrova {

// Settings of the broadcast connection, fixed for the run. Where the server is, the application
// key and the version come from the host (the build's configuration in the shipped program);
// the timings are the protocol's.
struct BroadcastSettings {
    QString key;
    QString wsHost;
    int wssPort = 443;
    QString clientName = QStringLiteral("zentrova-painel");
    QString clientVersion;

    qint64 activityTimeoutMs = 120000; // also the largest learnt ping delay
    qint64 pongTimeoutMs = 30000;
    qint64 unavailableTimeoutMs = 10000;
    qint64 firstAttemptTimeoutMs = 15000;
    qint64 maxAttemptTimeoutMs = 60000;
    qint64 backoffDelayMs = 1000;
    qint64 minPingDelayMs = 10000;
    // After a refusal the server is asked again this long later, the wait doubling while
    // refusals repeat, up to the maximum.
    qint64 refusalRetryMs = 300000;
    qint64 maxRefusalRetryMs = 1800000;
    // While sockets keep dying soon after opening, the waits before reconnecting grow instead
    // (see ReconnectPacing); at most 30 s with ±20 %, so a server that is sound again is used
    // within 40 s.
    ReconnectPacing::Policy pacing;
};

} // namespace zentrova
