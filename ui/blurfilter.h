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

// The same blur of one channel of w x h values, row after row, in place; `scratch` holds as
// many. For an image of one colour (a shadow's layer) blurring its alpha alone is enough.
void blurPlane(float *plane, float *scratch, int w, int h, qreal sigma, BlurEdges edges);
// A blurred value as a channel level, 0 to 255: rounded half away from zero, as lround would
// (a sum may dip a hair below zero), without a library call per value.
inline int planeValue(float v) {
    return v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(double(v) + 0.5);
}

} // namespace zentrova
