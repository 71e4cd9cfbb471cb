/*
 * Holds off screen blanking while the panel shows and hides the pointer once it has been still for
 * a while. PanelScreenFollower works out whether the panel shows from the app's error flag and the
 * current controller's screen, and reports it through a callback, first from its own constructor.
 * KioskPolicy acts only on changes, so repeated reports neither restart the hide delay nor reach
 * the inhibitor.
 */
#include "kioskpolicy.h"

#include "screensaverinhibitor.h"

#include "core/panelapp.h"

namespace zentrova {

KioskPolicy::KioskPolicy(Scheduler &scheduler, ScreenSaverInhibitor &inhibitor,
                         std::function<void(bool visible)> setPointerVisible)
    : m_scheduler(scheduler)
    , m_inhibitor(inhibitor)
    , m_setPointerVisible(std::move(setPointerVisible)) {}

KioskPolicy::~KioskPolicy() {
    // The pending task captures this, so it must not outlive the policy.
    m_scheduler.cancel(m_hideTimer);
    if (m_panelShown)
        m_inhibitor.setInhibited(false);
}

void KioskPolicy::setPanelShown(bool shown) {
    if (shown == m_panelShown)
        return;
    m_panelShown = shown;
    m_inhibitor.setInhibited(shown);
    if (shown) {
        restartHideTimer();
    } else {
        m_scheduler.cancel(m_hideTimer);
        m_hideTimer = 0;
        showPointer(true);
    }
}

void KioskPolicy::pointerMoved() {
    showPointer(true);
    if (m_panelShown)
        restartHideTimer();
}

void KioskPolicy::restartHideTimer() {
    // At most one task is pending, so each movement starts the full delay afresh: moves at 0 and
    // 2000 ms hide the pointer at 5000 ms.
    m_scheduler.cancel(m_hideTimer);
    m_hideTimer = m_scheduler.singleShot(pointerHideDelayMs, [this] {
        m_hideTimer = 0;
        showPointer(false);
    });
}

void KioskPolicy::showPointer(bool visible) {
    if (visible == m_pointerVisible)
        return;
    m_pointerVisible = visible;
    if (m_setPointerVisible)
        m_setPointerVisible(visible);
}

PanelScreenFollower::PanelScreenFollower(PanelApp &app, std::function<void(bool)> shown,
                                         QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_shown(std::move(shown)) {
    connect(&m_app, &PanelApp::sessionChanged, this, &PanelScreenFollower::followSession);
    connect(&m_app, &PanelApp::hasErrorChanged, this, &PanelScreenFollower::followScreen);
    followSession();
}

void PanelScreenFollower::followSession() {
    // Drops the previous session's controller, so its screen changes no longer trigger reports; on
    // the first call there is nothing to disconnect.
    disconnect(m_screenConnection);
    if (PanelController *controller = m_app.controller())
        m_screenConnection = connect(controller, &PanelController::screenChanged, this,
                                     &PanelScreenFollower::followScreen);
    followScreen();
}

void PanelScreenFollower::followScreen() {
    const PanelController *controller = m_app.controller();
    m_shown(!m_app.hasError() && controller &&
            controller->screen() == PanelController::PanelScreen);
}

} // namespace zentrova
