// The speech queue in virtual time: order, no interruption, an engine that becomes ready late,
// one that fails, one that never starts an utterance, one that hangs while speaking, one that
// starts late; and the rebuilding of the engine after such faults.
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
    void engineThatNeverOpensIsRebuilt();
    void errorDropsTheUtteranceAndMovesOn();
    void failingEngineIsStillOfferedEachUtterance();
    void recoversAfterAnError();
    void hungUtteranceIsStoppedAtItsBound_data();
    void hungUtteranceIsStoppedAtItsBound();
    void lateStartIsNeverCut_data();
    void lateStartIsNeverCut();
    void rebuildsAtMostOncePerInterval_data();
    void rebuildsAtMostOncePerInterval();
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
    // Each one starts only when the previous has ended, even a slow one.
    for (int i = 1; i < expected.size(); ++i) {
        scheduler.advance(SpeechQueue::kSpeakingBoundBaseMs);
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
    scheduler.advance(SpeechQueue::kOpenTimeoutMs - 1);
    QVERIFY(engine.said().isEmpty());
    QCOMPARE(queue.waiting(), std::size_t(2));
    engine.setState(State::Ready);
    QCOMPARE(engine.saidTexts(), QStringList{"a"});
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b"}));
    QCOMPARE(engine.interruptions(), 0);
    QCOMPARE(engine.rebuilds(), 0);
}

// A service that hangs before it answers leaves the engine loading; it is rebuilt while
// something waits to be spoken, until a rebuilt one opens.
void SpeechQueueTest::engineThatNeverOpensIsRebuilt() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine(State::Loading);
    engine.setRebuiltState(State::Loading);
    SpeechQueue queue(scheduler, engine);
    scheduler.advance(60000); // nothing to speak: left alone
    QCOMPARE(engine.rebuilds(), 0);
    queue.enqueue(said("a"));
    scheduler.advance(SpeechQueue::kOpenTimeoutMs - 1);
    QCOMPARE(engine.rebuilds(), 0);
    scheduler.advance(1);
    QCOMPARE(engine.rebuilds(), 1);
    scheduler.advance(SpeechQueue::kOpenTimeoutMs);
    QCOMPARE(engine.rebuilds(), 2);
    engine.setRebuiltState(State::Ready); // the service was restarted
    scheduler.advance(SpeechQueue::kOpenTimeoutMs);
    QCOMPARE(engine.history(), (QStringList{"rebuild", "rebuild", "rebuild", "a"}));
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(scheduler.pendingCount(), 0);
}

void SpeechQueueTest::errorDropsTheUtteranceAndMovesOn() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said("a"));
    queue.enqueue(said("b"));
    queue.enqueue(said("c"));
    engine.setState(State::Error); // fails while speaking "a"
    // A fresh engine speaks "b" at once, and "c" after it.
    QCOMPARE(engine.history(), (QStringList{"a", "rebuild", "b"}));
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(engine.history(), (QStringList{"a", "rebuild", "b", "c"}));
    QVERIFY(engine.finishSpeaking());
    QVERIFY(!queue.busy());
    QCOMPARE(queue.waiting(), std::size_t(0));
    QCOMPARE(scheduler.pendingCount(), 0);
    QCOMPARE(engine.interruptions(), 0);
}

void SpeechQueueTest::failingEngineIsStillOfferedEachUtterance() {
    // The service stays down: each utterance is offered to the failed engine (it may recover on
    // the next request) and dropped when it does not start, so none wedges the queue.
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    engine.setRebuiltState(State::Error);
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said("a"));
    queue.enqueue(said("b"));
    queue.enqueue(said("c"));
    engine.setState(State::Error);
    QCOMPARE(engine.history(), (QStringList{"a", "rebuild", "b"}));
    scheduler.advance(SpeechQueue::kStartTimeoutMs - 1);
    QCOMPARE(engine.history(), (QStringList{"a", "rebuild", "b"}));
    scheduler.advance(1);
    QCOMPARE(engine.history(), (QStringList{"a", "rebuild", "b", "c"}));
    scheduler.advance(SpeechQueue::kStartTimeoutMs);
    QVERIFY(!queue.busy());
    QCOMPARE(queue.waiting(), std::size_t(0));
    // Nothing waits, so nothing more is rebuilt.
    scheduler.advance(60000);
    QCOMPARE(engine.rebuilds(), 1);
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

void SpeechQueueTest::hungUtteranceIsStoppedAtItsBound_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("boundMs");
    QTest::addColumn<qint64>("finishesAtMs"); // -1: the service hangs
    QTest::addColumn<bool>("followed");       // another utterance waits behind it
    QTest::addColumn<QStringList>("history");
    const QString call = QStringLiteral("Senha A001, dirija-se ao guichê 3.");
    const QString longCall =
        QStringLiteral("Senha PRIORIDADE-0001, dirija-se ao guichê Atendimento Preferencial 12.");
    QTest::newRow("one character hangs")
        << "a" << qint64(5150) << qint64(-1) << true << QStringList{"a", "rebuild", "next"};
    QTest::newRow("the blank of the unlock hangs")
        << " " << qint64(5150) << qint64(-1) << true << QStringList{" ", "rebuild", "next"};
    QTest::newRow("a call hangs") << call << qint64(10100) << qint64(-1) << true
                                  << QStringList{call, "rebuild", "next"};
    QTest::newRow("a long call hangs") << longCall << qint64(15650) << qint64(-1) << true
                                       << QStringList{longCall, "rebuild", "next"};
    QTest::newRow("hangs with nothing behind it: still stopped")
        << call << qint64(10100) << qint64(-1) << false << QStringList{call, "rebuild"};
    QTest::newRow("slow but within its bound")
        << call << qint64(10100) << qint64(10099) << true << QStringList{call, "next"};
}

void SpeechQueueTest::hungUtteranceIsStoppedAtItsBound() {
    QFETCH(QString, text);
    QFETCH(qint64, boundMs);
    QFETCH(qint64, finishesAtMs);
    QFETCH(bool, followed);
    QFETCH(QStringList, history);
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said(text));
    if (followed)
        queue.enqueue(said("next"));
    QCOMPARE(SpeechQueue::speakingBoundMs(said(text)), boundMs);
    if (finishesAtMs >= 0) {
        scheduler.advance(finishesAtMs);
        QVERIFY(engine.finishSpeaking());
        scheduler.advance(boundMs - finishesAtMs);
    } else {
        scheduler.advance(boundMs - 1);
        QCOMPARE(engine.history(), QStringList{text});
        QVERIFY(queue.busy());
        scheduler.advance(1);
    }
    // Stopped by rebuilding the engine; the fresh engine takes the next one at once.
    QCOMPARE(engine.history(), history);
    QCOMPARE(engine.interruptions(), 0);
    QCOMPARE(queue.busy(), followed);
}

// The engine takes "Senha A" without starting it. Past the start time-out it is dropped, but
// "Senha B" goes to the engine only once "Senha A" cannot be cut any more: the engine turned
// out to speak it late and finished, or was rebuilt.
void SpeechQueueTest::lateStartIsNeverCut_data() {
    QTest::addColumn<bool>("recentRebuild"); // the engine was rebuilt just before "Senha A"
    QTest::addColumn<qint64>("startsAtMs");  // -1: never
    QTest::addColumn<QStringList>("atTimeout");
    QTest::addColumn<QStringList>("history");
    const QString a = QStringLiteral("Senha A");
    const QString b = QStringLiteral("Senha B");
    QTest::newRow("starts late, before a rebuild is due")
        << true << qint64(3000) << QStringList{"x", "rebuild", a}
        << QStringList{"x", "rebuild", a, b};
    QTest::newRow("starts just before a rebuild is due")
        << true << qint64(4999) << QStringList{"x", "rebuild", a}
        << QStringList{"x", "rebuild", a, b};
    QTest::newRow("never starts: rebuilt once due")
        << true << qint64(-1) << QStringList{"x", "rebuild", a}
        << QStringList{"x", "rebuild", a, "rebuild", b};
    QTest::newRow("never starts, no rebuild before: rebuilt at once")
        << false << qint64(-1) << QStringList{a, "rebuild", b} << QStringList{a, "rebuild", b};
}

void SpeechQueueTest::lateStartIsNeverCut() {
    QFETCH(bool, recentRebuild);
    QFETCH(qint64, startsAtMs);
    QFETCH(QStringList, atTimeout);
    QFETCH(QStringList, history);
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    SpeechQueue queue(scheduler, engine);
    if (recentRebuild) {
        queue.enqueue(said("x"));
        engine.setState(State::Error);
    }
    engine.setStartsOnSay(false);
    queue.enqueue(said("Senha A")); // rebuilt first when the engine had failed
    engine.setStartsOnSay(true);
    queue.enqueue(said("Senha B"));
    scheduler.advance(SpeechQueue::kStartTimeoutMs);
    QCOMPARE(engine.history(), atTimeout);
    if (startsAtMs >= 0) {
        scheduler.advance(startsAtMs - scheduler.nowMs());
        engine.setState(State::Speaking);
    }
    scheduler.advance(6000 - scheduler.nowMs());
    engine.finishSpeaking();
    QCOMPARE(engine.history(), history);
    QCOMPARE(engine.interruptions(), 0);
}

void SpeechQueueTest::rebuildsAtMostOncePerInterval_data() {
    QTest::addColumn<QList<int>>("callsAtMs");
    QTest::addColumn<int>("serviceBackAtMs");
    QTest::addColumn<QList<int>>("rebuildsAtMs");
    QList<int> everySecond;
    for (int t = 0; t < 20000; t += 1000)
        everySecond << t;
    QTest::newRow("a call every second while down")
        << everySecond << 20000 << QList<int>{0, 5000, 10000, 15000, 20000};
    QTest::newRow("calls further apart than the interval")
        << QList<int>{0, 7000, 14000, 21000} << 17000 << QList<int>{0, 7000, 14000, 21000};
    QTest::newRow("back before the next rebuild is due")
        << QList<int>{0, 1000, 4500} << 3000 << QList<int>{0, 5000};
}

// The service fails while idle and stays down for a while, with calls coming in. Each
// rebuilt engine fails again until the service is back.
void SpeechQueueTest::rebuildsAtMostOncePerInterval() {
    QFETCH(QList<int>, callsAtMs);
    QFETCH(int, serviceBackAtMs);
    QFETCH(QList<int>, rebuildsAtMs);
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    engine.setRebuiltState(State::Error);
    SpeechQueue queue(scheduler, engine);
    scheduler.singleShot(serviceBackAtMs, [&] { engine.setRebuiltState(State::Ready); });
    engine.setState(State::Error);
    QList<int> rebuilt;
    QString last;
    for (int t = 0; t <= rebuildsAtMs.last(); ++t) {
        if (t > 0)
            scheduler.advance(1);
        while (rebuilt.size() < engine.rebuilds())
            rebuilt << t;
        if (callsAtMs.contains(t)) {
            last = QStringLiteral("Senha %1").arg(t);
            queue.enqueue(said(last));
            while (rebuilt.size() < engine.rebuilds())
                rebuilt << t;
        }
    }
    QCOMPARE(rebuilt, rebuildsAtMs);
    // The service is back: the engine speaks again, through the last call, cutting nothing.
    QCOMPARE(engine.state(), State::Speaking);
    while (engine.finishSpeaking()) {
    }
    QCOMPARE(engine.history().last(), last);
    QCOMPARE(engine.interruptions(), 0);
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
    // Once started, the start time-out no longer applies; a blank that never started cuts
    // nothing, so the engine was not rebuilt for it.
    scheduler.advance(2 * SpeechQueue::kStartTimeoutMs);
    QVERIFY(queue.busy());
    QVERIFY(engine.finishSpeaking());
    QVERIFY(!queue.busy());
    QCOMPARE(engine.rebuilds(), 0);
    QCOMPARE(scheduler.pendingCount(), 0);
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
    scheduler.advance(SpeechQueue::kSpeakingBoundBaseMs);
    QCOMPARE(engine.saidTexts(), QStringList{"a"});
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(engine.saidTexts(), (QStringList{"a", "b"}));
    QVERIFY(engine.finishSpeaking());
    QVERIFY(!second.busy());
    QCOMPARE(engine.interruptions(), 0);
}

QTEST_APPLESS_MAIN(SpeechQueueTest)
#include "tst_speechqueue.moc"
