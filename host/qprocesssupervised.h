#pragma once

#include "host/supervisor.h"

#include <QProcess>

namespace zentrova {

// A program started through QProcess, with no arguments, its output left to the console (none,
// for a Windows GUI program).
class QProcessSupervised final : public SupervisedProcess {
    Q_OBJECT
public:
    explicit QProcessSupervised(QString program, QObject *parent = nullptr);
    void start() override;

private:
    QProcess m_process;
};

} // namespace zentrova
