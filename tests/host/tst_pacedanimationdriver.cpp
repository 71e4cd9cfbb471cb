// Animations under the paced driver, in virtual time: they step only on the driver's beat, by
// the time that has really passed, and the driver's timer is armed only while one runs.
#include "host/pacedanimationdriver.h"
#include "testing/manualscheduler.h"

#include <QCoreApplication>
#include <QTest>
#include <QVariantAnimation>

using namespace zentrova;

namespace {

// Lets Qt's animation timer take the queued steps with which it starts and stops its driver.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class PacedAnimationDriverTest : public QObject {
    Q_OBJECT

private slots:
    void stepsOnlyOnItsBeat();
};

void PacedAnimationDriverTest::stepsOnlyOnItsBeat() {
    ManualScheduler scheduler;
    PacedAnimationDriver driver(scheduler, 30); // a step every 33 ms
    driver.install();
    QCOMPARE(scheduler.pendingCount(), 0);

    QVariantAnimation animation;
    animation.setStartValue(0);
    animation.setEndValue(1000);
    animation.setDuration(1000);
    QList<int> seen;
    connect(&animation, &QVariantAnimation::valueChanged,
            [&seen](const QVariant &value) { seen << value.toInt(); });
    animation.start();
    settle();     // Qt starts the driver a few turns later
    seen.clear(); // the start value, set at once
    QVERIFY(driver.isRunning());
    QCOMPARE(scheduler.pendingCount(), 1);

    scheduler.advance(32);
    QVERIFY(seen.isEmpty());
    scheduler.advance(1);
    QCOMPARE(seen, QList<int>{33});
    // A late beat advances by the time that passed, not by one period.
    scheduler.advance(33 * 3);
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.last(), 132);

    scheduler.advance(1000);
    QCOMPARE(animation.state(), QAbstractAnimation::Stopped);
    QCOMPARE(seen.last(), 1000);
    // Nothing left to animate: the driver stops and disarms its timer.
    settle();
    scheduler.advance(100);
    settle();
    QVERIFY(!driver.isRunning());
    QCOMPARE(scheduler.pendingCount(), 0);
    driver.uninstall();
}

QTEST_GUILESS_MAIN(PacedAnimationDriverTest)
#include "tst_pacedanimationdriver.moc"
