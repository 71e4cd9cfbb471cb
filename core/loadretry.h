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

// Only the service's own "unknown token" answer, 404, rejects the token. Every other failure is
// transient: 401, 403 and the like come as often from a proxy, captive portal or firewall on
// the way as from the service, and unpairing a kiosk for them would leave it on the token
// screen until someone types the token again. No answer and never sent are transient too.
Verdict verdictFor(const ServiceFailure &failure);

// A successful answer whose body is JSON null also rejects the token. Any other body that is
// not an object (an HTML page from a proxy, say) is transient. nullopt: the body is usable.
std::optional<Verdict> verdictForBody(const QJsonValue &body);

// The waits between loads after failures in a row: 2, 4, 8 and 16 s, then 30 s for every later
// one. No spread: one panel's retries are no crowd.
inline constexpr BackoffPolicy retryPolicy{2000, 30000, 0};

// Delay before the retry after `failures` consecutive failed loads (1 for the first failure).
inline qint64 delayMs(int failures) {
    return retryPolicy.baseDelayMs(failures);
}

} // namespace zentrova::loadretry
