#include "ui/accessspinnerring.h"

#include <QPainter>
#include <QPen>

namespace zentrova {

SpinnerRing::SpinnerRing(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SpinnerRing::setTrackColor(const QColor &color) {
    if (m_trackColor == color)
        return;
    m_trackColor = color;
    update();
    emit trackColorChanged();
}

void SpinnerRing::setArcColor(const QColor &color) {
    if (m_arcColor == color)
        return;
    m_arcColor = color;
    update();
    emit arcColorChanged();
}

void SpinnerRing::setStrokeWidth(qreal width) {
    if (qFuzzyCompare(m_strokeWidth, width))
        return;
    m_strokeWidth = width;
    update();
    emit strokeWidthChanged();
}

void SpinnerRing::paint(QPainter *painter) {
    const qreal inset = m_strokeWidth / 2;
    const QRectF circle = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (circle.width() <= 0 || circle.height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // QPainter angles are in 1/16 degree, counter-clockwise from three o'clock; the top quarter
    // runs from 45 to 135 degrees. The two parts do not overlap, so a translucent track stays even.
    constexpr int sixteenths = 16;
    QPen pen(m_trackColor, m_strokeWidth, Qt::SolidLine, Qt::FlatCap);
    painter->setPen(pen);
    painter->drawArc(circle, 135 * sixteenths, 270 * sixteenths);
    pen.setColor(m_arcColor);
    painter->setPen(pen);
    painter->drawArc(circle, 45 * sixteenths, 90 * sixteenths);
}

} // namespace zentrova
