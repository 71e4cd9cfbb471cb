#include "feed/reconnectpacing.h"

namespace zentrova {

ReconnectPacing::ReconnectPacing(Policy policy, Backoff::Random random)
    : m_policy(policy)
    , m_waits(policy.waits, std::move(random)) {}

std::optional<qint64> ReconnectPacing::socketEnded(qint64 lifetimeMs, std::optional<int> code) {
    // 4200–4299 ask for a reconnection at once: harmless once, a storm when it repeats.
    const bool retryCode = code && *code >= 4200 && *code <= 4299;
    const bool shortLived =
        lifetimeMs < m_policy.shortLivedMs || (retryCode && lifetimeMs < m_policy.settledMs);
    if (!shortLived) {
        m_inARow = 0;
        m_waits.reset();
    }
    if (shortLived && m_inARow < 1000000)
        ++m_inARow;
    if (m_inARow <= m_policy.tolerated)
        return std::nullopt;
    return shortLived ? m_waits.next() : m_waits.again();
}

} // namespace zentrova
