/*
 * Reduces a source's optional answer to a plain dark flag for QML and signals only when it flips;
 * hover ability is fixed at construction.
 */
#include "ui/systemappearance.h"

#include "ui/colorschemesource.h"
#include "ui/hovercapability.h"

namespace zentrova {

SystemAppearance::SystemAppearance(ColorSchemeSource *source, bool canHover, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_canHover(canHover) {
    if (m_source) {
        // Takes ownership: the source is deleted with this object.
        m_source->setParent(this);
        connect(m_source, &ColorSchemeSource::changed, this, &SystemAppearance::update);
    }
    update();
}

SystemAppearance *SystemAppearance::create(QQmlEngine *, QJSEngine *) {
    return new SystemAppearance(createPlatformColorSchemeSource(nullptr), primaryPointerCanHover());
}

void SystemAppearance::update() {
    // No source or no answer counts as light.
    const bool dark = m_source && m_source->prefersDark().value_or(false);
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

} // namespace zentrova
