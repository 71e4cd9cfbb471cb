#pragma once

#include <QColor>
#include <QObject>

#include <optional>

namespace zentrova {

// Where the system's colour-scheme preference comes from on this platform.
class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // True for a dark preference, false for light, nothing when this source does not know.
    virtual std::optional<bool> prefersDark() const = 0;

signals:
    void changed();
};

// A window colour darker than mid-grey means the platform's palette is a dark one.
bool isDarkWindowColor(const QColor &window);
// The desktop portal's org.freedesktop.appearance color-scheme: 1 dark, 2 light, 0 no preference.
std::optional<bool> portalSchemeIsDark(uint value);
// The Windows AppsUseLightTheme value: 0 dark, anything else light.
bool appsUseLightThemeIsDark(quint32 value);

// The best source the platform and the Qt version offer: QStyleHints::colorScheme where Qt has
// it, else the desktop portal on Linux or the registry on Windows, each falling back to the
// palette's window colour when it has no answer.
ColorSchemeSource *createPlatformColorSchemeSource(QObject *parent);

} // namespace zentrova
