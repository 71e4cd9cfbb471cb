// The speech queue in virtual time: order, no interruption, an engine that becomes ready late,
// one that fails, one that stalls, one that hangs while speaking; nothing waiting lost, nothing
// stale read out; and the rebuilding of the engine after such faults.
#include "audio/speechqueue.h"
#include "testing/fakespeechengine.h"
#include "testing/manualscheduler.h"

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
    void nothingWaitingIsLostWhileTheServiceIsDown();
    void staleSentencesAreNotReadOut_data();
    void staleSentencesAreNotReadOut();
    void stalledServiceSpeaksEveryCallAfterwards_data();
    void stalledServiceSpeaksEveryCallAfterwards();
    void recoversAfterAnError();
    void hungUtteranceIsStoppedAtItsBound_data();
    void hungUtteranceIsStoppedAtItsBound();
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

// The service stays down for a while with calls waiting: nothing is offered to the failed
// engine, it is rebuilt every interval while something waits, and once one opens every waiting
// sentence is spoken, in order.
void SpeechQueueTest::nothingWaitingIsLostWhileTheServiceIsDown() {
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    engine.setRebuiltState(State::Error);
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said("a"));
    queue.enqueue(said("b"));
    engine.setState(State::Error); // "a" had started: partly heard, not read again
    scheduler.advance(3000);
    queue.enqueue(said("c"));
    QCOMPARE(engine.history(), (QStringList{"a", "rebuild"}));
    scheduler.advance(SpeechQueue::kRebuildIntervalMs - 3001);
    QCOMPARE(engine.rebuilds(), 1);
    scheduler.advance(1);
    QCOMPARE(engine.rebuilds(), 2);
    engine.setRebuiltState(State::Ready); // the service is back
    scheduler.advance(SpeechQueue::kRebuildIntervalMs);
    QCOMPARE(engine.history(), (QStringList{"a", "rebuild", "rebuild", "rebuild", "b"}));
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(engine.history().last(), QStringLiteral("c"));
    QVERIFY(engine.finishSpeaking());
    QVERIFY(!queue.busy());
    scheduler.advance(60000);
    QCOMPARE(engine.rebuilds(), 3);
    QCOMPARE(engine.interruptions(), 0);
    QCOMPARE(scheduler.pendingCount(), 0);
}

// After an outage, a sentence whose call came more than kMaxAgeMs before the engine could take
// it is not read out; those within it are, in order.
void SpeechQueueTest::staleSentencesAreNotReadOut_data() {
    QTest::addColumn<QList<int>>("callsAtMs");
    QTest::addColumn<int>("readyAtMs");
    QTest::addColumn<QStringList>("spoken");
    QTest::newRow("all within the age")
        << QList<int>{0, 1000, 2000} << 27000 << QStringList{"0", "1000", "2000"};
    QTest::newRow("the oldest at the age exactly") << QList<int>{0} << 30000 << QStringList{"0"};
    QTest::newRow("the oldest just past it")
        << QList<int>{0, 1000, 2000} << 30001 << QStringList{"1000", "2000"};
    QTest::newRow("all past it") << QList<int>{0, 1000} << 120000 << QStringList{};
    QTest::newRow("one ages while the one before is spoken")
        << QList<int>{0, 10} << 29000 << QStringList{"0"};
}

void SpeechQueueTest::staleSentencesAreNotReadOut() {
    QFETCH(QList<int>, callsAtMs);
    QFETCH(int, readyAtMs);
    QFETCH(QStringList, spoken);
    ManualScheduler scheduler;
    FakeSpeechEngine engine(State::Loading);
    engine.setRebuiltState(State::Loading);
    SpeechQueue queue(scheduler, engine);
    for (int at : callsAtMs) {
        scheduler.advance(at - scheduler.nowMs());
        queue.enqueue(said(QString::number(at)));
    }
    scheduler.advance(readyAtMs - scheduler.nowMs());
    engine.setState(State::Ready);
    // Each one takes 1.5 s to speak.
    while (queue.busy()) {
        scheduler.advance(1500);
        QVERIFY(engine.finishSpeaking());
    }
    QCOMPARE(engine.saidTexts(), spoken);
    QCOMPARE(queue.waiting(), std::size_t(0));
}

// A stalled service (a busy PC) answers nothing for a while: both calls are spoken once it
// comes back, in order, and the engine is not rebuilt for a stall shorter than the start bound.
void SpeechQueueTest::stalledServiceSpeaksEveryCallAfterwards_data() {
    QTest::addColumn<qint64>("stallMs");
    QTest::addColumn<QStringList>("history");
    QTest::newRow("4 s") << qint64(4000) << QStringList{"Senha A", "Senha B"};
    QTest::newRow("just within the start bound")
        << SpeechQueue::kStartBoundMs - 1 << QStringList{"Senha A", "Senha B"};
    QTest::newRow("at the start bound: rebuilt, the call handed again")
        << SpeechQueue::kStartBoundMs << QStringList{"Senha A", "rebuild", "Senha A", "Senha B"};
}

void SpeechQueueTest::stalledServiceSpeaksEveryCallAfterwards() {
    QFETCH(qint64, stallMs);
    QFETCH(QStringList, history);
    ManualScheduler scheduler;
    FakeSpeechEngine engine;
    engine.setStartsOnSay(false);
    SpeechQueue queue(scheduler, engine);
    queue.enqueue(said("Senha A"));
    scheduler.advance(1000);
    queue.enqueue(said("Senha B"));
    scheduler.advance(stallMs - 1000 - 1);
    QCOMPARE(engine.history(), QStringList{"Senha A"});
    engine.setStartsOnSay(true);
    scheduler.advance(1);
    if (engine.state() != State::Speaking)
        engine.setState(State::Speaking); // the stalled service goes on with the first call
    QVERIFY(engine.finishSpeaking());
    QVERIFY(engine.finishSpeaking());
    QCOMPARE(engine.history(), history);
    QCOMPARE(engine.interruptions(), 0);
    QVERIFY(!queue.busy());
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
        << QList<int>{0, 7000, 14000, 21000} << 17000 << QList<int>{0, 5000, 10000, 15000, 20000};
    QTest::newRow("back before the next rebuild is due")
        << QList<int>{0, 1000, 4500} << 3000 << QList<int>{0, 5000};
}

// The service fails while idle and stays down for a while, with calls coming in. Each
// rebuilt engine fails again until the service is back; then every call is spoken.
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
    qsizetype calls = 0;
    for (int t = 0; t <= rebuildsAtMs.last(); ++t) {
        if (t > 0)
            scheduler.advance(1);
        while (rebuilt.size() < engine.rebuilds())
            rebuilt << t;
        if (callsAtMs.contains(t)) {
            ++calls;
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
    QCOMPARE(engine.saidTexts().size(), calls);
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
    scheduler.advance(SpeechQueue::kStartBoundMs - 1);
    QCOMPARE(engine.saidTexts(), QStringList{" "});
    engine.setStartsOnSay(true);
    scheduler.advance(1);
    QCOMPARE(engine.saidTexts(), (QStringList{" ", "Senha A1, dirija-se ao guichê 2."}));
    // Once started, the start bound no longer applies; a blank that never started cuts
    // nothing, so the engine was not rebuilt for it.
    scheduler.advance(SpeechQueue::speakingBoundMs(said("Senha A1, dirija-se ao guichê 2.")) - 1);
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
