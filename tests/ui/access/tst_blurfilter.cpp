/*
 * Checks gaussianBlur on small in-memory images whose blurred result can be predicted. The step
 * tests blur a black and white image and read grey levels across the edge, while the others expect
 * pixels to come back unchanged. Each test builds its own input, so they share no state and can
 * run in any order.
 */
#include "ui/blurfilter.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace zentrova;

namespace {

// Black left half, white right half.
QImage stepImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    // The white part takes the odd column: a width of 1 gives w / 2 = 0 and so one white pixel.
    p.fillRect(w / 2, 0, w - w / 2, h, Qt::white);
    return image;
}

// Reads red alone, which is enough because the step images have equal red, green and blue.
int grey(const QImage &image, int x, int y) {
    return qRed(image.pixel(x, y));
}

} // namespace

class TestBlurFilter : public QObject {
    Q_OBJECT

private slots:
    void stepTurnsIntoRamp_data() {
        QTest::addColumn<qreal>("sigma");
        QTest::newRow("blur-sm") << 8.0;
        QTest::newRow("half size") << 4.0;
        QTest::newRow("wide") << 16.0;
    }

    // A sharp edge becomes a smooth ramp about as wide as a Gaussian of that sigma, centred on the
    // edge; far from it the two sides keep their values.
    void stepTurnsIntoRamp() {
        QFETCH(qreal, sigma);
        const int w = 200;
        const QImage blurred = gaussianBlur(stepImage(w, 20), sigma);
        QCOMPARE(blurred.size(), QSize(w, 20));
        const int y = 10;
        int steepest = 0;
        for (int x = 1; x < w; ++x) {
            const int diff = grey(blurred, x, y) - grey(blurred, x - 1, y);
            QVERIFY2(diff >= 0, "the ramp must not turn back");
            steepest = qMax(steepest, diff);
        }
        // A Gaussian step's steepest slope is 255 / (sigma * sqrt(2 pi)).
        const qreal slope = 255.0 / (sigma * std::sqrt(2 * M_PI));
        QVERIFY2(steepest <= slope * 1.4 + 1, qPrintable(QString::number(steepest)));
        QVERIFY2(steepest >= slope * 0.7 - 1, qPrintable(QString::number(steepest)));
        // The two pixels beside the edge mirror each other, so a ramp shifted sideways would move
        // their sum away from 255.
        QVERIFY(qAbs(grey(blurred, w / 2, y) + grey(blurred, w / 2 - 1, y) - 255) <= 8);
        // At sigma 16 this is 64, which reads columns 35 and 164, still inside the 200 wide image.
        const int far = int(4 * sigma);
        QCOMPARE(grey(blurred, w / 2 - far - 1, y), 0);
        QCOMPARE(grey(blurred, w / 2 + far, y), 255);
    }

    // Repeating the edge pixels outwards keeps a uniform image uniform, borders included, and
    // keeps its alpha.
    void uniformStaysUniform() {
        QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x13, 0x1C, 0x2E, 0xff));
        const QImage blurred = gaussianBlur(image, 8);
        for (QPoint p :
             {QPoint(0, 0), QPoint(63, 47), QPoint(32, 0), QPoint(0, 24), QPoint(32, 24)})
            QCOMPARE(blurred.pixel(p), image.pixel(p));
    }

    void verticalEdgesBlurToo() {
        // The rotation puts black on top and white below, with the edge between rows 19 and 20.
        const QImage blurred =
            gaussianBlur(stepImage(40, 40).transformed(QTransform().rotate(90)), 4);
        QVERIFY(grey(blurred, 20, 19) > 0 && grey(blurred, 20, 19) < 255);
        QVERIFY(grey(blurred, 20, 20) > 0 && grey(blurred, 20, 20) < 255);
        QCOMPARE(grey(blurred, 20, 0) + grey(blurred, 20, 39), 255);
        // Both side columns must match the middle one, so nothing varies along the edge.
        QCOMPARE(grey(blurred, 0, 0) + grey(blurred, 39, 0), 2 * grey(blurred, 20, 0));
    }

    void nothingToBlur_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<qreal>("sigma");
        QTest::newRow("null image") << QImage() << 8.0;
        QTest::newRow("no radius") << stepImage(10, 10) << 0.0;
        QTest::newRow("one pixel") << stepImage(1, 1) << 8.0;
    }

    void nothingToBlur() {
        QFETCH(QImage, image);
        QFETCH(qreal, sigma);
        const QImage blurred = gaussianBlur(image, sigma);
        QCOMPARE(blurred.size(), image.size());
        // A null image has no pixel to read, so only its size is compared.
        if (!image.isNull())
            QCOMPARE(blurred.pixel(0, 0), image.pixel(0, 0));
    }
};

QTEST_GUILESS_MAIN(TestBlurFilter)
#include "tst_blurfilter.moc"
