/*
 * Checks the log text helpers and the category filter with tables of inputs and expected results.
 * Qt Test runs a slot once for each row of the slot with the same name plus _data, and QFETCH
 * reads the row's values by column name and type. A new case is therefore just a new row, with its
 * values streamed in the order the columns were added.
 */
#include "common/logging.h"

#include <QTest>

using namespace zentrova;

class TestLogging : public QObject {
    Q_OBJECT
private slots:
    void durations_data();
    void durations();
    void counts_data();
    void counts();
    void clippedToOneLine_data();
    void clippedToOneLine();
    void diagnosticsCategories_data();
    void diagnosticsCategories();
};

void TestLogging::durations_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << u"0 ms"_qs;
    QTest::newRow("under a second") << qint64(320) << u"320 ms"_qs;
    QTest::newRow("whole seconds") << qint64(2000) << u"2 s"_qs;
    QTest::newRow("a tenth") << qint64(1500) << u"1.5 s"_qs;
    // 65649 ms is 65.649 s, so one decimal is kept and 49 ms are dropped.
    QTest::newRow("rounded to a tenth") << qint64(65'649) << u"65.6 s"_qs;
    QTest::newRow("whole minutes") << qint64(300'000) << u"5 min"_qs;
    // A minute and a half stays in seconds; the row above reaches minutes with a whole number of
    // them.
    QTest::newRow("seconds past a minute") << qint64(90'000) << u"90 s"_qs;
}

void TestLogging::durations() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(durationText(ms), text);
}

void TestLogging::counts_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << u"0 tickets"_qs;
    QTest::newRow("one") << qint64(1) << u"1 ticket"_qs;
    QTest::newRow("many") << qint64(12) << u"12 tickets"_qs;
}

void TestLogging::counts() {
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(countText(count, "ticket"), text);
}

void TestLogging::clippedToOneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("line");
    QTest::newRow("short") << u"Over quota"_qs << 120 << u"Over quota"_qs;
    QTest::newRow("line breaks and runs of blanks")
        << u" Over\r\n  quota\t"_qs << 120 << u"Over quota"_qs;
    QTest::newRow("exactly the length") << u"abcde"_qs << 5 << u"abcde"_qs;
    // The ellipsis comes on top of the limit: five characters are kept, so the result has six.
    QTest::newRow("longer") << u"abcdef"_qs << 5 << u"abcde…"_qs;
}

void TestLogging::clippedToOneLine() {
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, line);
    QCOMPARE(clipped(text, maxLength), line);
}

void TestLogging::diagnosticsCategories_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("ours");
    QTest::newRow("a panel category") << QByteArray("zentrova.feed") << true;
    QTest::newRow("Qt's") << QByteArray("qt.network.ssl") << false;
    QTest::newRow("the default") << QByteArray("default") << false;
    // Matching only the letters before the dot would accept this name.
    QTest::newRow("the prefix without its dot") << QByteArray("zentrovax") << false;
    QTest::newRow("none") << QByteArray() << false;
}

void TestLogging::diagnosticsCategories() {
    QFETCH(QByteArray, name);
    QFETCH(bool, ours);
    // constData() of a null QByteArray points to an empty string, so the null pointer must be
    // passed explicitly to be tested at all.
    QCOMPARE(isDiagnosticsCategory(name.isNull() ? nullptr : name.constData()), ours);
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
