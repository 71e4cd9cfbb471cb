#pragma once

#include "core/servicefailure.h"

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

namespace zentrova::loadretry {

// What a failed panel load means for the stored token.
enum class Verdict {
    TokenRejected, // the service does not accept the token: forget it
    Transient,     // the token may be fine: keep it and load again later
};

// Status failures 400..499 other than 408 (timeout) and 429 (rate limit) reject the token;
// every other failure (no answer, never sent, 408, 429, 5xx, odd statuses) is transient.
Verdict verdictFor(const ServiceFailure &failure);

// A successful answer whose body is JSON null also rejects the token. Any other body that is
// not an object (an HTML page from a proxy, say) is transient. nullopt: the body is usable.
std::optional<Verdict> verdictForBody(const QJsonValue &body);

// Delay before the retry after `failures` consecutive failed loads (1 for the first failure):
// 2, 4, 8 and 16 s, then 30 s for every later one.
qint64 delayMs(int failures);

} // namespace zentrova::loadretry
