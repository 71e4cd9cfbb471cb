/*
 * Checks how long to wait between retries. A policy turns a failure count into a base delay that
 * doubles up to a ceiling, then spreads it to either side by a unit value from 0 to 1; the tables
 * test that as plain arithmetic. A Backoff adds the state: the running count and the source its
 * units come from. That part is tested as one sequence of calls, where each result depends on the
 * calls before it.
 */
#include "common/backoff.h"

#include <QTest>

#include <vector>

using namespace zentrova;

namespace {

// A random source that gives these values in turn, over and over.
Backoff::Random sequence(std::vector<double> values) {
    // The index lives in the lambda and wraps by the remainder, so the list must hold at least one
    // value.
    return [values = std::move(values), i = std::size_t(0)]() mutable {
        return values.at(i++ % values.size());
    };
}

} // namespace

class TestBackoff : public QObject {
    Q_OBJECT
private slots:
    void baseDelays_data();
    void baseDelays();
    void spread_data();
    void spread();
    void runOfFailures();
};

void TestBackoff::baseDelays_data() {
    QTest::addColumn<qint64>("firstMs");
    QTest::addColumn<qint64>("maxMs");
    QTest::addColumn<QList<qint64>>("delays"); // after 0, 1, 2, … failures
    QTest::newRow("load retries: 2, 4, 8, 16 s, then 30 s")
        << qint64(2000) << qint64(30000)
        << QList<qint64>{2000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    QTest::newRow("sockets dropped soon after opening: 1 s up to 30 s")
        << qint64(1000) << qint64(30000)
        << QList<qint64>{1000, 1000, 2000, 4000, 8000, 16000, 30000, 30000};
    // Doubling 1200000 would give 2400000, so the ceiling of 1800000 applies from the fourth
    // failure on.
    QTest::newRow("refusals: 5, 10, 20 minutes, then 30")
        << qint64(300000) << qint64(1800000)
        << QList<qint64>{300000, 300000, 600000, 1200000, 1800000, 1800000};
    // The ceiling holds for the first wait too, even with no failures.
    QTest::newRow("a ceiling below the first wait")
        << qint64(5000) << qint64(3000) << QList<qint64>{3000, 3000, 3000};
}

void TestBackoff::baseDelays() {
    QFETCH(qint64, firstMs);
    QFETCH(qint64, maxMs);
    QFETCH(QList<qint64>, delays);
    const BackoffPolicy policy{firstMs, maxMs, 0};
    for (int failures = 0; failures < delays.size(); ++failures)
        QCOMPARE(policy.baseDelayMs(failures), delays.at(failures));
    // Far beyond any run of failures: no overflow, still the ceiling.
    QCOMPARE(policy.baseDelayMs(1000000), maxMs);
}

void TestBackoff::spread_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<double>("unit");
    QTest::addColumn<qint64>("delayMs");
    QTest::newRow("lowest end") << 1 << 0.0 << qint64(800);
    QTest::newRow("middle") << 1 << 0.5 << qint64(1000);
    // Three failures give a base of 4000; a unit of 0.25 is halfway from the low end (0.8) to the
    // middle, so 4000 * 0.9.
    QTest::newRow("a quarter") << 3 << 0.25 << qint64(3600);
    // The product falls just short of 4800, so this passes only if the delay is rounded, not cut
    // off.
    QTest::newRow("highest end") << 3 << 0.999999 << qint64(4800);
    QTest::newRow("at the ceiling, low") << 9 << 0.0 << qint64(24000);
    // The spread comes after the ceiling, so a delay may exceed the maximum: 30000 * 1.2.
    QTest::newRow("at the ceiling, high") << 9 << 1.0 << qint64(36000);
    QTest::newRow("a source out of range is held to it") << 9 << 7.0 << qint64(36000);
}

void TestBackoff::spread() {
    QFETCH(int, failures);
    QFETCH(double, unit);
    QFETCH(qint64, delayMs);
    const BackoffPolicy policy{1000, 30000, 0.2};
    QCOMPARE(policy.delayMs(failures, unit), delayMs);
    // Without spread the source does not matter.
    const BackoffPolicy exact{1000, 30000, 0};
    QCOMPARE(exact.delayMs(failures, unit), exact.baseDelayMs(failures));
}

void TestBackoff::runOfFailures() {
    // Both again() and next() draw a unit, so the order of the calls below decides which value
    // each one gets.
    Backoff backoff(BackoffPolicy{1000, 30000, 0.2}, sequence({0.5, 0.0, 1.0}));
    QCOMPARE(backoff.again(), qint64(1000)); // nothing counted yet: the first wait
    QCOMPARE(backoff.next(), qint64(800));
    // next() counts the failure first: the second one has a base of 2000, times 1.2 for the unit
    // 1.0.
    QCOMPARE(backoff.next(), qint64(2400));
    QCOMPARE(backoff.failures(), 2);
    QCOMPARE(backoff.again(), qint64(2000)); // same count, fresh spread
    QCOMPARE(backoff.failures(), 2);
    // Only the count starts over. The source goes on to its next value, 0.0, hence 800; a rewound
    // source would give 1000.
    backoff.reset();
    QCOMPARE(backoff.next(), qint64(800));

    Backoff exact(BackoffPolicy{2000, 30000, 0.2}); // no source: the middle of the range
    QCOMPARE(exact.next(), qint64(2000));
    QCOMPARE(exact.next(), qint64(4000));
}

QTEST_APPLESS_MAIN(TestBackoff)
#include "tst_backoff.moc"
