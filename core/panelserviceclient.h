#pragma once

#include "core/httptransport.h"
#include "core/servicefailure.h"

#include <QString>

#include <functional>
#include <memory>

namespace zentrova {

class Scheduler;

// Read-only client of the panel service. Each request is addressed by the device token its
// caller passes; the outcome arrives on the UI thread.
class PanelServiceClient {
public:
    using Callback = std::function<void(const ServiceResult &)>;
    static constexpr qint64 requestTimeLimitMs = 30000;

    PanelServiceClient(Scheduler &scheduler, HttpTransport &transport, QString apiBaseUrl);
    ~PanelServiceClient();
    PanelServiceClient(const PanelServiceClient &) = delete;
    PanelServiceClient &operator=(const PanelServiceClient &) = delete;

    // A blank token sends nothing and fails as never sent.
    void fetchPanel(const QString &token, Callback done);
    void fetchTickets(const QString &token, Callback done);
    void fetchStats(const QString &token, Callback done);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zentrova
