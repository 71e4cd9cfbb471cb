// Pre-blurred nine-patch shadows: layout, the provider path, and the blur itself.
#include "ui/shadowimage.h"
#include "ui/shadowimageprovider.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

// A column of the current data row, where a value (not a declaration) is wanted.
#define DATA(T, name) (*static_cast<T *>(QTest::qData(#name, ::qMetaTypeId<T>())))

using namespace zentrova::shadowimage;
using zentrova::ShadowImageProvider;

namespace {

const QList<Layer> kGlow{{0, 50, 160, QColor(0xB4, 0x7A, 0x11, 0x73)}};
const QList<Layer> kSmall{{0, 1, 2, QColor(0x0E, 0x1A, 0x2B, 0x0D)},
                          {0, 2, 6, QColor(0x0E, 0x1A, 0x2B, 0x0F)}};

qint64 alphaSum(const QImage &image) {
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

} // namespace

class TestShadowImage : public QObject {
    Q_OBJECT

private slots:
    void geometry_data() {
        QTest::addColumn<QList<Layer>>("layers");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QSize>("element");
        QTest::addColumn<QSize>("shape");
        QTest::addColumn<QList<int>>("margins"); // left, top, right, bottom
        // Reach 160 across, 160 + 50 down from the top and 160 - 50 up from the bottom beyond the
        // 28 px corners: the shape never needs to be larger than that.
        QTest::newRow("large card: capped shape")
            << kGlow << qreal(28) << QSize(1040, 760) << QSize(378, 378)
            << QList<int>{160, 110, 160, 210};
        QTest::newRow("small card: exact shape")
            << kGlow << qreal(28) << QSize(360, 280) << QSize(360, 280)
            << QList<int>{160, 110, 160, 210};
        QTest::newRow("two layers")
            << kSmall << qreal(10) << QSize(448, 300) << QSize(34, 34) << QList<int>{6, 4, 6, 8};
    }
    void geometry() {
        QFETCH(QList<Layer>, layers);
        QFETCH(qreal, radius);
        QFETCH(QSize, element);
        QFETCH(QList<int>, margins);
        const Geometry g = geometryFor(layers, radius, element);
        QCOMPARE(g.shape, DATA(QSize, shape));
        QCOMPARE((QList<int>{g.marginLeft, g.marginTop, g.marginRight, g.marginBottom}), margins);
        QCOMPARE(g.image.width(), g.shape.width() + g.marginLeft + g.marginRight + kMiddle - 1);
        // A middle of kMiddle columns and rows, repeated over the element.
        QCOMPARE(g.borderLeft + g.borderRight + kMiddle, g.image.width());
        QCOMPARE(g.borderTop + g.borderBottom + kMiddle, g.image.height());
    }

    // The middle's columns and rows are copies of one: repeated, they look as that one
    // stretched.
    void middleIsOneColumnAndRow() {
        const Spec spec{kGlow, 28, QSize(478, 478)};
        const QImage image = render(spec);
        const Geometry g = geometryFor(spec.layers, spec.radius, spec.shape);
        QCOMPARE(image.size(), g.image);
        for (int y = 0; y < image.height(); y += 7)
            for (int i = 1; i < kMiddle; ++i)
                QCOMPARE(image.pixel(g.borderLeft + i, y), image.pixel(g.borderLeft, y));
        for (int x = 0; x < image.width(); x += 7)
            for (int i = 1; i < kMiddle; ++i)
                QCOMPARE(image.pixel(x, g.borderTop + i), image.pixel(x, g.borderTop));
        // Beyond the middle the shadow goes on: below the shape, and on its far side.
        const int below = g.image.height() - g.marginBottom / 2;
        QVERIFY(qAlpha(image.pixel(g.borderLeft, below)) > 0);
        QVERIFY(qAlpha(image.pixel(g.image.width() - g.marginRight - 1, g.borderTop)) > 0);
    }

    // On a scaled screen the image item draws the image at the window's ratio and multiplies the
    // borders by it: the shadow must be the one at 1, drawn at that resolution, with a middle
    // of identical columns and rows wherever the scaled borders fall.
    void scaledShadowIsTheSameShadowAtItsRatio_data() {
        QTest::addColumn<QList<Layer>>("layers");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QSize>("shape");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("tolerance"); // levels of alpha; blurs of 1 px differ by more
        for (qreal scale : {1.25, 4.0 / 3, 1.5, 2.0, 3.0}) {
            QTest::addRow("glow at %g", scale)
                << kGlow << qreal(28) << QSize(378, 378) << scale << 3;
            QTest::addRow("shadow-sm at %g", scale)
                << kSmall << qreal(10) << QSize(34, 34) << scale << 6;
        }
    }
    void scaledShadowIsTheSameShadowAtItsRatio() {
        QFETCH(QList<Layer>, layers);
        QFETCH(qreal, radius);
        QFETCH(QSize, shape);
        QFETCH(qreal, scale);
        QFETCH(int, tolerance);
        const QImage plain = render(Spec{layers, radius, shape});
        const QImage scaled = render(Spec{layers, radius, shape, scale});
        const Geometry g = geometryFor(layers, radius, shape);
        QCOMPARE(scaled.size(),
                 QSize(qRound(g.image.width() * scale), qRound(g.image.height() * scale)));

        // The middle the item repeats, as it takes it: from the scaled left and top borders to
        // the scaled right and bottom ones.
        const int left = int(std::floor(g.borderLeft * scale));
        const int right = int(std::ceil(scaled.width() - g.borderRight * scale)) - 1;
        const int top = int(std::floor(g.borderTop * scale));
        const int bottom = int(std::ceil(scaled.height() - g.borderBottom * scale)) - 1;
        QVERIFY(right - left + 1 >= int(kMiddle * scale) - 1);
        const auto near = [](QRgb a, QRgb b, int levels) {
            return qAbs(qAlpha(a) - qAlpha(b)) <= levels && qAbs(qRed(a) - qRed(b)) <= levels &&
                   qAbs(qGreen(a) - qGreen(b)) <= levels && qAbs(qBlue(a) - qBlue(b)) <= levels;
        };
        for (int y = 0; y < scaled.height(); y += 3)
            for (int x = left; x <= right; ++x)
                QVERIFY2(near(scaled.pixel(x, y), scaled.pixel(left, y), 1),
                         qPrintable(QStringLiteral("column %1 of %2..%3, row %4")
                                        .arg(x)
                                        .arg(left)
                                        .arg(right)
                                        .arg(y)));
        for (int x = 0; x < scaled.width(); x += 3)
            for (int y = top; y <= bottom; ++y)
                QVERIFY2(
                    near(scaled.pixel(x, y), scaled.pixel(x, top), 1),
                    qPrintable(QStringLiteral("row %1 of %2..%3").arg(y).arg(top).arg(bottom)));

        // Outside the middle, the shadow at 1 where it lies at the same logical place: from the
        // left and top edges before the borders, from the right and bottom ones after them.
        const auto device = [scale](int logical) {
            return int(std::floor((logical + 0.5) * scale));
        };
        int worst = 0;
        for (int y = 0; y < g.image.height(); y += 2) {
            const bool before = y < g.borderTop;
            const bool after = y >= g.image.height() - g.borderBottom;
            if (!before && !after)
                continue;
            const int sy =
                before ? device(y) : scaled.height() - 1 - device(g.image.height() - 1 - y);
            for (int x = 0; x < g.image.width(); x += 2) {
                const bool leftPart = x < g.borderLeft;
                if (!leftPart && x < g.image.width() - g.borderRight)
                    continue;
                const int sx =
                    leftPart ? device(x) : scaled.width() - 1 - device(g.image.width() - 1 - x);
                worst =
                    std::max(worst, qAbs(qAlpha(plain.pixel(x, y)) - qAlpha(scaled.pixel(sx, sy))));
            }
        }
        QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
    }

    void pathRoundTrip_data() {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("at 1") << qreal(1);
        QTest::newRow("at 2") << qreal(2);
        QTest::newRow("at 4/3") << qreal(4.0 / 3);
    }
    void pathRoundTrip() {
        QFETCH(qreal, scale);
        const Spec spec{kSmall, 10, QSize(38, 38), scale};
        const auto decoded = decode(encode(spec));
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->radius, spec.radius);
        QCOMPARE(decoded->shape, spec.shape);
        QCOMPARE(decoded->layers.size(), 2);
        QCOMPARE(decoded->layers[1].color, spec.layers[1].color);
        QCOMPARE(decoded->layers[1].blur, 6.0);
        QVERIFY(qAbs(decoded->scale - scale) < 1e-4);
        // At 1 the path is as it always was, so every image of an unscaled screen stays cached
        // under the same name.
        QCOMPARE(encode(spec).count(QLatin1Char('/')), scale == 1 ? 2 : 3);
    }

    void badPathsAreRefused_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << "";
        QTest::newRow("no layers") << "10/38x38/";
        QTest::newRow("bad size") << "10/38/0,1,2,0D0E1A2B";
        QTest::newRow("huge size") << "10/99999x38/0,1,2,0D0E1A2B";
        QTest::newRow("bad colour") << "10/38x38/0,1,2,zz";
        QTest::newRow("huge blur") << "10/38x38/0,1,99999,0D0E1A2B";
        QTest::newRow("negative radius") << "-1/38x38/0,1,2,0D0E1A2B";
        QTest::newRow("zero scale") << "10/38x38/0,1,2,0D0E1A2B/0";
        QTest::newRow("huge scale") << "10/38x38/0,1,2,0D0E1A2B/9";
        QTest::newRow("bad scale") << "10/38x38/0,1,2,0D0E1A2B/x";
        QTest::newRow("extra part") << "10/38x38/0,1,2,0D0E1A2B/2/2";
    }
    void badPathsAreRefused() {
        QFETCH(QString, path);
        QVERIFY(!decode(path).has_value());
        ShadowImageProvider provider;
        QSize size;
        QVERIFY(provider.requestImage(path, &size, QSize()).isNull());
    }

    void blurKeepsTheAmountOfShadow() {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        for (int y = 80; y < 120; ++y)
            for (int x = 80; x < 120; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 200));
        const qint64 before = alphaSum(image);
        blur(image, 8);
        // Spread out (the centre lighter, the edge reached) with the total kept.
        QVERIFY(qAlpha(image.pixel(100, 100)) < 200);
        QVERIFY(qAlpha(image.pixel(100, 130)) > 0);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAbs(alphaSum(image) - before) < before / 50);
    }

    void shadowFallsBelowTheShape() {
        const Spec spec{{{0, 40, 120, QColor(0, 0, 0, 102)}}, 28, QSize(300, 300)};
        const QImage image = render(spec);
        const Geometry g = geometryFor(spec.layers, spec.radius, spec.shape);
        QCOMPARE(image.size(), g.image);
        const int cx = image.width() / 2;
        // Offset downwards: darker just below the shape than just above it.
        QVERIFY(qAlpha(image.pixel(cx, g.marginTop + 300 + 10)) >
                qAlpha(image.pixel(cx, g.marginTop - 10)));
    }

    // Each layer is blurred as alpha alone, wide ones at a lower resolution, and coloured
    // afterwards: the image matches a full blur of every channel of the coloured shape within
    // two levels of 255, pixel for pixel (a shift by one pixel would be tens of levels off).
    void layersMatchAFullBlurOfTheColouredShape_data() {
        QTest::addColumn<QList<Layer>>("layers");
        QTest::newRow("narrow pair") << kSmall;
        QTest::newRow("pair, one of them wide")
            << QList<Layer>{{0, 12, 28, QColor(0x0E, 0x1A, 0x2B, 0x1A)},
                            {0, 32, 80, QColor(0x0E, 0x1A, 0x2B, 0x29)}};
        QTest::newRow("black, wide") << QList<Layer>{{0, 40, 120, QColor(0, 0, 0, 0x66)}};
        QTest::newRow("coloured, widest") << kGlow;
    }
    void layersMatchAFullBlurOfTheColouredShape() {
        const Spec spec{DATA(QList<Layer>, layers), 28, QSize(1000, 700)};
        const Geometry g = geometryFor(spec.layers, spec.radius, spec.shape);
        const QSize drawn(g.image.width() - (kMiddle - 1), g.image.height() - (kMiddle - 1));
        QImage expected(drawn, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        for (auto it = spec.layers.crbegin(); it != spec.layers.crend(); ++it) {
            QImage layer(drawn, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(it->color);
            p.drawRoundedRect(QRectF(g.marginLeft + it->x, g.marginTop + it->y, g.shape.width(),
                                     g.shape.height()),
                              spec.radius, spec.radius);
            p.end();
            blur(layer, it->blur / 2);
            QPainter(&expected).drawImage(0, 0, layer);
        }
        const QImage image = render(spec);
        // Up to the repeated middle the two are laid out alike.
        int worst = 0;
        for (int y = 0; y <= g.borderTop; ++y) {
            for (int x = 0; x <= g.borderLeft; ++x) {
                const QRgb a = image.pixel(x, y), b = expected.pixel(x, y);
                worst =
                    std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                              std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1 levels off").arg(worst)));
    }

    // The provider draws what the path names; sharing one image among the elements that show
    // the same shadow is the engine's cache's work (checked on the panel screen).
    void providerServesThePathsShadow() {
        ShadowImageProvider provider;
        const Spec spec{kSmall, 10, QSize(38, 38)};
        QSize size;
        const QImage image = provider.requestImage(encode(spec), &size, QSize());
        QCOMPARE(size, image.size());
        QCOMPARE(image, render(spec));
        QCOMPARE(provider.renderCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestShadowImage)
#include "tst_shadowimage.moc"
