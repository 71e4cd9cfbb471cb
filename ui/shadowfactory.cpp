/*
 * Turns QML shadow layers into a nine-patch description. The source URL encodes the reduced shape
 * from geometryFor(), not the element's size, so large elements can share one image; the drawing
 * happens when the provider decodes that URL.
 */
#include "ui/shadowfactory.h"

#include "ui/shadowimage.h"
#include "ui/shadowimageprovider.h"

#include <QColor>

#include <cmath>

namespace zentrova {

QVariantMap ShadowFactory::ninePatch(const QVariantList &layers, qreal radius, qreal width,
                                     qreal height, qreal devicePixelRatio) const {
    QList<shadowimage::Layer> list;
    for (const QVariant &v : layers) {
        const QVariantMap m = v.toMap();
        shadowimage::Layer l;
        l.x = m.value(QStringLiteral("x")).toReal();
        l.y = m.value(QStringLiteral("y")).toReal();
        l.blur = m.value(QStringLiteral("blur")).toReal();
        l.color = m.value(QStringLiteral("color")).value<QColor>();
        if (!l.color.isValid())
            l.color = QColor(m.value(QStringLiteral("color")).toString());
        list << l;
    }
    // Rounded up, so a width of 0.4 counts as 1, while 0 yields just an empty source, without
    // margins or borders.
    const QSize element(int(std::ceil(width)), int(std::ceil(height)));
    if (list.isEmpty() || element.width() < 1 || element.height() < 1)
        return {{QStringLiteral("source"), QString()}};

    // One layer with y 4 and blur 8 at radius 10 caps the shape at 38 x 38, with margins of 4
    // above, 12 below and 8 at each side.
    const auto g = shadowimage::geometryFor(list, radius, element);
    // decode() refuses scales outside this range; zero, negative, NaN and infinite ratios fall
    // back to 1.
    const qreal scale = devicePixelRatio > 0 && std::isfinite(devicePixelRatio)
                            ? std::min(devicePixelRatio, shadowimage::kMaxScale)
                            : 1;
    const shadowimage::Spec spec{list, radius, g.shape, scale};
    return {
        {QStringLiteral("source"),
         QStringLiteral("image://%1/%2")
             .arg(QLatin1String(ShadowImageProvider::kId), shadowimage::encode(spec))},
        {QStringLiteral("marginLeft"), g.marginLeft},
        {QStringLiteral("marginTop"), g.marginTop},
        {QStringLiteral("marginRight"), g.marginRight},
        {QStringLiteral("marginBottom"), g.marginBottom},
        {QStringLiteral("borderLeft"), g.borderLeft},
        {QStringLiteral("borderTop"), g.borderTop},
        {QStringLiteral("borderRight"), g.borderRight},
        {QStringLiteral("borderBottom"), g.borderBottom},
    };
}

} // namespace zentrova
