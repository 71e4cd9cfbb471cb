/*
 * Stands in for the system's network signals: goOnline and goOffline call the handler set last, on
 * the caller's stack, and do nothing while none is set.
 */
#pragma once

#include "feed/networkmonitor.h"

namespace zentrova::test {

// Network signals on demand.
class FakeNetworkMonitor final : public NetworkMonitor {
public:
    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    bool hasHandler() const { return bool(m_handler); }

    void goOnline() { signal(Change::Online); }
    void goOffline() { signal(Change::Offline); }

private:
    void signal(Change change) {
        if (m_handler)
            m_handler(change);
    }
    Handler m_handler;
};

} // namespace zentrova::test
