#pragma once

#include "zentrova/buildconfig.h"

#include <QString>
#include <QtGlobal>

namespace zentrova {

// Settings of the broadcast connection, fixed for the run. The defaults are the built-in
// configuration; tests and the simulator demo point elsewhere.
struct BroadcastSettings {
    QString key = QString::fromLatin1(buildconfig::appKey);
    QString wsHost = QString::fromLatin1(buildconfig::wsHost);
    int wssPort = buildconfig::wssPort;
    QString clientName = QStringLiteral("zentrova-painel");
    QString clientVersion = QString::fromLatin1(buildconfig::version);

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
};

} // namespace zentrova
