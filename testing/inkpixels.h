#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QtGlobal>

namespace zentrova::test {

// Whether a pixel is `b` give or take `tolerance` in each channel.
inline bool near(QRgb a, QColor b, int tolerance) {
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// Rows of `rect` holding a pixel near `color` (within 40 a channel): the ink's height.
inline int inkHeight(const QImage &image, QRect rect, QColor color) {
    rect &= image.rect();
    int top = -1, bottom = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (near(image.pixel(x, y), color, 40)) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace zentrova::test
