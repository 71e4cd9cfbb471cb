#pragma once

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
// PSS of the process in kB by mapping, from /proc/PID/smaps: "[heap]", "[anon]" (anonymous
// mappings outside the heap and stacks), "[stack]", each file by its name; the `largest` biggest
// entries and "other" for the rest. Empty when smaps cannot be read.
QList<QPair<QString, qint64>> pssByMappingKb(qint64 pid, int largest = 12);

// One run of the panel program with its own configuration folder holding the demo token.
// BENCH_PANEL_WRAPPER (say "heaptrack -o /tmp/panel") runs the program under that command; the
// process id is then the wrapper's, and a wrapper that does not pass SIGTERM on (heaptrack's
// script does not) leaves the panel running after stop(): end it by its own id.
class PanelProcess {
public:
    PanelProcess(const QString &program, const QStringList &environment);
    ~PanelProcess();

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
    QProcess m_process;
    std::vector<QString> m_lines;
};

} // namespace zentrova::bench
