#include "ui/colorschemesource.h"

#include "ui/palettecolorscheme.h"

#include <QGuiApplication>
#include <QStyleHints>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
#include "ui/portalcolorscheme_linux.h"
#endif
#if defined(Q_OS_WIN)
#include "ui/registrycolorscheme_win.h"
#endif

namespace zentrova {

bool isDarkWindowColor(const QColor &window) {
    return window.lightness() < 128;
}

std::optional<bool> portalSchemeIsDark(uint value) {
    switch (value) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

bool appsUseLightThemeIsDark(quint32 value) {
    return value == 0;
}

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
class StyleHintsColorScheme : public ColorSchemeSource {
public:
    explicit StyleHintsColorScheme(QObject *parent)
        : ColorSchemeSource(parent) {
        connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
                &ColorSchemeSource::changed);
    }
    std::optional<bool> prefersDark() const override {
        switch (QGuiApplication::styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark:
            return true;
        case Qt::ColorScheme::Light:
            return false;
        default:
            return std::nullopt;
        }
    }
};
#endif

// Asks the platform source first and the palette when it has no answer.
class FallbackColorScheme : public ColorSchemeSource {
public:
    FallbackColorScheme(ColorSchemeSource *primary, QObject *parent)
        : ColorSchemeSource(parent)
        , m_primary(primary)
        , m_palette(new PaletteColorScheme(this)) {
        if (m_primary) {
            m_primary->setParent(this);
            connect(m_primary, &ColorSchemeSource::changed, this, &ColorSchemeSource::changed);
        }
        connect(m_palette, &ColorSchemeSource::changed, this, &ColorSchemeSource::changed);
    }
    std::optional<bool> prefersDark() const override {
        if (m_primary) {
            if (const auto dark = m_primary->prefersDark())
                return dark;
        }
        return m_palette->prefersDark();
    }

private:
    ColorSchemeSource *m_primary;
    ColorSchemeSource *m_palette;
};

} // namespace

ColorSchemeSource *createPlatformColorSchemeSource(QObject *parent) {
    ColorSchemeSource *primary = nullptr;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    primary = new StyleHintsColorScheme(nullptr);
#elif defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    primary = new PortalColorScheme(nullptr);
#elif defined(Q_OS_WIN)
    primary = new RegistryColorScheme(nullptr);
#endif
    return new FallbackColorScheme(primary, parent);
}

} // namespace zentrova
