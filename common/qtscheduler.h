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

    QElapsedTimer m_clock;
    TaskId m_nextId = 1;
    std::unordered_map<TaskId, Task> m_posted;
    std::unordered_map<TaskId, QTimer *> m_timers;
};

} // namespace zentrova
