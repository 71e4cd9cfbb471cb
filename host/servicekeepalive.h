#pragma once

#include "common/lifetime.h"
#include "common/scheduler.h"
#include "common/threadping.h"

#include <QString>

#include <optional>
#include <vector>

namespace zentrova {

class ServiceNotifier;

// Tells the service manager once that the panel is up, when its window shows, and feeds the
// manager's watchdog from the UI thread at half the interval the manager asks for. A UI thread
// that hangs stops feeding it, and the manager restarts the panel.
//
// The threads the UI waits on (audio, speech) are watched too: at every feeding each one is
// pinged, and the watchdog is fed only while each answered its last ping within
// kAnswerBoundMs and has none outstanding for longer. A thread stuck inside a library thus
// gets the panel restarted as well, while stalls of a few seconds pass.
class ServiceKeepAlive {
public:
    ServiceKeepAlive(Scheduler &scheduler, ServiceNotifier &notifier);
    ~ServiceKeepAlive();
    ServiceKeepAlive(const ServiceKeepAlive &) = delete;
    ServiceKeepAlive &operator=(const ServiceKeepAlive &) = delete;

    // Milliseconds between two keep-alives for a watchdog interval in microseconds: half of it,
    // at least 1 ms; 0 when nothing watches.
    static qint64 periodMs(qint64 watchdogUsec);

    // Under systemd's 30 s watchdog (fed every 15 s), a thread stuck just after answering
    // misses the second feeding after it and the panel is restarted within 45 s of getting
    // stuck; a stall up to this long misses none.
    static constexpr qint64 kAnswerBoundMs = 10000;

    // Watches one more thread from the next feeding on; answerBoundMs for a thread whose
    // ordinary waits are longer (the speech thread opens a service that may have to start).
    // The name ("audio") is for the diagnostics.
    void watchThread(const QString &name, ThreadPing ping, qint64 answerBoundMs = kAnswerBoundMs);

    // The window has shown its first frame. Only the first call tells the manager.
    void windowShown();
    bool readySent() const { return m_readySent; }

private:
    struct Watched {
        QString name;
        ThreadPing ping;
        qint64 boundMs = kAnswerBoundMs;
        std::optional<qint64> sentMs; // the ping not answered yet
        qint64 lastAnswerMs = 0;      // how long the last answered ping took
    };
    void feed();
    bool answering(const Watched &thread, qint64 now) const;
    void reportWithheld(qint64 now) const;
    void ping(std::size_t index);

    ServiceNotifier &m_notifier;
    Scheduler &m_scheduler;
    Scheduler::TaskId m_feeding = 0;
    bool m_readySent = false;
    bool m_withheld = false; // the last feeding sent no keep-alive
    std::vector<Watched> m_watched;
    Lifetime m_lifetime;
};

} // namespace zentrova
