#include "ui/iconshape.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace zentrova {

namespace {

constexpr qreal kGrid = 24;

QPointF polar(qreal radius, qreal degrees) {
    const qreal a = degrees * std::numbers::pi / 180.0;
    return {12 + radius * std::cos(a), 12 + radius * std::sin(a)};
}

// Six teeth whose ends are arcs of radius 10 about the centre, joined by arcs of the root circle.
QPainterPath gearPath() {
    constexpr int teeth = 6;
    constexpr qreal outer = 10;
    constexpr qreal root = 7.4;
    constexpr qreal tipHalf = 13;  // half the angle of a tooth's curved end
    constexpr qreal baseHalf = 19; // half the angle of a tooth where it meets the root circle
    const QRectF outerBox(12 - outer, 12 - outer, 2 * outer, 2 * outer);
    const QRectF rootBox(12 - root, 12 - root, 2 * root, 2 * root);

    QPainterPath path;
    for (int i = 0; i < teeth; ++i) {
        const qreal c = -90 + i * 360.0 / teeth;
        const QPointF baseStart = polar(root, c - baseHalf);
        if (i == 0)
            path.moveTo(baseStart);
        path.lineTo(polar(outer, c - tipHalf));
        // QPainterPath angles run counter-clockwise with y up; the grid's y runs down.
        path.arcTo(outerBox, -(c - tipHalf), -2 * tipHalf);
        path.lineTo(polar(root, c + baseHalf));
        const qreal next = c + 360.0 / teeth - baseHalf;
        path.arcTo(rootBox, -(c + baseHalf), -(next - (c + baseHalf)));
    }
    path.closeSubpath();
    path.addEllipse(QPointF(12, 12), 3, 3);
    return path;
}

} // namespace

IconShape::IconShape(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void IconShape::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    update();
}

void IconShape::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void IconShape::setStrokeWidth(qreal width) {
    if (qFuzzyCompare(width, m_strokeWidth))
        return;
    m_strokeWidth = width;
    emit strokeWidthChanged();
    update();
}

QPainterPath IconShape::gridPath(const QString &name) {
    QPainterPath path;
    if (name == QLatin1String("gear")) {
        path = gearPath();
    } else if (name == QLatin1String("cross")) {
        path.moveTo(18, 6);
        path.lineTo(6, 18);
        path.moveTo(6, 6);
        path.lineTo(18, 18);
    } else if (name == QLatin1String("alert")) {
        path.addEllipse(QPointF(12, 12), 10, 10);
        path.moveTo(12, 8);
        path.lineTo(12, 12);
        path.moveTo(12, 16);
        path.lineTo(12.01, 16);
    }
    return path;
}

void IconShape::paint(QPainter *painter) {
    const QPainterPath path = gridPath(m_name);
    if (path.isEmpty() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->scale(width() / kGrid, height() / kGrid);
    QPen pen(m_color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

} // namespace zentrova
