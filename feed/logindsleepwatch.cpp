/*
 * Calls back when the bus signal reports that a sleep has ended.
 */
#include "feed/logindsleepwatch.h"

namespace zentrova {

LogindSleepWatch::LogindSleepWatch(std::function<void()> resumed, QDBusConnection bus)
    : m_resumed(std::move(resumed)) {
    if (!bus.isConnected())
        return;
    // The slot is looked up by its text at run time, so renaming it or changing its argument makes
    // connect() return false instead of failing the build.
    m_watching = bus.connect(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(onPrepareForSleep(bool)));
}

void LogindSleepWatch::onPrepareForSleep(bool sleeping) {
    if (!sleeping && m_resumed)
        m_resumed();
}

} // namespace zentrova
