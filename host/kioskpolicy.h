#pragma once

#include "common/scheduler.h"

#include <QObject>

#include <functional>

namespace zentrova {

class PanelApp;
class ScreenSaverInhibitor;

// What an unattended waiting-room screen needs while the panel is shown: the screen never
// blanks, and the mouse pointer hides after a few seconds without movement. The access screens
// (token entry, loading, error) keep the pointer and let the screen sleep.
class KioskPolicy {
public:
    static constexpr qint64 pointerHideDelayMs = 3000;

    KioskPolicy(Scheduler &scheduler, ScreenSaverInhibitor &inhibitor,
                std::function<void(bool visible)> setPointerVisible);
    ~KioskPolicy();

    void setPanelShown(bool shown);
    void pointerMoved();

    bool panelShown() const { return m_panelShown; }
    bool pointerVisible() const { return m_pointerVisible; }

private:
    void showPointer(bool visible);
    void restartHideTimer();

    Scheduler &m_scheduler;
    ScreenSaverInhibitor &m_inhibitor;
    std::function<void(bool)> m_setPointerVisible;
    bool m_panelShown = false;
    bool m_pointerVisible = true;
    Scheduler::TaskId m_hideTimer = 0;
};

// Tells whether the panel itself shows: not the token, loading or error screens. Every start of
// the UI brings a new controller, so each new session's screen is followed. `shown` hears the
// answer after every change that may alter it, repeated answers included.
class PanelScreenFollower final : public QObject {
public:
    PanelScreenFollower(PanelApp &app, std::function<void(bool shown)> shown,
                        QObject *parent = nullptr);

private:
    void followSession();
    void followScreen();

    PanelApp &m_app;
    std::function<void(bool)> m_shown;
    QMetaObject::Connection m_screenConnection;
};

} // namespace zentrova
