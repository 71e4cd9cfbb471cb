#include "waylandidleinhibitor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <qpa/qplatformnativeinterface.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <cstring>

namespace zentrova {

namespace {

void announceGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                    uint32_t) {
    auto *manager = static_cast<zwp_idle_inhibit_manager_v1 **>(data);
    if (*manager || std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) != 0)
        return;
    *manager = static_cast<zwp_idle_inhibit_manager_v1 *>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

void removeGlobal(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener = {announceGlobal, removeGlobal};

wl_surface *surfaceOf(QWindow *window) {
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native || !window->handle())
        return nullptr;
    return static_cast<wl_surface *>(
        native->nativeResourceForWindow(QByteArrayLiteral("surface"), window));
}

} // namespace

std::unique_ptr<WaylandIdleInhibitor> WaylandIdleInhibitor::create(QWindow *window) {
    if (!window || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration(
                                 QByteArrayLiteral("wl_display")))
                           : nullptr;
    if (!display)
        return nullptr;
    // The manager is looked up on a queue of our own: Qt dispatches its queue on its own terms,
    // and nothing of ours ever has an event to dispatch after this round trip.
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    zwp_idle_inhibit_manager_v1 *manager = nullptr;
    wl_registry_add_listener(registry, &registryListener, &manager);
    const bool answered = wl_display_roundtrip_queue(display, queue) >= 0;
    wl_registry_destroy(registry);
    if (!answered || !manager) {
        if (manager)
            zwp_idle_inhibit_manager_v1_destroy(manager);
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    return std::unique_ptr<WaylandIdleInhibitor>(
        new WaylandIdleInhibitor(window, display, queue, manager));
}

WaylandIdleInhibitor::WaylandIdleInhibitor(QWindow *window, wl_display *display,
                                           wl_event_queue *queue,
                                           zwp_idle_inhibit_manager_v1 *manager)
    : m_window(window)
    , m_display(display)
    , m_queue(queue)
    , m_manager(manager) {
    window->installEventFilter(this);
}

WaylandIdleInhibitor::~WaylandIdleInhibitor() {
    release();
    zwp_idle_inhibit_manager_v1_destroy(m_manager);
    wl_display_flush(m_display);
    wl_event_queue_destroy(m_queue);
}

void WaylandIdleInhibitor::setInhibited(bool inhibited) {
    m_wanted = inhibited;
    update();
}

bool WaylandIdleInhibitor::eventFilter(QObject *watched, QEvent *event) {
    // Qt gives a window a new surface each time it is shown again, and the old inhibitor dies
    // with the old one: drop it on hiding, make a new one once the window is exposed.
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Hide:
            release();
            break;
        case QEvent::PlatformSurface:
            if (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                release();
            break;
        case QEvent::Expose:
            update();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WaylandIdleInhibitor::update() {
    if (!m_wanted || !m_window || !m_window->isVisible()) {
        release();
        return;
    }
    if (m_inhibitor)
        return;
    wl_surface *surface = surfaceOf(m_window);
    if (!surface)
        return; // made once the window is exposed
    m_inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(m_manager, surface);
    wl_display_flush(m_display);
}

void WaylandIdleInhibitor::release() {
    if (!m_inhibitor)
        return;
    zwp_idle_inhibitor_v1_destroy(m_inhibitor);
    m_inhibitor = nullptr;
    wl_display_flush(m_display);
}

} // namespace zentrova
