#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QtGlobal>

namespace zentrova::test {

// Text pixels whose colour is not a mix of the text's and the background's: the three channels of
// a greyscale-antialiased edge stand at one common share between the two colours, a sub-pixel
// edge's do not (orange and blue fringes). Meant where background and text differ enough in
// every channel for the share to be read.
inline int fringePixels(const QImage &image, QRect rect, QColor background, QColor text) {
    rect &= image.rect();
    const int b[3] = {background.red(), background.green(), background.blue()};
    const int f[3] = {text.red(), text.green(), text.blue()};
    int fringes = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            double lo = 2, hi = -1;
            for (int i = 0; i < 3; ++i) {
                const double share = double(c[i] - b[i]) / (f[i] - b[i]);
                lo = qMin(lo, share);
                hi = qMax(hi, share);
            }
            fringes += hi - lo > 0.25 ? 1 : 0;
        }
    return fringes;
}

} // namespace zentrova::test
