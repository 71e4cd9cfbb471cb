#include "xcbscreensaverinhibitor.h"

#include <QGuiApplication>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace zentrova {

std::unique_ptr<XcbScreenSaverInhibitor>
XcbScreenSaverInhibitor::create(xcb_connection_t *connection) {
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(connection, &xcb_screensaver_id);
    if (!extension || !extension->present)
        return nullptr;
    xcb_screensaver_query_version_reply_t *version = xcb_screensaver_query_version_reply(
        connection, xcb_screensaver_query_version(connection, 1, 1), nullptr);
    if (!version)
        return nullptr;
    const bool canSuspend =
        version->server_major_version > 1 ||
        (version->server_major_version == 1 && version->server_minor_version >= 1);
    std::free(version);
    if (!canSuspend)
        return nullptr;
    return std::unique_ptr<XcbScreenSaverInhibitor>(new XcbScreenSaverInhibitor(connection));
}

std::unique_ptr<XcbScreenSaverInhibitor> XcbScreenSaverInhibitor::forApplication() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? create(x11->connection()) : nullptr;
}

XcbScreenSaverInhibitor::XcbScreenSaverInhibitor(xcb_connection_t *connection)
    : m_connection(connection) {}

XcbScreenSaverInhibitor::~XcbScreenSaverInhibitor() {
    setInhibited(false);
}

void XcbScreenSaverInhibitor::setInhibited(bool inhibited) {
    // Suspensions nest per client, so only a change is sent.
    if (inhibited == m_suspended)
        return;
    m_suspended = inhibited;
    xcb_screensaver_suspend(m_connection, inhibited ? 1 : 0);
    xcb_flush(m_connection);
}

} // namespace zentrova
