/*
 * Runs pipewire, wireplumber and pipewire-pulse as child processes and judges readiness by the
 * sockets that appear in the runtime folder. start() launches them in order of need, then adds a
 * null sink; stall() freezes or thaws them by signal and stop() ends them. All of this works on
 * the one process list that run() fills.
 */
#include "soundserver.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalSpy>
#include <QStandardPaths>

#include <signal.h>

namespace zentrova::test {

bool waitForPath(const QString &path, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!QFileInfo::exists(path)) {
        QString dir = QFileInfo(path).absolutePath();
        // Only an existing folder can be watched. For /a/pulse/native with no /a/pulse yet, this
        // settles on /a; once pulse appears, the next round watches pulse itself.
        while (!QFileInfo::exists(dir))
            dir = QFileInfo(dir).absolutePath();
        QFileSystemWatcher watcher({dir});
        QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
        // The path may have appeared before the watch began, and then no notification would come
        // for it.
        if (QFileInfo::exists(path))
            break;
        if (deadline.hasExpired() || !changed.wait(int(deadline.remainingTime())))
            return QFileInfo::exists(path);
    }
    return true;
}

bool SoundServer::available() {
    for (const char *program : {"pipewire", "wireplumber", "pipewire-pulse", "pw-cli"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return false;
    }
    return true;
}

bool SoundServer::start() {
    run(QStringLiteral("pipewire"));
    // The next two programs connect to this socket. On failure, what was started stays listed
    // until stop().
    if (!waitForPath(m_runtime + QStringLiteral("/pipewire-0"), 10000))
        return false;
    run(QStringLiteral("wireplumber"));
    run(QStringLiteral("pipewire-pulse"));
    if (!waitForPath(m_runtime + QStringLiteral("/pulse/native"), 10000))
        return false;
    // object.linger keeps the sink in place after pw-cli exits.
    QProcess sink;
    sink.start(QStringLiteral("pw-cli"),
               {QStringLiteral("create-node"), QStringLiteral("adapter"),
                QStringLiteral("{ factory.name=support.null-audio-sink node.name=test-sink "
                               "media.class=Audio/Sink object.linger=true "
                               "audio.position=[FL FR] }")});
    return sink.waitForFinished(10000) && sink.exitCode() == 0;
}

bool SoundServer::stall(bool stalled) {
    bool all = true;
    for (const auto &process : m_processes) {
        const qint64 pid = process->processId();
        if (pid > 0) // 0 would be the test's own process group
            ::kill(pid_t(pid), stalled ? SIGSTOP : SIGCONT);
        else
            all = false;
    }
    return all;
}

void SoundServer::stop() {
    // A stopped process acts on SIGTERM only once it is continued.
    stall(false);
    for (const auto &process : m_processes) {
        process->terminate();
        process->waitForFinished(5000);
    }
    m_processes.clear();
}

void SoundServer::run(const QString &program) {
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, {});
    process->waitForStarted(5000);
    m_processes.push_back(std::move(process));
}

} // namespace zentrova::test
