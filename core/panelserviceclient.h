#pragma once

#include "core/httptransport.h"
#include "core/servicefailure.h"

#include <QString>

#include <functional>

namespace zentrova {

class DeviceTokenStore;
class Scheduler;

// Read-only client of the panel service. Each request reads the device token from the store at
// the moment it is made; the outcome arrives on the UI thread.
class PanelServiceClient {
public:
    using Callback = std::function<void(const ServiceResult &)>;
    static constexpr qint64 requestTimeLimitMs = 30000;

    PanelServiceClient(Scheduler &scheduler, HttpTransport &transport, DeviceTokenStore &tokens,
                       QString apiBaseUrl);
    ~PanelServiceClient();

    void fetchPanel(Callback done);
    void fetchTickets(Callback done);
    void fetchStats(Callback done);

private:
    struct Private;
    Private *d;
};

} // namespace zentrova
