#pragma once

#include "ui/colorschemesource.h"

#include <QDBusVariant>

namespace zentrova {

// The freedesktop portal's org.freedesktop.appearance color-scheme, read once at start and then
// followed through the portal's SettingChanged signal. Knows nothing until the portal answered,
// and nothing without a session bus or portal.
class PortalColorScheme : public ColorSchemeSource {
    Q_OBJECT
public:
    explicit PortalColorScheme(QObject *parent = nullptr);
    std::optional<bool> prefersDark() const override { return m_dark; }

private slots:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void apply(const QVariant &value);

    std::optional<bool> m_dark;
};

} // namespace zentrova
