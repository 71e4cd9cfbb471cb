/*
 * Keeps m_dark in step with the user's light or dark app setting in the registry. The constructor
 * reads it once and arms a notification; each one wakes m_notifier, whose handler reads again,
 * re-arms and emits changed() only if the answer differs. Without the key m_dark stays empty, and
 * without the event the first reading stays.
 */
#include "ui/registrycolorscheme_win.h"

#include <QWinEventNotifier>

#include <qt_windows.h>

namespace zentrova {

RegistryColorScheme::RegistryColorScheme(QObject *parent)
    : ColorSchemeSource(parent) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER,
                      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                      KEY_READ | KEY_NOTIFY, &key) != ERROR_SUCCESS)
        return;
    m_key = key;
    read();
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        return;
    m_event = event;
    m_notifier = new QWinEventNotifier(event, this);
    connect(m_notifier, &QWinEventNotifier::activated, this, [this] {
        const auto before = m_dark;
        read();
        arm(); // a notification fires once; ask for the next one
        if (m_dark != before)
            emit changed();
    });
    arm();
}

RegistryColorScheme::~RegistryColorScheme() {
    // The notifier waits on the event, so it must go before the handle is closed; left to
    // ~QObject, it would outlive it.
    delete m_notifier;
    if (m_event)
        CloseHandle(static_cast<HANDLE>(m_event));
    if (m_key)
        RegCloseKey(static_cast<HKEY>(m_key));
}

void RegistryColorScheme::read() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    // A missing value, another type or data longer than a DWORD all leave no preference.
    if (RegQueryValueExW(static_cast<HKEY>(m_key), L"AppsUseLightTheme", nullptr, &type,
                         reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD)
        m_dark = appsUseLightThemeIsDark(value);
    else
        m_dark.reset();
}

void RegistryColorScheme::arm() {
    RegNotifyChangeKeyValue(static_cast<HKEY>(m_key), FALSE, REG_NOTIFY_CHANGE_LAST_SET,
                            static_cast<HANDLE>(m_event), TRUE);
}

} // namespace zentrova
