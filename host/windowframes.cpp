#include "host/windowframes.h"

#include <QQuickWindow>

namespace zentrova {

void afterNextFrame(QQuickWindow &window, Scheduler &scheduler, std::function<void()> work) {
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&scheduler, work = std::move(work)] { scheduler.dispatch(work); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

} // namespace zentrova
