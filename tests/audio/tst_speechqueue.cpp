// The speech queue in virtual time: order, no interruption, an engine that becomes ready late,
// one that fails, one that never starts an utterance.
#include "audio/speechqueue.h"
#include "common/manualscheduler.h"
#include "tests/support/fakespeechengine.h"

#include <QTest>

#include <memory>

using namespace zentrova;
using zentrova::test::FakeSpeechEngine;
using State = SpeechEngine::State;

namespace {

Utterance said(const QString &text) {
    return Utterance{text, QStringLiteral("pt-BR")};
}

} // namespace

class SpeechQueueTest : public QObject {
    Q_OBJECT

private slots:
    void speaksInOrderWithoutInterrupting_data();
    void speaksInOrderWithoutInterrupting();
    void waitsForAnEngineThatIsReadyLate();
    void errorDropsTheUtteranceAndMovesOn();
    void recoversAfterAnError();
    void utteranceNeverStartedIsDroppedAfterTimeout();
    void engineFinishingWithinSayDoesNotStall();
    void waitingIsBounded();
    void destructionLeavesNothingBehind();
    void successorKeepsHearingTheEngine();
};

void SpeechQueueTest::speaksInOrderWithoutInterrupting_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("queuedWhileSpeaking");
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("three queued at once") << 3 << 0;
    QTest::newRow("two more queued while the first speaks") << 1 << 2;
}

void SpeechQueueTest::speaksInOrderWithoutInterrupting() {
    QFETCH(int, count);
    QFETCH(int, queuedWhileSpeaking);
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    SpeechQueue queue(scheduler, engine);
    QStringList expected;
    for (int i = 0; i < count + queuedWhileSpeaking; ++i)
        expected << QStringLiteral("frase %1").arg(i);
    for (int i = 0; i < count; ++i)
        queue.enqueue(said(expected[i]));
    QCOMPARE(engine.saidTexts(), expected.mid(0, 1));
    for (int i = count; i < expected.size(); ++i)
        queue.enqueue(said(expected[i]));
    // Each one starts only when the previous has ended, however long that takes.
    for (int i = 1; i < expected.size(); ++i) {
        scheduler.advance(10000);
        QCOMPARE(engine.saidTexts(), expected.mid(0, i));
        QVERIFY(engine.finishSpeaking());
        QCOMPARE(engine.saidTexts(), expected.mid(0, i + 1));
    }
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(engine.interruptions(), 0);
    QCOMPARE(engine.said().first().language, QStringLiteral("pt-BR"));
    QVERIFY(!queue.busy());
    QCOMPARE(queue.waiting(), std::size_t(0));
}

void SpeechQueueTest::waitsForAnEngineThatIsReadyLate() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine(State::Loading);
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said("a"));
    queue.enqueue(said("b"));
    scheduler.advance(60000);
    QVERIFY(engine.said().isEmpty());
    QCOMPARE(queue.waiting(), std::size_t(2));
    engine.setState(State::Ready);
    QCOMPARE(engine.saidTexts(), QStringList{"a"});
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b"}));
    QCOMPARE(engine.interruptions(), 0);
}

void SpeechQueueTest::errorDropsTheUtteranceAndMovesOn() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said("a"));
    queue.enqueue(said("b"));
    queue.enqueue(said("c"));
    engine.setState(State::Error); // fails while speaking "a"
    // "b" goes to the engine at once; a failing engine never starts it.
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b"}));
    scheduler.advance(SpeechQueue::kStartTimeoutMs - 1);
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b"}));
    scheduler.advance(1);
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b", "c"}));
    scheduler.advance(SpeechQueue::kStartTimeoutMs);
    QVERIFY(!queue.busy());
    QCOMPARE(queue.waiting(), std::size_t(0));
    QCOMPARE(scheduler.pendingCount(), 0);
}

void SpeechQueueTest::recoversAfterAnError() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said("a"));
    engine.setState(State::Error);
    engine.setState(State::Ready);
    queue.enqueue(said("b"));
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b"}));
    QCOMPARE(engine.state(), State::Speaking);
    QVERIFY(engine.finishSpeaking());
    QVERIFY(!queue.busy());
}

void SpeechQueueTest::utteranceNeverStartedIsDroppedAfterTimeout() {
    // Some engines accept a blank text and never report speaking it.
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    engine.setStartsOnSay(false);
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(Utterance{" ", {}});
    queue.enqueue(said("Senha A1, dirija-se ao guichê 2."));
    QCOMPARE(engine.saidTexts(), QStringList{" "});
    scheduler.advance(SpeechQueue::kStartTimeoutMs - 1);
    QCOMPARE(engine.saidTexts(), QStringList{" "});
    engine.setStartsOnSay(true);
    scheduler.advance(1);
    QCOMPARE(engine.saidTexts(), (QStringList{" ", "Senha A1, dirija-se ao guichê 2."}));
    // Once started, an utterance is never timed out, however long it takes.
    scheduler.advance(10 * SpeechQueue::kStartTimeoutMs);
    QVERIFY(queue.busy());
    QCOMPARE(scheduler.pendingCount(), 0);
    QVERIFY(engine.finishSpeaking());
    QVERIFY(!queue.busy());
}

void SpeechQueueTest::engineFinishingWithinSayDoesNotStall() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    engine.setFinishesWithinSay(true);
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said("a"));
    queue.enqueue(said("b"));
    queue.enqueue(said("c"));
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b", "c"}));
    QCOMPARE(engine.interruptions(), 0);
    QVERIFY(!queue.busy());
    QCOMPARE(scheduler.pendingCount(), 0);
}

void SpeechQueueTest::waitingIsBounded() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine(State::Loading);
    SpeechQueue queue(scheduler, engine);
    const int extra = 5;
    for (int i = 0; i < int(SpeechQueue::kMaxWaiting) + extra; ++i)
        queue.enqueue(said(QString::number(i)));
    QCOMPARE(queue.waiting(), SpeechQueue::kMaxWaiting);
    engine.setState(State::Ready);
    // The oldest gave way; the newest are kept.
    QCOMPARE(engine.saidTexts(), QStringList{QString::number(extra)});
}

void SpeechQueueTest::destructionLeavesNothingBehind() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    engine.setStartsOnSay(false);
    {
        SpeechQueue queue(scheduler, engine);
        QVERIFY(engine.hasHandler());
        queue.enqueue(said("a"));
        QCOMPARE(scheduler.pendingCount(), 1);
    }
    QCOMPARE(scheduler.pendingCount(), 0);
    engine.setState(State::Ready); // reaches no one (the sanitizer build would see it if it did)
    engine.setState(State::Speaking);
    QCOMPARE(scheduler.pendingCount(), 0);
}

// A restart builds the next session, and its queue, on the same engine before the old one goes.
void SpeechQueueTest::successorKeepsHearingTheEngine() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    auto first = std::make_unique<SpeechQueue>(scheduler, engine);
    SpeechQueue second(scheduler, engine);
    first.reset();
    second.enqueue(said("a"));
    second.enqueue(said("b"));
    QCOMPARE(engine.saidTexts(), QStringList{"a"});
    QVERIFY(second.busy());
    // "b" waits for "a" to end and starts at once when it does, not after the start time-out.
    scheduler.advance(10000);
    QCOMPARE(engine.saidTexts(), QStringList{"a"});
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b"}));
    QVERIFY(engine.finishSpeaking());
    QVERIFY(!second.busy());
    QCOMPARE(engine.interruptions(), 0);
}

QTEST_APPLESS_MAIN(SpeechQueueTest)
#include "tst_speechqueue.moc"
