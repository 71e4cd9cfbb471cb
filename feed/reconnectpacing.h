#pragma once

#include "common/backoff.h"

#include <QtGlobal>

#include <optional>

namespace zentrova {

// Keeps a panel from hammering a server (or a balancer in front of it) that accepts sockets and
// drops them at once. A socket that dies soon after opening, or is closed with a "reconnect at
// once" code, is short-lived; a few of those in a row reconnect as usual, beyond that the waits
// grow with a random spread, so a fleet of panels spreads out instead of coming back together.
// A socket that lived long enough starts the count over: one past the short-lived bound that
// ended in any other way, and any one that settled.
class ReconnectPacing {
public:
    struct Policy {
        qint64 shortLivedMs = 10000; // a socket that ends sooner is short-lived
        qint64 settledMs = 60000;    // a socket that lived this long starts over, whatever its code
        int tolerated = 2;           // short-lived sockets in a row that reconnect as usual
        BackoffPolicy waits{1000, 30000, 0.2};
    };

    ReconnectPacing(Policy policy, Backoff::Random random);

    // A socket that had opened ended after `lifetimeMs`, with this close or error code if any.
    // The wait before reconnecting while sockets keep dying young; none: the usual wait. A
    // socket that outlived the short-lived bound starts the count over, unless it was closed
    // with a "reconnect at once" code before it settled: a server that sends those again and
    // again, whatever the sockets' age, is stormed by a fleet as surely as a flapping one.
    std::optional<qint64> socketEnded(qint64 lifetimeMs, std::optional<int> code);

    int shortLivedInARow() const { return m_inARow; }

private:
    Policy m_policy;
    Backoff m_waits;
    int m_inARow = 0;
};

} // namespace zentrova
