#pragma once

#include "common/scheduler.h"

#include <QObject>

namespace zentrova {

// The program a Supervisor keeps running.
class SupervisedProcess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;

signals:
    // It ended, or could not start: `crashed` when it did not end on its own (an unhandled
    // exception, killed, never started), else with `exitCode`.
    void ended(bool crashed, int exitCode);
};

// Keeps the panel running where no service manager does (Windows): starts it and, when it
// crashes or ends with an error, starts it again restartDelayMs later, like the systemd unit's
// Restart= on Linux. A panel that ends with code 0 was closed on purpose: the supervisor ends too.
class Supervisor : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 restartDelayMs = 10000;

    Supervisor(SupervisedProcess &process, Scheduler &scheduler, QObject *parent = nullptr);
    ~Supervisor() override;

    void start();
    int restarts() const { return m_restarts; }

    // Whether an end calls for a new start.
    static bool restartsAfter(bool crashed, int exitCode) { return crashed || exitCode != 0; }

signals:
    // The panel was closed on purpose; nothing more will be started.
    void finished();

private:
    void onEnded(bool crashed, int exitCode);

    SupervisedProcess &m_process;
    Scheduler &m_scheduler;
    Scheduler::TaskId m_restart = 0;
    int m_restarts = 0;
};

} // namespace zentrova
