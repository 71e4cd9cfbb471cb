#include "dbusscreensaverinhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zentrova {

namespace {
const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

DBusScreenSaverInhibitor::DBusScreenSaverInhibitor(QObject *parent)
    : QObject(parent) {}

DBusScreenSaverInhibitor::~DBusScreenSaverInhibitor() {
    m_wanted = false;
    release();
}

void DBusScreenSaverInhibitor::setInhibited(bool inhibited) {
    m_wanted = inhibited;
    if (!inhibited) {
        release();
        return;
    }
    if (m_haveCookie || m_requestPending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Inhibit"));
    call << QStringLiteral("zentrova-painel") << QStringLiteral("Painel de senhas em exibição");
    m_requestPending = true;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_requestPending = false;
        QDBusPendingReply<quint32> reply = *w;
        if (reply.isError())
            return;
        m_cookie = reply.value();
        m_haveCookie = true;
        if (!m_wanted) // released while the request was under way
            release();
    });
}

void DBusScreenSaverInhibitor::release() {
    if (!m_haveCookie)
        return;
    m_haveCookie = false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("UnInhibit"));
    call << m_cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace zentrova
