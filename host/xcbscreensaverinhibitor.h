#pragma once

#include "screensaverinhibitor.h"

#include <memory>

struct xcb_connection_t;

namespace zentrova {

// Bare X servers (no desktop, no screen-saver service): the X screen-saver extension's suspend
// request. On X.Org one idle timer drives both the screen saver and display power saving, and a
// suspension stops it, so neither blanks the screen. The server drops a client's suspension when
// its connection closes: a panel that dies never leaves the screen awake for good.
class XcbScreenSaverInhibitor final : public ScreenSaverInhibitor {
public:
    // Null when the server lacks the extension or its suspend request (version 1.1).
    static std::unique_ptr<XcbScreenSaverInhibitor> create(xcb_connection_t *connection);
    // The one on the application's own X connection; null unless Qt runs on X (xcb).
    static std::unique_ptr<XcbScreenSaverInhibitor> forApplication();

    ~XcbScreenSaverInhibitor() override;
    void setInhibited(bool inhibited) override;

private:
    explicit XcbScreenSaverInhibitor(xcb_connection_t *connection);

    xcb_connection_t *m_connection;
    bool m_suspended = false;
};

} // namespace zentrova
