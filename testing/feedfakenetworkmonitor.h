#pragma once

#include "feed/networkmonitor.h"

namespace zentrova::test {

// Network signals on demand.
class FakeNetworkMonitor final : public NetworkMonitor {
public:
    bool hasHandler() const { return listenerCount() > 0; }

    void goOnline() { notify(Change::Online); }
    void goOffline() { notify(Change::Offline); }
    // The machine woke from a suspend.
    void resume() { notify(Change::Resumed); }
};

} // namespace zentrova::test
