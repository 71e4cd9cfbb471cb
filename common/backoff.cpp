/*
 * Turns a count of failures in a row into a wait: one call raises the count, another reuses it,
 * and both draw a fresh number for the policy to spread.
 */
#include "common/backoff.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace zentrova {

qint64 BackoffPolicy::baseDelayMs(int failures) const {
    qint64 delay = firstMs;
    // Doubling stops at the ceiling, so no count overflows.
    for (int i = 1; i < failures && delay < maxMs; ++i)
        delay *= 2;
    // With the defaults, the sixth failure doubles 16000 to 32000, cut here to 30000.
    return std::min(delay, maxMs);
}

qint64 BackoffPolicy::delayMs(int failures, double unit) const {
    const qint64 base = baseDelayMs(failures);
    if (spread <= 0)
        return base;
    const double u = std::clamp(unit, 0.0, 1.0);
    // Base 1000 and spread 0.2 give 800 for unit 0 and 1200 for 1.
    return std::max<qint64>(0, std::llround(double(base) * (1 - spread + 2 * spread * u)));
}

Backoff::Backoff(BackoffPolicy policy, Random random)
    : m_policy(policy)
    , m_random(std::move(random)) {}

qint64 Backoff::next() {
    if (m_failures < 1000000)
        ++m_failures;
    return delayFor(m_failures);
}

qint64 Backoff::again() {
    return delayFor(m_failures);
}

qint64 Backoff::delayFor(int failures) {
    const double unit = m_random ? m_random() : 0.5;
    return m_policy.delayMs(failures, unit);
}

Backoff::Random Backoff::systemRandom() {
    return [] { return QRandomGenerator::global()->generateDouble(); };
}

} // namespace zentrova
