#pragma once

#include "screensaverinhibitor.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>

struct wl_display;
struct wl_event_queue;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

namespace zentrova {

// Wayland compositors (the wlroots family that Raspberry Pi OS runs, Wayfire and labwc, and
// sway) blank the screen from their own idle timer, which neither the screen-saver service nor
// X requests reach: only the idle-inhibit protocol holds it off, through an inhibitor on a
// surface that is visible. The inhibitor lives on the window's surface while inhibited and the
// window is shown, and is made again on the new surface when the window comes back. The
// compositor drops it with the connection: a panel that dies never leaves the screen awake.
class WaylandIdleInhibitor final : public QObject, public ScreenSaverInhibitor {
    Q_OBJECT
public:
    // Null unless Qt runs on Wayland and the compositor offers the protocol.
    static std::unique_ptr<WaylandIdleInhibitor> create(QWindow *window);

    ~WaylandIdleInhibitor() override;
    void setInhibited(bool inhibited) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WaylandIdleInhibitor(QWindow *window, wl_display *display, wl_event_queue *queue,
                         zwp_idle_inhibit_manager_v1 *manager);
    void update();
    void release();

    QPointer<QWindow> m_window;
    wl_display *m_display;
    wl_event_queue *m_queue;
    zwp_idle_inhibit_manager_v1 *m_manager;
    zwp_idle_inhibitor_v1 *m_inhibitor = nullptr;
    bool m_wanted = false;
};

} // namespace zentrova
