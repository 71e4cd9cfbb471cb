#include "qprocesssupervised.h"

namespace zentrova {

QProcessSupervised::QProcessSupervised(QString program, QObject *parent)
    : SupervisedProcess(parent) {
    m_process.setProgram(std::move(program));
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                emit ended(status == QProcess::CrashExit, exitCode);
            });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A program that never started reports no end of its own.
        if (error == QProcess::FailedToStart)
            emit ended(true, -1);
    });
}

void QProcessSupervised::start() {
    m_process.start();
}

} // namespace zentrova
