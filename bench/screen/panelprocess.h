#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace zentrova::bench {

// BENCH_DEBUG=1: the panel's warnings (with ZENTROVA_LOG=1) and every probe line on stderr.
bool debugging();
qint64 monotonicNs();
// A field of /proc/PID/smaps_rollup ("Rss:", "Pss:", ...) in kB, or -1.
qint64 smapsKb(qint64 pid, const char *key);
// Who runs the panel: the harness's own user, or, when the harness runs as root, the user named
// by BENCH_PANEL_USER (tools/bench-screen.sh makes a throw-away one), as the packaged user
// service runs it: what a process may drop or share of its file pages depends on who owns
// them, so figures taken as root are not the program's.
struct PanelUser {
    uint uid = 0;
    uint gid = 0;
    QString name;
};
const PanelUser &panelUser();
// {"panel_user", "panel_uid"} and, for root, "measured_as_root": true; every benchmark object
// that reports a figure of the panel process carries them.
QJsonObject measuredAs();

// PSS and Private_Dirty (heap, anonymous and written pages: what no other process shares and
// the kernel cannot drop) in kB by mapping, as pssByMappingKb groups them, largest PSS first.
struct MappingCost {
    QString name;
    qint64 pssKb = 0;
    qint64 privateDirtyKb = 0;
};
QList<MappingCost> costByMapping(qint64 pid, int largest = 12);

// One run of the panel program with its own configuration folder holding the demo token, as
// panelUser() with that folder as its home.
// BENCH_PANEL_WRAPPER (say "heaptrack -o /tmp/panel") runs the program under that command; the
// process id is then the wrapper's, and a wrapper that does not pass SIGTERM on (heaptrack's
// script does not) leaves the panel running after stop(): end it by its own id.
class PanelProcess {
public:
    PanelProcess(const QString &program, const QStringList &environment);
    ~PanelProcess();

    // Before start(): the process joins the cgroup whose process list is this file (written
    // before the program runs, so everything it maps is charged there).
    void joinCgroup(const QString &procsFile);
    qint64 start();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    void stop();

    // The first probe line starting with `kind` (and, when given, ending in `label`) whose time
    // is at or after `notBeforeNs`, waiting for it up to timeoutMs. That line is consumed.
    std::optional<QStringList> take(const QString &kind, qint64 notBeforeNs, int timeoutMs,
                                    const QString &label = {});

    // Every probe line of that kind received so far, in order; they are consumed.
    QList<QStringList> takeAll(const QString &kind);

private:
    const bool m_debug = debugging();
    QTemporaryDir m_config;
    bool m_drop = false;
    QByteArray m_cgroupProcs;
    QProcess m_process;
    std::vector<QString> m_lines;
};

} // namespace zentrova::bench
