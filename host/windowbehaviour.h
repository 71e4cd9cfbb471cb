#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace zentrova {

class KioskPolicy;

// Window-level operator conveniences: F11 toggles full screen, and pointer movement is reported
// to the kiosk policy so the pointer can hide over the panel.
class WindowBehaviour final : public QObject {
    Q_OBJECT
public:
    WindowBehaviour(QWindow *window, KioskPolicy &kiosk, QObject *parent = nullptr);

    // Full screen, or back to the size and place it had before.
    static void toggleFullScreen(QWindow &window);
    // The pointer over every window of the program, shown or blank.
    static void setPointerVisible(bool visible);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    KioskPolicy &m_kiosk;
};

} // namespace zentrova
