#pragma once

#include "common/backoff.h"
#include "core/servicefailure.h"

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

namespace zentrova::loadretry {

// What a failed panel load means for the stored token.
enum class Verdict {
    TokenRejected, // the service does not know the token: forget it
    Transient,     // the token may be fine: keep it and load again later
};

// The request of a load that failed.
enum class Step {
    Panel,   // the panel record, which says whether the service knows the token
    Tickets, // the ticket list, asked for only once the panel record accepted the token
};

// Only the service's own "unknown token" answer to the panel record, 404, rejects the token.
// Every other failure is transient: 401, 403 and the like come as often from a proxy, captive
// portal or firewall on the way as from the service, and unpairing a kiosk for them would leave
// it on the token screen until someone types the token again. No answer and never sent are
// transient too, and so is a 404 to the ticket list: right after the panel record accepted the
// token it is the service in passing trouble (a deploy under way), not a verdict on the token.
Verdict verdictFor(const ServiceFailure &failure, Step step);

// The status with which the service refused the panel record (401, 403 or 410): a refusal the
// operator is shown as such, since pairing again from the screen may be the cure. 0 for any
// other failure, and for every failure of the ticket list.
int refusalStatus(const ServiceFailure &failure, Step step);

// A successful answer whose body is JSON null rejects the token as a 404 does, for the panel
// record only. Any other body that is not an object (an HTML page from a proxy, say) is
// transient. nullopt: the body is usable.
std::optional<Verdict> verdictForBody(const QJsonValue &body, Step step);

// The waits between loads after failures in a row: 2, 4, 8 and 16 s, then 30 s for every later
// one. No spread: one panel's retries are no crowd.
inline constexpr BackoffPolicy retryPolicy{2000, 30000, 0};

// Delay before the retry after `failures` consecutive failed loads (1 for the first failure).
inline qint64 delayMs(int failures) {
    return retryPolicy.baseDelayMs(failures);
}

} // namespace zentrova::loadretry
