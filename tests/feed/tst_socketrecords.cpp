// The sockets the broadcast connection holds: when a socket let go is closed and kept, when it
// is dropped, and what its end teaches about the line's silences.
#include "feed/socketrecords.h"
#include "testing/feedfakewebsocket.h"
#include "testing/manualscheduler.h"

#include <QTest>

#include <optional>

using namespace zentrova;
using namespace zentrova::test;

namespace {

constexpr qint64 activityTimeoutMs = 120000;
constexpr qint64 minPingDelayMs = 10000;

// Records on a virtual clock whose sockets come from fake peers that never answer a close.
struct Rig {
    ManualScheduler scheduler;
    FakeWebSocketFactory factory;
    SocketRecords records{scheduler, activityTimeoutMs, minPingDelayMs};

    Rig() { factory.setCloseAnswer(FakeWebSocketFactory::CloseAnswer::Held); }

    // A record with its socket, opened when asked.
    SocketRecords::Serial add(bool opened) {
        const SocketRecords::Serial serial = records.add();
        records.attach(serial, factory.open(QUrl(QStringLiteral("wss://ws.example.test/")), {}));
        if (opened) {
            factory.last().open();
            records.markOpened(serial);
        }
        return serial;
    }
};

} // namespace

class TestSocketRecords : public QObject {
    Q_OBJECT

private slots:
    void endTeachesPingDelay_data();
    void endTeachesPingDelay();
    void lastLessonHoldsUntilForgotten();
    void retire_data();
    void retire();
    void retiredSocketsAreCapped();
    void closeIsReportedOnceAndKeptForTheTurn();
    void socketForGoneRecordIsDropped();
};

void TestSocketRecords::endTeachesPingDelay_data() {
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("lifetimeMs");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<int>("pingDelayMs"); // -1: nothing learnt

    QTest::newRow("unclean after 60 s: half its life") << true << 60000 << 1006 << false << 30000;
    QTest::newRow("unclean after 8 s: never below the minimum")
        << true << 8000 << 1006 << false << 10000;
    QTest::newRow("unclean just short of twice the activity timeout")
        << true << 239999 << 1006 << false << 119999;
    QTest::newRow("unclean after twice the activity timeout")
        << true << 240000 << 1006 << false << -1;
    QTest::newRow("clean after 60 s") << true << 60000 << 1000 << true << -1;
    QTest::newRow("protocol error after 60 s") << true << 60000 << 1002 << false << -1;
    QTest::newRow("unsupported data after 60 s") << true << 60000 << 1003 << false << -1;
    QTest::newRow("a 4xxx code unclean after 60 s") << true << 60000 << 4100 << false << 30000;
    QTest::newRow("never opened") << false << 60000 << 1006 << false << -1;
}

void TestSocketRecords::endTeachesPingDelay() {
    QFETCH(bool, opened);
    QFETCH(int, lifetimeMs);
    QFETCH(int, code);
    QFETCH(bool, clean);
    QFETCH(int, pingDelayMs);
    Rig rig;
    rig.scheduler.advance(5000); // the lifetime counts from the opening, not from the clock's start
    const SocketRecords::Serial serial = rig.add(opened);
    rig.scheduler.advance(lifetimeMs);
    const std::optional<SocketRecords::Ending> ending = rig.records.closed(serial, code, clean);
    QVERIFY(ending);
    QCOMPARE(ending->opened, opened);
    QCOMPARE(ending->taught, pingDelayMs >= 0);
    QCOMPARE(rig.records.pingDelayMs(),
             pingDelayMs < 0 ? std::nullopt : std::optional<qint64>(pingDelayMs));
}

void TestSocketRecords::lastLessonHoldsUntilForgotten() {
    Rig rig;
    const SocketRecords::Serial first = rig.add(true);
    const SocketRecords::Serial second = rig.add(true);
    rig.scheduler.advance(40000);
    rig.records.closed(first, 1006, false);
    QCOMPARE(rig.records.pingDelayMs(), std::optional<qint64>(20000));
    // A later end that teaches nothing leaves the lesson; one that teaches replaces it.
    const SocketRecords::Serial clean = rig.add(true);
    rig.scheduler.advance(1000);
    rig.records.closed(clean, 1000, true);
    QCOMPARE(rig.records.pingDelayMs(), std::optional<qint64>(20000));
    rig.scheduler.advance(59000);
    rig.records.closed(second, 1006, false);
    QCOMPARE(rig.records.pingDelayMs(), std::optional<qint64>(50000));
    rig.records.forgetPingDelay();
    QCOMPARE(rig.records.pingDelayMs(), std::nullopt);
}

void TestSocketRecords::retire_data() {
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("closedFirst"); // its close arrived before it was let go
    QTest::addColumn<int>("clientCloses");
    QTest::addColumn<int>("keptAfterTurn");
    QTest::newRow("never opened: dropped") << false << false << 0 << 0;
    QTest::newRow("open: closed and kept for its close") << true << false << 1 << 1;
    QTest::newRow("already closed: dropped") << true << true << 0 << 0;
}

void TestSocketRecords::retire() {
    QFETCH(bool, opened);
    QFETCH(bool, closedFirst);
    QFETCH(int, clientCloses);
    QFETCH(int, keptAfterTurn);
    Rig rig;
    const SocketRecords::Serial serial = rig.add(opened);
    if (closedFirst)
        rig.records.closed(serial, 1006, false);
    rig.records.retire(serial);
    QCOMPARE(rig.factory.last().clientCloses, clientCloses);
    // Never inside the call: the caller may be in the socket's own callback.
    QCOMPARE(rig.records.count(), 1);
    QVERIFY(!rig.factory.last().destroyed);
    rig.scheduler.flush();
    QCOMPARE(rig.records.count(), keptAfterTurn);
    QCOMPARE(rig.factory.last().destroyed, keptAfterTurn == 0);
    if (keptAfterTurn == 0)
        return;
    // Its close at last: nothing more is expected, and it goes in the next turn.
    rig.scheduler.advance(8000);
    const std::optional<SocketRecords::Ending> ending = rig.records.closed(serial, 1006, false);
    QVERIFY(ending && ending->taught);
    QCOMPARE(rig.records.pingDelayMs(), std::optional<qint64>(minPingDelayMs));
    rig.scheduler.flush();
    QCOMPARE(rig.records.count(), 0);
}

void TestSocketRecords::retiredSocketsAreCapped() {
    Rig rig;
    std::vector<SocketRecords::Serial> serials;
    for (int i = 0; i <= SocketRecords::maxRetired; ++i)
        serials.push_back(rig.add(true));
    const SocketRecords::Serial current = rig.add(true);
    for (SocketRecords::Serial serial : serials)
        rig.records.retire(serial);
    rig.scheduler.flush();
    // Every one was closed; the one beyond the cap is no longer waited for, the socket in use
    // is untouched.
    for (int i = 0; i <= SocketRecords::maxRetired; ++i)
        QCOMPARE(rig.factory.peer(i).clientCloses, 1);
    QCOMPARE(rig.records.count(), SocketRecords::maxRetired + 1);
    QVERIFY(rig.factory.peer(SocketRecords::maxRetired).destroyed);
    QVERIFY(rig.records.socket(current));
    QCOMPARE(rig.factory.last().clientCloses, 0);
    rig.scheduler.advance(8000);
    QVERIFY(!rig.records.closed(serials.back(), 1006, false));
    QCOMPARE(rig.records.pingDelayMs(), std::nullopt);
    QVERIFY(rig.records.closed(serials.front(), 1006, false));
    QCOMPARE(rig.records.pingDelayMs(), std::optional<qint64>(minPingDelayMs));
}

void TestSocketRecords::closeIsReportedOnceAndKeptForTheTurn() {
    Rig rig;
    QVERIFY(!rig.records.closed(42, 1006, false)); // unknown
    const SocketRecords::Serial serial = rig.add(true);
    rig.scheduler.advance(3000);
    QVERIFY(!rig.records.markOpened(serial)); // opened once only
    QVERIFY(rig.records.closed(serial, 1000, true));
    QVERIFY(!rig.records.closed(serial, 1006, false));
    // Its age still answers within the turn of its close, for the wait that follows.
    QCOMPARE(rig.records.openForMs(serial), std::optional<qint64>(3000));
    rig.scheduler.flush();
    QCOMPARE(rig.records.openForMs(serial), std::nullopt);
    QVERIFY(!rig.records.socket(serial));
    QVERIFY(rig.factory.last().destroyed);
}

void TestSocketRecords::socketForGoneRecordIsDropped() {
    Rig rig;
    // The opening fails inside the factory's call: the record is let go before its socket comes.
    const SocketRecords::Serial serial = rig.records.add();
    QCOMPARE(rig.records.openForMs(serial), std::nullopt);
    rig.records.retire(serial);
    rig.scheduler.flush();
    rig.records.attach(serial,
                       rig.factory.open(QUrl(QStringLiteral("wss://ws.example.test/")), {}));
    QVERIFY(rig.factory.last().destroyed);
    QCOMPARE(rig.records.count(), 0);
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

QTEST_GUILESS_MAIN(TestSocketRecords)
#include "tst_socketrecords.moc"
