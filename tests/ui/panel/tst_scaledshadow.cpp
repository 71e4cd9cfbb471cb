// A drop shadow on a scaled screen is the shadow of the plain screen drawn at more pixels: every
// logical point of it has the colour it has at a ratio of 1, under whichever scene-graph backend
// the environment selects (ctest runs it under software and OpenGL). The image item takes a
// scaled shadow image's corners at its device size only when it knows the ratio the image was
// made for; otherwise it reads a quarter of each corner and stretches it, a shadow about half as
// wide and faint.
#include "scenerenderer.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zentrova_CorePlugin)

using zentrova::gallery::SceneRenderer;

namespace {

// A dark, wide shadow on white: a shadow read from the wrong part of its image is tens of
// levels off, far beyond what the renderers' rounding gives.
constexpr auto kScene = R"(
import QtQuick
import Zentrova.Ui
Rectangle {
    color: "white"
    ShadowImage {
        x: 60; y: 50; width: 200; height: 120
        radius: 24
        layers: [{ x: 0, y: 8, blur: 32, color: "#b0000000" }]
    }
    Rectangle { x: 60; y: 50; width: 200; height: 120; radius: 24; color: "#0c3589" }
}
)";

const QSize kLogical(320, 240);

int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

class TestScaledShadow : public QObject {
    Q_OBJECT

    std::unique_ptr<SceneRenderer> m_renderer;
    std::unique_ptr<QQmlComponent> m_scene;

    QImage render(qreal platformRatio, qreal interfaceFactor) {
        m_renderer->setScale(platformRatio, interfaceFactor);
        if (!m_renderer->show(*m_scene, {}, kLogical))
            qWarning() << m_renderer->errorString();
        return m_renderer->grab().convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase() {
        m_renderer = std::make_unique<SceneRenderer>();
        m_scene = std::make_unique<QQmlComponent>(&m_renderer->engine());
        m_scene->setData(kScene, QUrl(QStringLiteral("qrc:/tst/ScaledShadow.qml")));
        QVERIFY2(m_scene->isReady(), qPrintable(m_scene->errorString()));
    }

    void sameShadowAtEveryRatio_data() {
        QTest::addColumn<qreal>("platformRatio");
        QTest::addColumn<qreal>("interfaceFactor");
        QTest::newRow("interface scaled by 2 (a 4K TV)") << 1.0 << 2.0;
        QTest::newRow("platform ratio 2") << 2.0 << 1.0;
        QTest::newRow("platform ratio 1.5") << 1.5 << 1.0;
        QTest::newRow("interface scaled by 4/3 (1440p)") << 1.0 << 4.0 / 3.0;
    }

    void sameShadowAtEveryRatio() {
        QFETCH(qreal, platformRatio);
        QFETCH(qreal, interfaceFactor);
        const QImage plain = render(1, 1);
        QCOMPARE(plain.size(), kLogical);
        const QImage scaled = render(platformRatio, interfaceFactor);
        const qreal ratio = platformRatio * interfaceFactor;
        QCOMPARE(scaled.size(), (QSizeF(kLogical) * ratio).toSize());

        // The shadow's whole reach around the card, corners included, every 2 logical pixels:
        // the centre of each logical pixel at the scaled screen's device pixels.
        const QRect card(60, 50, 200, 120);
        const QRect reach = card.adjusted(-40, -40, 40, 56);
        int compared = 0, worst = 0;
        QPoint worstAt;
        for (int y = reach.top(); y <= reach.bottom(); y += 2) {
            for (int x = reach.left(); x <= reach.right(); x += 2) {
                if (card.adjusted(-1, -1, 1, 1).contains(x, y))
                    continue;
                const QPoint device(int((x + 0.5) * ratio), int((y + 0.5) * ratio));
                const int d = channelDistance(plain.pixel(x, y), scaled.pixel(device));
                ++compared;
                if (d > worst) {
                    worst = d;
                    worstAt = QPoint(x, y);
                }
            }
        }
        QVERIFY(compared > 1000);
        // Sampling a blurred edge half a logical pixel apart moves it by a few levels at most.
        QVERIFY2(worst <= 6, qPrintable(QStringLiteral("%1 levels apart at (%2, %3)")
                                            .arg(worst)
                                            .arg(worstAt.x())
                                            .arg(worstAt.y())));
        // And the shadow is there to compare: darker than the page a way beyond the card.
        QVERIFY(qRed(plain.pixel(card.center().x(), card.bottom() + 10)) < 200);
    }
};

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    TestScaledShadow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledshadow.moc"
