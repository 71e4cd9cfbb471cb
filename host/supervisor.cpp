#include "supervisor.h"

namespace zentrova {

Supervisor::Supervisor(SupervisedProcess &process, Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_process(process)
    , m_scheduler(scheduler) {
    connect(&m_process, &SupervisedProcess::ended, this, &Supervisor::onEnded);
}

Supervisor::~Supervisor() {
    m_scheduler.cancel(m_restart);
}

void Supervisor::start() {
    m_process.start();
}

void Supervisor::onEnded(bool crashed, int exitCode) {
    if (!restartsAfter(crashed, exitCode)) {
        emit finished();
        return;
    }
    // A panel that fails at once would otherwise be started again in a tight loop.
    m_scheduler.cancel(m_restart);
    m_restart = m_scheduler.singleShot(restartDelayMs, [this] {
        m_restart = 0;
        ++m_restarts;
        m_process.start();
    });
}

} // namespace zentrova
