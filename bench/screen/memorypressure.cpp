/*
 * Puts one process or the whole machine short of memory, and reads back from /proc and the cgroup
 * files what came of it. MemoryLimit makes a cgroup named after this process's id; a process falls
 * under its limit once it is entered in the file procsFile() names. MemoryHog forks a child that
 * fills memory. Both set up in the constructor and undo it in the destructor, so the object's
 * lifetime is the span of the pressure.
 */
#include "bench/screen/memorypressure.h"

#include "testing/eventloop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zentrova::bench {

namespace {

bool writeFile(const QString &path, const QByteArray &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}

qint64 fieldKb(const QByteArray &text, const char *key) {
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

qint64 statField(qint64 pid, int field) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    if (close < 0 || field < 3)
        return -1;
    // The name, field 2, may hold spaces: count from the parenthesis that ends it.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the parenthesis field 3 has index 0, so field 12 is read at index 9.
    return field - 3 < fields.size() ? fields.at(field - 3).toLongLong() : -1;
}

qint64 majorFaults(qint64 pid) {
    return statField(pid, 12);
}

MemoryLimit::MemoryLimit(qint64 limitKb) {
    const QString v2 = QStringLiteral("/sys/fs/cgroup");
    const QString unified = QStringLiteral("/sys/fs/cgroup/unified");
    for (const QString &root : {v2, unified}) {
        if (readFile(root + QStringLiteral("/cgroup.controllers")).contains("memory")) {
            // The controller must be handed down to the root's children.
            writeFile(root + QStringLiteral("/cgroup.subtree_control"), "+memory");
            // A failure leaves its message in m_error and the search goes on, so ok(), not an
            // empty error(), tells success.
            if (make(root, true, limitKb))
                return;
        }
    }
    if (QFile::exists(QStringLiteral("/sys/fs/cgroup/memory/memory.limit_in_bytes")))
        make(QStringLiteral("/sys/fs/cgroup/memory"), false, limitKb);
    if (m_error.isEmpty() && m_dir.isEmpty())
        m_error = QStringLiteral("no memory controller");
}

bool MemoryLimit::make(const QString &parent, bool v2, qint64 limitKb) {
    const QString dir = parent + QStringLiteral("/zentrova-bench-%1").arg(getpid());
    if (!QDir().mkdir(dir) && !QFileInfo::exists(dir)) {
        m_error = QStringLiteral("cannot make ") + dir;
        return false;
    }
    const QByteArray bytes = QByteArray::number(limitKb * 1024);
    // With swap left open the group could move pages out instead of meeting its limit, so v2
    // counts as limited only when both writes succeed.
    const bool limited = v2 ? writeFile(dir + QStringLiteral("/memory.max"), bytes) &&
                                  writeFile(dir + QStringLiteral("/memory.swap.max"), "0")
                            : writeFile(dir + QStringLiteral("/memory.limit_in_bytes"), bytes);
    if (!limited) {
        QDir().rmdir(dir);
        m_error = QStringLiteral("cannot limit ") + dir;
        return false;
    }
    // Set only on success: ok() and the destructor go by m_dir alone.
    m_dir = dir;
    m_v2 = v2;
    return true;
}

MemoryLimit::~MemoryLimit() {
    if (m_dir.isEmpty())
        return;
    // Its processes have ended by now; give the kernel a moment to let go of the group.
    for (int i = 0; i < 50 && !QDir().rmdir(m_dir); ++i)
        pause(100);
}

qint64 MemoryLimit::timesAtLimit() const {
    if (m_v2)
        return fieldKb(readFile(m_dir + QStringLiteral("/memory.events")), "max ");
    return readFile(m_dir + QStringLiteral("/memory.failcnt")).trimmed().toLongLong();
}

MemoryHog::MemoryHog(qint64 leaveKb) {
    const qint64 available = fieldKb(readFile(QStringLiteral("/proc/meminfo")), "MemAvailable:");
    if (available <= leaveKb)
        return;
    // With 8000000 kB available and 500000 to leave, the target is 7500000 kB, and the parent
    // waits until 6750000 are resident.
    m_heldKb = available - leaveKb;
    m_pid = fork();
    if (m_pid > 0) {
        // Measure only once it holds what it means to.
        const QString status = QStringLiteral("/proc/%1/status").arg(m_pid);
        waitFor([&] { return fieldKb(readFile(status), "VmRSS:") >= m_heldKb * 9 / 10; }, 120000);
        return;
    }
    if (m_pid < 0) {
        m_heldKb = 0;
        return;
    }
    // Only the child gets here. It volunteers for the killer before it takes any memory.
    writeFile(QStringLiteral("/proc/self/oom_score_adj"), "1000");
    const std::size_t bytes = std::size_t(m_heldKb) * 1024;
    void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Anonymous pages take up memory only once written, hence the fill.
    if (block != MAP_FAILED)
        std::memset(block, 1, bytes);
    // The child must not return from the constructor, or a second copy of the benchmark would run
    // on.
    for (;;)
        ::pause();
}

// Without a child m_pid is -1, and kill(-1) would signal every process this user may signal.
// Waiting reaps the child.
MemoryHog::~MemoryHog() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

} // namespace zentrova::bench
