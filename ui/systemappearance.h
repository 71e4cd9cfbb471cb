#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zentrova {

class ColorSchemeSource;

// What the system prefers for the display: a dark colour scheme (live) and whether the primary
// pointing device can hover. The root QML binds Theme.dark and Theme.canHover to these.
class SystemAppearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool canHover READ canHover CONSTANT)

public:
    SystemAppearance(ColorSchemeSource *source, bool canHover, QObject *parent = nullptr);
    static SystemAppearance *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    bool dark() const { return m_dark; }
    bool canHover() const { return m_canHover; }

signals:
    void darkChanged();

private:
    void update();

    ColorSchemeSource *m_source;
    bool m_canHover;
    bool m_dark = false;
};

} // namespace zentrova
