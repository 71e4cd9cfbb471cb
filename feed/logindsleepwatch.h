#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace zentrova {

// logind's PrepareForSleep signal on the system bus: `resumed` is called when the machine has
// woken up again (the signal's argument false). Without logind or a system bus it stays silent.
class LogindSleepWatch final : public QObject {
    Q_OBJECT
public:
    // The bus is given so that a test can use a private one.
    explicit LogindSleepWatch(std::function<void()> resumed,
                              QDBusConnection bus = QDBusConnection::systemBus());

    // Whether the watch is in place on the bus.
    bool watching() const { return m_watching; }

private slots:
    void onPrepareForSleep(bool sleeping);

private:
    std::function<void()> m_resumed;
    bool m_watching = false;
};

} // namespace zentrova
