#pragma once

#include "scheduler.h"

#include <QElapsedTimer>
#include <QObject>

#include <unordered_map>

class QTimer;

namespace zentrova {

// Scheduler of the running program, on the thread that creates it (the UI thread).
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject *parent = nullptr);
    ~QtScheduler() override;

    qint64 nowMs() const override;
    TaskId post(Task task) override;
    TaskId singleShot(qint64 delayMs, Task task) override;
    TaskId repeating(qint64 periodMs, Task task) override;
    void cancel(TaskId id) override;

private:
    TaskId startTimer(qint64 ms, bool repeat, Task task);
    // A clock that goes on while the machine is suspended, unlike the one the timers run on.
    static qint64 wallClockMs();
    // Reports a jump when the timer fired far past its due time; once per jump.
    void checkLateness(qint64 dueMs, qint64 firedMs);

    QElapsedTimer m_clock;
    qint64 m_lastJumpMs = -1; // when the last reported jump was noticed
    TaskId m_nextId = 1;
    std::unordered_map<TaskId, Task> m_posted;
    std::unordered_map<TaskId, QTimer *> m_timers;
};

} // namespace zentrova
