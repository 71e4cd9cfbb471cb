// The factor the panel scales its interface by, from the screen it opens on and what the
// platform and the user chose.
#include "ui/interfacescale.h"

#include <QVariantMap>
#include <QtTest>

using zentrova::interfaceScale;
using zentrova::scalingChosenByEnvironment;

class TestInterfaceScale : public QObject {
    Q_OBJECT

private slots:
    void factor_data() {
        QTest::addColumn<QSize>("screen"); // logical pixels, as the platform reports them
        QTest::addColumn<qreal>("ratio");  // the platform's device pixel ratio
        QTest::addColumn<bool>("chosen");  // a scaling chosen in the environment
        QTest::addColumn<qreal>("factor");

        QTest::newRow("1080p TV") << QSize(1920, 1080) << 1.0 << false << 1.0;
        QTest::newRow("720p TV") << QSize(1366, 768) << 1.0 << false << 1.0;
        QTest::newRow("4K TV at 96 dpi") << QSize(3840, 2160) << 1.0 << false << 2.0;
        QTest::newRow("1440p monitor") << QSize(2560, 1440) << 1.0 << false << 4.0 / 3;
        QTest::newRow("5K") << QSize(5120, 2880) << 1.0 << false << 8.0 / 3;
        QTest::newRow("8K") << QSize(7680, 4320) << 1.0 << false << 4.0;
        // The shorter way decides: the screen keeps at least 1920 x 1080.
        QTest::newRow("ultrawide 3840x1600") << QSize(3840, 1600) << 1.0 << false << 1600.0 / 1080;
        QTest::newRow("ultrawide 2560x1080") << QSize(2560, 1080) << 1.0 << false << 1.0;
        QTest::newRow("16:10 1920x1200") << QSize(1920, 1200) << 1.0 << false << 1.0;
        QTest::newRow("square 2160x2160") << QSize(2160, 2160) << 1.0 << false << 2160.0 / 1920;
        // Hung in portrait, the reference is turned too.
        QTest::newRow("portrait 1080x1920") << QSize(1080, 1920) << 1.0 << false << 1.0;
        QTest::newRow("portrait 4K") << QSize(2160, 3840) << 1.0 << false << 2.0;
        QTest::newRow("portrait 1440x2560") << QSize(1440, 2560) << 1.0 << false << 4.0 / 3;
        QTest::newRow("portrait 1200x1920") << QSize(1200, 1920) << 1.0 << false << 1.0;
        // A platform that scales already: its factor stands, not multiplied again.
        QTest::newRow("4K scaled 2 by the platform") << QSize(1920, 1080) << 2.0 << false << 1.0;
        QTest::newRow("4K at 150 % (Xft.dpi 144)") << QSize(2560, 1440) << 1.5 << false << 1.0;
        QTest::newRow("4K at 125 %") << QSize(3072, 1728) << 1.25 << false << 1.0;
        QTest::newRow("4K at Xft.dpi 72") << QSize(5120, 2880) << 0.75 << false << 1.0;
        QTest::newRow("8K scaled 2 by the platform") << QSize(3840, 2160) << 2.0 << false << 1.0;
        // A user's choice in the environment, QT_SCALE_FACTOR=1 included.
        QTest::newRow("4K, scaling chosen") << QSize(3840, 2160) << 1.0 << true << 1.0;
        QTest::newRow("no screen size") << QSize() << 1.0 << false << 1.0;
    }
    void factor() {
        QFETCH(QSize, screen);
        QFETCH(qreal, ratio);
        QFETCH(bool, chosen);
        QFETCH(qreal, factor);
        const qreal got = interfaceScale(screen, ratio, chosen);
        QVERIFY2(qAbs(got - factor) < 1e-9, qPrintable(QString::number(got, 'g', 12)));
        if (got > 1) {
            // The largest factor that keeps the reference size: one side meets it exactly, the
            // other has room to spare.
            const QSize reference = screen.height() > screen.width()
                                        ? zentrova::kReferenceScreen.transposed()
                                        : zentrova::kReferenceScreen;
            const QSizeF logical = QSizeF(screen) / got;
            QVERIFY(logical.width() >= reference.width() - 1e-6);
            QVERIFY(logical.height() >= reference.height() - 1e-6);
            QVERIFY(qAbs(logical.width() - reference.width()) < 1e-6 ||
                    qAbs(logical.height() - reference.height()) < 1e-6);
        }
    }

    void environment_data() {
        QTest::addColumn<QVariantMap>("variables");
        QTest::addColumn<bool>("chosen");
        using Vars = QVariantMap;
        QTest::newRow("nothing set") << Vars{} << false;
        QTest::newRow("QT_SCALE_FACTOR=2") << Vars{{"QT_SCALE_FACTOR", "2"}} << true;
        QTest::newRow("QT_SCALE_FACTOR=1") << Vars{{"QT_SCALE_FACTOR", "1"}} << true;
        QTest::newRow("QT_SCALE_FACTOR=1.5") << Vars{{"QT_SCALE_FACTOR", "1.5"}} << true;
        // Qt ignores a factor that is not a number.
        QTest::newRow("QT_SCALE_FACTOR=big") << Vars{{"QT_SCALE_FACTOR", "big"}} << false;
        QTest::newRow("QT_SCREEN_SCALE_FACTORS")
            << Vars{{"QT_SCREEN_SCALE_FACTORS", "HDMI-1=2"}} << true;
        QTest::newRow("QT_USE_PHYSICAL_DPI=1") << Vars{{"QT_USE_PHYSICAL_DPI", "1"}} << true;
        QTest::newRow("QT_USE_PHYSICAL_DPI=0") << Vars{{"QT_USE_PHYSICAL_DPI", "0"}} << false;
        QTest::newRow("QT_ENABLE_HIGHDPI_SCALING=0")
            << Vars{{"QT_ENABLE_HIGHDPI_SCALING", "0"}} << true;
        QTest::newRow("QT_ENABLE_HIGHDPI_SCALING=1")
            << Vars{{"QT_ENABLE_HIGHDPI_SCALING", "1"}} << false;
        // These reach the panel as the screen's ratio, not as a choice of their own.
        QTest::newRow("rounding policy alone")
            << Vars{{"QT_SCALE_FACTOR_ROUNDING_POLICY", "Round"}} << false;
        QTest::newRow("QT_FONT_DPI alone") << Vars{{"QT_FONT_DPI", "192"}} << false;
    }
    void environment() {
        QFETCH(QVariantMap, variables);
        QFETCH(bool, chosen);
        QCOMPARE(scalingChosenByEnvironment([&](const char *name) {
                     return variables.value(QLatin1String(name)).toString().toUtf8();
                 }),
                 chosen);
    }
};

QTEST_APPLESS_MAIN(TestInterfaceScale)

#include "tst_interfacescale.moc"
