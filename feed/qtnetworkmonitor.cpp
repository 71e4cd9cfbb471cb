#include "feed/qtnetworkmonitor.h"

#include <QNetworkInformation>

namespace zentrova {

namespace {

// Any reachability beyond Disconnected counts as online, as a local network does for browsers.
std::optional<bool> isOnline(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    default:
        return true;
    }
}

} // namespace

QtNetworkMonitor::QtNetworkMonitor(Scheduler &scheduler)
    : m_scheduler(scheduler)
    , m_context(std::make_unique<QObject>()) {
    if (!QNetworkInformation::loadDefaultBackend())
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    m_backend = true;
    m_online = isOnline(info->reachability());
    // The context lives on the UI thread, so a change reported elsewhere is queued to it in order.
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, m_context.get(),
                     [this](QNetworkInformation::Reachability reachability) {
                         const std::optional<bool> online = isOnline(reachability);
                         if (!online || online == m_online)
                             return;
                         const bool known = m_online.has_value();
                         m_online = online;
                         if (!known || !m_handler)
                             return;
                         const Handler handler = m_handler;
                         const Change change = *online ? Change::Online : Change::Offline;
                         m_scheduler.dispatch([&handler, change] { handler(change); });
                     });
}

QtNetworkMonitor::~QtNetworkMonitor() = default;

} // namespace zentrova
