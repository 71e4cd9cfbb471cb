/*
 * Runs the panel program as a child process, under a chosen user and if wanted in a cgroup, and
 * hands out the probe lines it prints. The constructor prepares the configuration folder,
 * environment and command; joinCgroup() has to come before start(), which copies the path for use
 * in the child. Lines from standard output queue up in m_lines, and take() and takeAll() remove
 * what they return. The free functions read a process's memory figures from /proc and settle the
 * one identity that runs share.
 */
#include "bench/screen/panelprocess.h"

#include "core/devicetokenstore.h"
#include "testing/eventloop.h"
#include "tools/sim/simserver.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace zentrova::bench {

// Any non-empty value switches it on, even 0.
bool debugging() {
    return !qEnvironmentVariableIsEmpty("BENCH_DEBUG");
}

// The clock is the same for all processes, so these times compare directly with those in the probe
// lines.
qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The colon belongs in the key: "Pss" alone would also match lines such as "Pss_Anon:".
qint64 smapsKb(qint64 pid, const char *key) {
    const QByteArray text = readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Walks smaps from top to bottom: a header line sets the current name, and the cost lines below it
// are added to that name. The several mappings of one library, or all unnamed regions, thus end up
// in one row.
QList<MappingCost> costByMapping(qint64 pid, int largest) {
    const QByteArray text = readFile(QStringLiteral("/proc/%1/smaps").arg(pid));
    QHash<QString, MappingCost> byName;
    QString current;
    const auto kb = [](const QByteArray &line, int keyLength) {
        return line.mid(keyLength).trimmed().split(' ').value(0).toLongLong();
    };
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("Pss:")) {
            byName[current].pssKb += kb(line, 4);
            continue;
        }
        if (line.startsWith("Private_Dirty:")) {
            byName[current].privateDirtyKb += kb(line, 14);
            continue;
        }
        // A mapping's header: "start-end perms offset dev inode [path]"; fields are "Name: value".
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A header such as "7f00-7f10 r-xp 0000 08:01 42 /usr/lib/a.so" passes; value lines such
        // as "Size: 4 kB" are dropped here. The path is field 5 onwards, joined again because it
        // may hold spaces.
        if (fields.size() < 5 || !fields.at(0).contains('-') || fields.at(0).endsWith(':'))
            continue;
        const QString path =
            fields.size() > 5 ? QString::fromUtf8(fields.mid(5).join(' ')) : QString();
        // Files go by their last path part, so /usr/lib/a.so counts as a.so, together with any
        // file of that name in another folder.
        if (path.isEmpty())
            current = QStringLiteral("[anon]");
        else if (path.startsWith(QLatin1String("[stack")))
            current = QStringLiteral("[stack]");
        else if (path.startsWith(QLatin1Char('[')))
            current = path;
        else
            current = path.section(QLatin1Char('/'), -1);
        byName[current].name = current;
    }
    QList<MappingCost> sorted = byName.values();
    std::sort(sorted.begin(), sorted.end(),
              [](const auto &a, const auto &b) { return a.pssKb > b.pssKb; });
    // With 15 names and a limit of 12, the last three are summed into "other" before the cut. The
    // list then has 13 rows and still adds up to the whole process.
    if (sorted.size() > largest) {
        MappingCost rest{QStringLiteral("other")};
        for (qsizetype i = largest; i < sorted.size(); ++i) {
            rest.pssKb += sorted.at(i).pssKb;
            rest.privateDirtyKb += sorted.at(i).privateDirtyKb;
        }
        sorted.resize(largest);
        sorted.append(rest);
    }
    return sorted;
}

// Worked out on the first call and kept, so later changes to the environment have no effect.
// BENCH_PANEL_USER counts only when the harness runs as root.
const PanelUser &panelUser() {
    static const PanelUser user = [] {
        PanelUser u{uint(geteuid()), uint(getegid()), {}};
        if (u.uid == 0) {
            const QByteArray wanted = qgetenv("BENCH_PANEL_USER");
            if (const passwd *pw = wanted.isEmpty() ? nullptr : getpwnam(wanted.constData())) {
                u.uid = pw->pw_uid;
                u.gid = pw->pw_gid;
            } else if (!wanted.isEmpty()) {
                std::fprintf(stderr, "no user %s: the panel runs as root\n", wanted.constData());
            }
        }
        // Looked up by the final uid, which covers both the harness's own user and the chosen one;
        // the name stays empty if the uid has no entry.
        if (const passwd *pw = getpwuid(u.uid))
            u.name = QString::fromLocal8Bit(pw->pw_name);
        return u;
    }();
    return user;
}

QJsonObject measuredAs() {
    const PanelUser &user = panelUser();
    QJsonObject fields{{"panel_user", user.name}, {"panel_uid", int(user.uid)}};
    if (user.uid == 0)
        fields.insert("measured_as_root", true);
    return fields;
}

PanelProcess::PanelProcess(const QString &program, const QStringList &environment) {
    const QString folder = m_config.path() + QStringLiteral("/zentrova-painel");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile token(folder + QStringLiteral("/device.json"));
    token.open(QIODevice::WriteOnly);
    token.write(QJsonDocument(QJsonObject{{DeviceTokenStore::kKey, sim::kDemoToken}})
                    .toJson(QJsonDocument::Compact));
    token.close();
    token.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    const PanelUser &user = panelUser();
    // Only root can change identity, and there is nothing to drop if the panel is to run as root
    // anyway.
    const bool drop = geteuid() == 0 && user.uid != 0;
    m_drop = drop;
    if (drop) {
        // The folder, its parent and the token were made by root with owner-only access, so the
        // panel's user could not read them without this. A failure is reported, but the run goes
        // on.
        for (const QString &path : {m_config.path(), folder, token.fileName()}) {
            if (::chown(QFile::encodeName(path).constData(), user.uid, user.gid) != 0)
                std::fprintf(stderr, "cannot hand %s over: %s\n", qPrintable(path),
                             std::strerror(errno));
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    if (drop) {
        // A home kept across the runs, as the service user's is: caches such as Mesa's shader
        // cache (the renderer probe) stay warm after the first start, as on a panel PC.
        const QString home = qEnvironmentVariable("BENCH_PANEL_HOME", m_config.path());
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("USER"), user.name);
        env.insert(QStringLiteral("LOGNAME"), user.name);
    }
    // Applied last, so the caller's pairs override everything above. Only the first equals sign
    // splits: "A=b=c" sets A to "b=c".
    for (const QString &pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    m_process.setProcessEnvironment(env);
    // With no window manager the geometry is the program's own choice; make it full HD.
    QStringList arguments{QStringLiteral("-qwindowgeometry"), QStringLiteral("1920x1080+0+0")};
    QStringList wrapper =
        qEnvironmentVariable("BENCH_PANEL_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (wrapper.isEmpty()) {
        m_process.setProgram(program);
    } else {
        // "heaptrack -o /tmp/panel" becomes program heaptrack with the arguments -o, /tmp/panel,
        // the panel's path and then the geometry. Words split at spaces only; quotes are not
        // understood.
        m_process.setProgram(wrapper.takeFirst());
        arguments = wrapper + QStringList{program} + arguments;
    }
    m_process.setArguments(arguments);
    // Standard error stays apart so that warnings never mix with the probe lines.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!m_debug)
        m_process.setStandardErrorFile(QProcess::nullDevice());
    else
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        // An unfinished line stays in the process's buffer until the rest of it arrives.
        while (m_process.canReadLine()) {
            m_lines.push_back(QString::fromUtf8(m_process.readLine()).trimmed());
            if (m_debug)
                std::fprintf(stderr, "%lld %s\n", monotonicNs(), qPrintable(m_lines.back()));
        }
    });
}

PanelProcess::~PanelProcess() {
    // Ends the process while m_lines still exists: it is declared after m_process and so destroyed
    // before it, yet the output handler writes to it.
    stop();
}

// Encoded here so that the child has no conversion to do between fork and exec.
void PanelProcess::joinCgroup(const QString &procsFile) {
    m_cgroupProcs = QFile::encodeName(procsFile);
}

qint64 PanelProcess::start() {
    // After the fork, before the program: the panel never holds root's rights or groups.
    m_process.setChildProcessModifier(
        [drop = m_drop, uid = panelUser().uid, gid = panelUser().gid, procs = m_cgroupProcs] {
            // Writing "0" moves the writing process itself. This comes before the change of user,
            // while the child still has the rights to do it.
            if (!procs.isEmpty()) {
                const int fd = ::open(procs.constData(), O_WRONLY);
                if (fd < 0 || ::write(fd, "0", 1) != 1)
                    ::_exit(126);
                ::close(fd);
            }
            // The uid goes last, since giving it up also gives up the right to change groups. If
            // any step fails the child exits, so the program never runs with the wrong identity.
            if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(127);
        });
    // Taken before the launch, so times measured from it include the fork and the program's
    // loading.
    const qint64 t0 = monotonicNs();
    m_process.start();
    return t0;
}

void PanelProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks first and kills only after five seconds, so the program gets a chance to shut down by
    // itself.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::optional<QStringList> PanelProcess::take(const QString &kind, qint64 notBeforeNs,
                                              int timeoutMs, const QString &label) {
    std::optional<QStringList> found;
    waitFor(
        [&] {
            // A line splits into kind, time and label. Looking for "ticket" from 400 with label
            // A12 passes over "ticket 300 A12" and takes "ticket 500 A12"; lines passed over stay
            // queued for other calls.
            for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
                const QStringList parts = it->split(QLatin1Char(' '));
                if (parts.size() < 2 || parts.at(0) != kind ||
                    parts.at(1).toLongLong() < notBeforeNs ||
                    (!label.isEmpty() && parts.value(2) != label))
                    continue;
                found = parts;
                m_lines.erase(it);
                return true;
            }
            // Once the process has ended no more lines are expected, so the wait stops early and
            // the result stays empty.
            return !running();
        },
        timeoutMs);
    return found;
}

// Does not wait: it sees only lines the event loop has already delivered.
QList<QStringList> PanelProcess::takeAll(const QString &kind) {
    QList<QStringList> taken;
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        const QStringList parts = it->split(QLatin1Char(' '));
        if (parts.value(0) == kind) {
            taken.append(parts);
            it = m_lines.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

} // namespace zentrova::bench
