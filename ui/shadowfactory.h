#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zentrova {

// Lays out pre-blurred shadow images for QML: given the theme's shadow layers, a corner radius
// and the element's size, the image source, where to put it and its nine-patch borders.
class ShadowFactory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // layers: [{x, y, blur, color}, ...] as in Theme. Returns {source, marginLeft, marginTop,
    // marginRight, marginBottom, borderLeft, borderTop, borderRight, borderBottom}, all in
    // logical pixels; an empty source for an empty or zero-sized element. The image is drawn at
    // `devicePixelRatio` (the window's, which the image item applies to it), up to
    // shadowimage::kMaxScale.
    Q_INVOKABLE QVariantMap ninePatch(const QVariantList &layers, qreal radius, qreal width,
                                      qreal height, qreal devicePixelRatio = 1) const;
};

} // namespace zentrova
