#include "windowbehaviour.h"

#include "kioskpolicy.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>

namespace zentrova {

WindowBehaviour::WindowBehaviour(QWindow *window, KioskPolicy &kiosk, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_kiosk(kiosk) {
    if (m_window)
        m_window->installEventFilter(this);
}

void WindowBehaviour::toggleFullScreen(QWindow &window) {
    if (window.visibility() == QWindow::FullScreen)
        window.showNormal();
    else
        window.showFullScreen();
}

void WindowBehaviour::setPointerVisible(bool visible) {
    if (!visible) {
        if (!QGuiApplication::overrideCursor())
            QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        return;
    }
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

bool WindowBehaviour::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::HoverMove:
        case QEvent::TouchBegin:
            m_kiosk.pointerMoved();
            break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_F11 && !key->isAutoRepeat()) {
                toggleFullScreen(*m_window);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zentrova
