#pragma once

#include <QImage>

namespace zentrova {

// Approximates a Gaussian blur of standard deviation `sigma` px by three successive box blurs,
// each run horizontally and then vertically, with the image's edge pixels repeated outwards so the
// borders do not darken. The result is premultiplied ARGB32 of the same size. Used where no
// shaders are available (the software scene graph) to blur a snapshot once per refresh.
QImage gaussianBlur(const QImage &source, qreal sigma);

} // namespace zentrova
