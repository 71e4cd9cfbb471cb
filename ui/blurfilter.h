#pragma once

#include <QImage>

namespace zentrova {

// What lies beyond the image's border while blurring.
enum class BlurEdges {
    Repeat,      // the edge pixels repeated outwards: a blurred snapshot keeps its borders
    Transparent, // nothing: a shadow fades out into the margin
};

// Approximates a Gaussian blur of standard deviation `sigma` px by three successive box blurs,
// each run horizontally and then vertically, in floating point so faint shadows keep their
// smooth falloff. The result is premultiplied ARGB32 of the same size. The one CPU blur of the
// UI: shadows are blurred once per size, and the software scene graph's dialog backdrop once per
// refresh.
QImage gaussianBlur(const QImage &source, qreal sigma, BlurEdges edges = BlurEdges::Repeat);

} // namespace zentrova
