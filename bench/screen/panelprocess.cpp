#include "bench/screen/panelprocess.h"

#include "bench/support/eventloop.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <ctime>

namespace zentrova::bench {

bool debugging() {
    return !qEnvironmentVariableIsEmpty("BENCH_DEBUG");
}

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 smapsKb(qint64 pid, const char *key) {
    const QByteArray text = readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

PanelProcess::PanelProcess(const QString &program, const QStringList &environment) {
    const QString folder = m_config.path() + QStringLiteral("/zentrova-painel");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile token(folder + QStringLiteral("/device.json"));
    token.open(QIODevice::WriteOnly);
    token.write(R"({"device_token":"demo-painel-42"})");
    token.close();
    token.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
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
        m_process.setProgram(wrapper.takeFirst());
        arguments = wrapper + QStringList{program} + arguments;
    }
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!m_debug)
        m_process.setStandardErrorFile(QProcess::nullDevice());
    else
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
        while (m_process.canReadLine()) {
            m_lines.push_back(QString::fromUtf8(m_process.readLine()).trimmed());
            if (m_debug)
                std::fprintf(stderr, "%lld %s\n", monotonicNs(), qPrintable(m_lines.back()));
        }
    });
}

PanelProcess::~PanelProcess() {
    stop();
}

qint64 PanelProcess::start() {
    const qint64 t0 = monotonicNs();
    m_process.start();
    return t0;
}

void PanelProcess::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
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
            return !running();
        },
        timeoutMs);
    return found;
}

} // namespace zentrova::bench
