// The panel's supervisor on Windows (zentrova-painel-guard.exe): started at logon and from the
// Start menu, it runs the panel beside it and starts it again after a crash.
#include "common/qtscheduler.h"
#include "host/qprocesssupervised.h"
#include "host/supervisor.h"

#include <QCoreApplication>
#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace zentrova;

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
#ifdef Q_OS_WIN
    // One per session: the Start-menu entry, used while the one started at logon runs, leaves.
    // The handle is closed by the system when this process ends.
    CreateMutexW(nullptr, FALSE, L"Local\\ZentrovaPainelGuard");
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return 0;
#endif
    QtScheduler scheduler;
    QProcessSupervised panel(
        QDir(QCoreApplication::applicationDirPath()).filePath(u"zentrova-painel.exe"_qs));
    Supervisor supervisor(panel, scheduler);
    QObject::connect(&supervisor, &Supervisor::finished, &app, &QCoreApplication::quit);
    supervisor.start();
    return app.exec();
}
