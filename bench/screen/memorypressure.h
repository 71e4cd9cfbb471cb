#pragma once

#include <QString>
#include <QtGlobal>

#include <sys/types.h>

namespace zentrova::bench {

// A numeric field of /proc/PID/stat, numbered from 1 as in proc(5), or -1.
qint64 statField(qint64 pid, int field);
// Major page faults of a process so far (pages read back from files), or -1.
qint64 majorFaults(qint64 pid);

// A memory cgroup of its own with a hard limit, removed again on destruction: cgroup v2 where
// its memory controller can be enabled, else v1's memory hierarchy. Needs root.
class MemoryLimit {
public:
    explicit MemoryLimit(qint64 limitKb);
    ~MemoryLimit();
    MemoryLimit(const MemoryLimit &) = delete;
    MemoryLimit &operator=(const MemoryLimit &) = delete;

    bool ok() const { return !m_dir.isEmpty(); }
    QString error() const { return m_error; }
    QString kind() const { return m_v2 ? QStringLiteral("v2") : QStringLiteral("v1"); }
    QString procsFile() const { return m_dir + QStringLiteral("/cgroup.procs"); }
    // How often the group hit its limit (v2: memory.events "max"; v1: memory.failcnt).
    qint64 timesAtLimit() const;

private:
    bool make(const QString &parent, bool v2, qint64 limitKb);

    QString m_dir;
    QString m_error;
    bool m_v2 = false;
};

// A child process holding, touched, all but `leaveKb` of the machine's available memory, first
// in line for the out-of-memory killer; ended on destruction.
class MemoryHog {
public:
    explicit MemoryHog(qint64 leaveKb);
    ~MemoryHog();
    MemoryHog(const MemoryHog &) = delete;
    MemoryHog &operator=(const MemoryHog &) = delete;

    qint64 heldKb() const { return m_heldKb; }

private:
    pid_t m_pid = -1;
    qint64 m_heldKb = 0;
};

} // namespace zentrova::bench
