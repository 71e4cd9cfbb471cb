#pragma once

#include "ui/colorschemesource.h"

class QWinEventNotifier;

namespace zentrova {

// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize\AppsUseLightTheme, followed
// through RegNotifyChangeKeyValue. Knows nothing where the value does not exist.
class RegistryColorScheme : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit RegistryColorScheme(QObject *parent = nullptr);
    ~RegistryColorScheme() override;
    std::optional<bool> prefersDark() const override { return m_dark; }

private:
    void read();
    void arm();

    void *m_key = nullptr;   // HKEY
    void *m_event = nullptr; // HANDLE
    QWinEventNotifier *m_notifier = nullptr;
    std::optional<bool> m_dark;
};

} // namespace zentrova
