// The outgoing frames of the broadcast connection: written in a later turn and in order, each
// on the socket it was meant for, or not at all.
#include "feed/outgoingframes.h"
#include "testing/feedfakewebsocket.h"
#include "testing/manualscheduler.h"

#include <QTest>

#include <memory>
#include <vector>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// Two open sockets, 1 and 2; `current` names the one frames may be written on (0: none).
struct Rig {
    // Declared before the frames, so that the scheduler, the sockets and `current` outlive the
    // object that uses them.
    ManualScheduler scheduler;
    FakeWebSocketFactory factory;
    std::vector<std::unique_ptr<WebSocket>> sockets;
    // Serials count from 1, the sockets and the factory's peers from 0: serial 1 is sockets.at(0)
    // and peer(0).
    OutgoingFrames::Serial current = 1;
    // Held by pointer so that a test can destroy it while the scheduler and the sockets live on.
    std::unique_ptr<OutgoingFrames> frames;

    Rig() {
        for (int i = 0; i < 2; ++i) {
            sockets.push_back(factory.open(QUrl(QStringLiteral("wss://ws.example.test/")), {}));
            factory.last().open();
        }
        frames = std::make_unique<OutgoingFrames>(
            scheduler, [this](OutgoingFrames::Serial serial) -> WebSocket * {
                // The test for 0 comes first: with `current` at 0, a serial of 0 would match and
                // be turned into an index below the first socket.
                return serial != 0 && serial == current ? sockets.at(serial - 1).get() : nullptr;
            });
    }
};

} // namespace

class TestOutgoingFrames : public QObject {
    Q_OBJECT

private slots:
    void writtenLaterInOrder();
    void droppedWhenTheirSocketIsNotCurrent_data();
    void droppedWhenTheirSocketIsNotCurrent();
    void destroyedWithFramesPending();
};

void TestOutgoingFrames::writtenLaterInOrder() {
    Rig rig;
    rig.frames->queue(1, QStringLiteral("a"));
    rig.frames->queue(1, QStringLiteral("b"));
    QCOMPARE(rig.scheduler.pendingCount(), 1); // one write for the lot
    QVERIFY(rig.factory.peer(0).sent.isEmpty());
    rig.scheduler.flush();
    QCOMPARE(rig.factory.peer(0).sent, (QStringList{"a", "b"}));
    // Queued after a flush, "c" shows that a new write is scheduled once the earlier one is done.
    rig.frames->queue(1, QStringLiteral("c"));
    rig.scheduler.flush();
    QCOMPARE(rig.factory.peer(0).sent, (QStringList{"a", "b", "c"}));
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

void TestOutgoingFrames::droppedWhenTheirSocketIsNotCurrent_data() {
    QTest::addColumn<int>("queuedFor");
    QTest::addColumn<int>("currentAtWrite");
    QTest::addColumn<QStringList>("sentOnFirst");
    QTest::addColumn<QStringList>("sentOnSecond");
    QTest::newRow("still current") << 1 << 1 << QStringList{"x"} << QStringList{};
    QTest::newRow("gone meanwhile") << 1 << 0 << QStringList{} << QStringList{};
    // The frame was meant for socket 1, so it is dropped and does not move over to socket 2,
    // though that one is open.
    QTest::newRow("a newer socket meanwhile") << 1 << 2 << QStringList{} << QStringList{};
}

void TestOutgoingFrames::droppedWhenTheirSocketIsNotCurrent() {
    QFETCH(int, queuedFor);
    QFETCH(int, currentAtWrite);
    QFETCH(QStringList, sentOnFirst);
    QFETCH(QStringList, sentOnSecond);
    Rig rig;
    rig.frames->queue(OutgoingFrames::Serial(queuedFor), QStringLiteral("x"));
    // Changed between queueing and writing, so the outcome depends on the socket being looked up
    // at the write and not when the frame was queued.
    rig.current = OutgoingFrames::Serial(currentAtWrite);
    rig.scheduler.flush();
    QCOMPARE(rig.factory.peer(0).sent, sentOnFirst);
    QCOMPARE(rig.factory.peer(1).sent, sentOnSecond);
}

void TestOutgoingFrames::destroyedWithFramesPending() {
    Rig rig;
    rig.frames->queue(1, QStringLiteral("x"));
    // Destruction has to take the scheduled write with it. A task left behind would run in the
    // flush below and reach for an object that is gone.
    rig.frames.reset();
    QCOMPARE(rig.scheduler.pendingCount(), 0);
    rig.scheduler.flush();
    QVERIFY(rig.factory.peer(0).sent.isEmpty());
}

QTEST_GUILESS_MAIN(TestOutgoingFrames)
#include "tst_outgoingframes.moc"
