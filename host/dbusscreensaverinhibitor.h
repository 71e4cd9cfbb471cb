#pragma once

#include "screensaverinhibitor.h"

#include <QObject>

namespace zentrova {

// Linux desktops: org.freedesktop.ScreenSaver Inhibit/UnInhibit on the session bus, which the
// common desktops also honour for display power saving. Without a session bus or the service,
// nothing happens.
class DBusScreenSaverInhibitor final : public QObject, public ScreenSaverInhibitor {
    Q_OBJECT
public:
    explicit DBusScreenSaverInhibitor(QObject *parent = nullptr);
    ~DBusScreenSaverInhibitor() override;

    void setInhibited(bool inhibited) override;

private:
    void release();

    bool m_wanted = false;
    bool m_requestPending = false;
    quint32 m_cookie = 0;
    bool m_haveCookie = false;
};

} // namespace zentrova
