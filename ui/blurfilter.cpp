#include "ui/blurfilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace zentrova {
namespace {

// Widths of three box filters whose succession has the variance of a Gaussian of `sigma`.
std::array<int, 3> boxWidths(qreal sigma) {
    constexpr int passes = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
        (-4.0 * lower - 4.0);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[i] = i < lowerCount ? lower : upper;
    return widths;
}

// One running-sum box pass of half-width `r` along each row, over the four premultiplied
// channels at once (each channel keeps its own sum).
void boxPassRows(const float *src, float *dst, int w, int h, int r, BlurEdges edges) {
    const float scale = 1.0f / float(2 * r + 1);
    const bool repeat = edges == BlurEdges::Repeat;
    for (int line = 0; line < h; ++line) {
        const float *in = src + qsizetype(line) * w * 4;
        float *out = dst + qsizetype(line) * w * 4;
        // A pixel outside the row: the nearest edge pixel, or none (reads as zero).
        auto pixel = [&](int i) -> const float * {
            if (i < 0 || i >= w) {
                if (!repeat)
                    return nullptr;
                i = std::clamp(i, 0, w - 1);
            }
            return in + qsizetype(i) * 4;
        };
        float acc[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i) {
            if (const float *p = pixel(i))
                for (int c = 0; c < 4; ++c)
                    acc[c] += p[c];
        }
        for (int i = 0; i < w; ++i) {
            for (int c = 0; c < 4; ++c)
                out[qsizetype(i) * 4 + c] = acc[c] * scale;
            const float *next = pixel(i + r + 1);
            const float *gone = pixel(i - r);
            for (int c = 0; c < 4; ++c)
                acc[c] += (next ? next[c] : 0.0f) - (gone ? gone[c] : 0.0f);
        }
    }
}

// The same pass down each column, taken a row at a time: every column's running sums advance
// together, so memory is read in order instead of a row's length apart. Each sum gets the same
// additions in the same order as when walking its column, so the result is the same.
void boxPassColumns(const float *src, float *dst, int w, int h, int r, BlurEdges edges) {
    const qsizetype rowLength = qsizetype(w) * 4;
    const float scale = 1.0f / float(2 * r + 1);
    const bool repeat = edges == BlurEdges::Repeat;
    // A row outside the image: the nearest edge row, or none (reads as zero).
    auto row = [&](int i) -> const float * {
        if (i < 0 || i >= h) {
            if (!repeat)
                return nullptr;
            i = std::clamp(i, 0, h - 1);
        }
        return src + qsizetype(i) * rowLength;
    };
    std::vector<float> acc(size_t(rowLength), 0.0f);
    for (int i = -r; i <= r; ++i) {
        if (const float *p = row(i))
            for (qsizetype k = 0; k < rowLength; ++k)
                acc[k] += p[k];
    }
    for (int i = 0; i < h; ++i) {
        float *out = dst + qsizetype(i) * rowLength;
        for (qsizetype k = 0; k < rowLength; ++k)
            out[k] = acc[k] * scale;
        const float *in = row(i + r + 1);
        const float *gone = row(i - r);
        for (qsizetype k = 0; k < rowLength; ++k)
            acc[k] += (in ? in[k] : 0.0f) - (gone ? gone[k] : 0.0f);
    }
}

} // namespace

QImage gaussianBlur(const QImage &source, qreal sigma, BlurEdges edges) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || sigma <= 0)
        return image;
    const int w = image.width();
    const int h = image.height();
    // Every element is written before it is read: no need to clear 8 bytes a pixel first.
    const size_t count = size_t(w) * size_t(h) * 4;
    const std::unique_ptr<float[]> a(new float[count]);
    const std::unique_ptr<float[]> b(new float[count]);
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        float *p = &a[size_t(y) * size_t(w) * 4];
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = float(qRed(line[x]));
            p[1] = float(qGreen(line[x]));
            p[2] = float(qBlue(line[x]));
            p[3] = float(qAlpha(line[x]));
        }
    }
    for (int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r <= 0)
            continue;
        boxPassRows(a.get(), b.get(), w, h, r, edges);
        boxPassColumns(b.get(), a.get(), w, h, r, edges);
    }
    // Rounds half away from zero like lround on what can come out (a sum may dip a hair below
    // zero), without a library call per channel.
    const auto channel = [](float v) {
        return int(std::clamp(std::floor(double(v) + 0.5), 0.0, 255.0));
    };
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float *p = &a[size_t(y) * size_t(w) * 4];
        for (int x = 0; x < w; ++x, p += 4) {
            const int alpha = channel(p[3]);
            // Premultiplied colour never exceeds its alpha.
            line[x] = qRgba(std::min(channel(p[0]), alpha), std::min(channel(p[1]), alpha),
                            std::min(channel(p[2]), alpha), alpha);
        }
    }
    return image;
}

} // namespace zentrova
