#include "feed/qtnetworkmonitor.h"

#include <QNetworkInformation>

#ifndef Q_OS_WIN
#include "feed/logindsleepwatch.h"
#endif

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
#ifndef Q_OS_WIN
    m_sleepWatch = std::make_unique<LogindSleepWatch>([this] {
        notify([this](const auto &call) { m_scheduler.dispatch(call); }, Change::Resumed);
    });
#endif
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
                         if (!known)
                             return;
                         notify([this](const auto &call) { m_scheduler.dispatch(call); },
                                *online ? Change::Online : Change::Offline);
                     });
}

QtNetworkMonitor::~QtNetworkMonitor() = default;

} // namespace zentrova
