// The engine over the platform's text-to-speech, with a speech service of the test's own
// loaded as a plugin whose services can hang while opening or once spoken to, as a hung
// speech-dispatcher does. Rebuilding the engine must not wait for a hung service, the new
// service must speak, the old one's late reports must not be heard, and hung services left
// behind must not pile up.
#include "audio/ttsspeechengine.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextToSpeechEngine>
#include <QTextToSpeechPlugin>
#include <QVoice>
#include <QtPlugin>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace zentrova;
using State = SpeechEngine::State;

namespace {

// Tells the test thread that a service's engine is gone; lives on the test thread.
class Probe : public QObject {
    Q_OBJECT
signals:
    void engineGone();
};

Probe &probe() {
    static Probe instance;
    return instance;
}

// How the n-th service opened behaves; services past the plan behave well.
struct Plan {
    bool hangsOnOpen = false;
    bool hangsInSay = false;
};

// Shared with the speech threads.
struct Services {
    std::mutex mutex;
    std::vector<Plan> plans;
    std::vector<int> liveAtOpen; // services still alive when each one was opened
    std::atomic<int> opened{0};
    std::atomic<int> live{0};
    QSemaphore openAnswers; // a hung opening goes on once released
    QSemaphore sayAnswers;  // as does a hung say()

    void reset(std::vector<Plan> plan) {
        const std::lock_guard lock(mutex);
        plans = std::move(plan);
        liveAtOpen.clear();
        opened = 0;
        openAnswers.tryAcquire(openAnswers.available());
        sayAnswers.tryAcquire(sayAnswers.available());
    }
    Plan open() {
        const std::lock_guard lock(mutex);
        const std::size_t index = std::size_t(opened++);
        liveAtOpen.push_back(live);
        return index < plans.size() ? plans[index] : Plan{};
    }
};

Services &services() {
    static Services instance;
    return instance;
}

} // namespace

// A speech service that speaks instantly, or, when it hangs, blocks in say() until released.
class TestTtsEngine final : public QTextToSpeechEngine {
    Q_OBJECT
public:
    explicit TestTtsEngine(bool hangs)
        : m_hangs(hangs) {
        ++services().live;
    }
    ~TestTtsEngine() override {
        --services().live;
        QMetaObject::invokeMethod(&probe(), &Probe::engineGone, Qt::QueuedConnection);
    }

    QList<QLocale> availableLocales() const override { return {m_locale}; }
    QList<QVoice> availableVoices() const override { return {}; }
    void say(const QString &) override {
        if (m_hangs)
            services().sayAnswers.acquire();
        setState(QTextToSpeech::Speaking);
        QMetaObject::invokeMethod(
            this, [this] { setState(QTextToSpeech::Ready); }, Qt::QueuedConnection);
    }
    void stop(QTextToSpeech::BoundaryHint) override {
        if (m_state == QTextToSpeech::Speaking)
            setState(QTextToSpeech::Ready);
    }
    void pause(QTextToSpeech::BoundaryHint) override {}
    void resume() override {}
    double rate() const override { return 0; }
    bool setRate(double) override { return true; }
    double pitch() const override { return 0; }
    bool setPitch(double) override { return true; }
    QLocale locale() const override { return m_locale; }
    bool setLocale(const QLocale &locale) override {
        m_locale = locale;
        return true;
    }
    double volume() const override { return 1; }
    bool setVolume(double) override { return true; }
    QVoice voice() const override { return {}; }
    bool setVoice(const QVoice &) override { return true; }
    QTextToSpeech::State state() const override { return m_state; }
    QTextToSpeech::ErrorReason errorReason() const override {
        return QTextToSpeech::ErrorReason::NoError;
    }
    QString errorString() const override { return {}; }

private:
    void setState(QTextToSpeech::State state) {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

    bool m_hangs;
    QTextToSpeech::State m_state = QTextToSpeech::Ready;
    QLocale m_locale{QLocale::Portuguese, QLocale::Brazil};
};

class TestTtsPlugin final : public QObject, public QTextToSpeechPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.qt.speech.tts.plugin/6.0" FILE "testttsplugin.json")
    Q_INTERFACES(QTextToSpeechPlugin)
public:
    QTextToSpeechEngine *createTextToSpeechEngine(const QVariantMap &, QObject *,
                                                  QString *) const override {
        const Plan plan = services().open();
        if (plan.hangsOnOpen)
            services().openAnswers.acquire();
        return new TestTtsEngine(plan.hangsInSay);
    }
};

Q_IMPORT_PLUGIN(TestTtsPlugin)

namespace {

// The states the engine reports, read in order; waiting runs the event loop until the next
// report arrives from the speech thread.
class StateLog : public QObject {
    Q_OBJECT
public:
    void add(State state) {
        states.append(state);
        emit reported();
    }
    // The next report not yet read, or nothing after the time-out.
    std::optional<State> next() {
        if (m_read == states.size()) {
            QSignalSpy spy(this, &StateLog::reported);
            if (!spy.wait(10000))
                return std::nullopt;
        }
        return states.at(m_read++);
    }

    QList<State> states;

signals:
    void reported();

private:
    qsizetype m_read = 0;
};

// An engine over services that behave as planned, its reports logged.
struct Fixture {
    explicit Fixture(std::vector<Plan> plan,
                     TtsSpeechEngine::Opening opening = TtsSpeechEngine::Opening::Now) {
        services().reset(std::move(plan));
        engine = TtsSpeechEngine::create(opening);
        if (engine)
            engine->setStateHandler([this](State state) { log.add(state); });
    }

    StateLog log;
    std::unique_ptr<TtsSpeechEngine> engine;
};

} // namespace

const Utterance kFirst{QStringLiteral("Senha A001, dirija-se ao guichê 3."), "pt-BR"};
const Utterance kSecond{QStringLiteral("Senha B002, dirija-se ao guichê 5."), "pt-BR"};

class TtsSpeechEngineTest : public QObject {
    Q_OBJECT

private slots:
    void rebuildLeavesAHungServiceBehind();
    void rebuildKeepsAnOpeningUnderWay();
    void hungServicesLeftBehindAreBounded();
    void deferredOpeningWaitsForOpen();
};

void TtsSpeechEngineTest::rebuildLeavesAHungServiceBehind() {
    Fixture f({Plan{false, true}});
    QVERIFY(f.engine);
    SpeechEngine &engine = *f.engine;
    StateLog &log = f.log;
    QCOMPARE(log.next(), State::Ready);

    engine.say(kFirst);
    // The service is now stuck in say(). Rebuilding returns at once all the same (were it to
    // wait for the stuck thread, this test would hang).
    engine.rebuild();
    QCOMPARE(engine.state(), State::Loading);
    QCOMPARE(log.next(), State::Loading);
    QCOMPARE(log.next(), State::Ready);
    QCOMPARE(services().opened.load(), 2);

    engine.say(kSecond);
    QCOMPARE(log.next(), State::Speaking);
    QCOMPARE(log.next(), State::Ready);

    // The old service answers at last and reports speaking; its engine then goes. Reports
    // reach this thread in the order they were made, so by then the late one has been dropped.
    const QList<State> heard = log.states;
    QSignalSpy gone(&probe(), &Probe::engineGone);
    services().sayAnswers.release();
    QVERIFY(gone.wait(10000));
    QCOMPARE(log.states, heard);
    QCOMPARE(engine.state(), State::Ready);
}

// A daemon slow to open (speech-dispatcher listing thousands of voices) is not asked again
// and again: each new opening would queue behind the last, none would ever be used, and their
// threads would pile up.
void TtsSpeechEngineTest::rebuildKeepsAnOpeningUnderWay() {
    Fixture f({Plan{true, false}});
    QVERIFY(f.engine);
    SpeechEngine &engine = *f.engine;
    StateLog &log = f.log;
    QTRY_COMPARE_WITH_TIMEOUT(services().opened.load(), 1, 10000);

    for (int i = 0; i < 3; ++i)
        engine.rebuild();
    QCOMPARE(engine.state(), State::Loading);
    services().openAnswers.release();
    QCOMPARE(log.next(), State::Ready);
    QCOMPARE(services().opened.load(), 1);

    engine.say(kFirst);
    QCOMPARE(log.next(), State::Speaking);
    QCOMPARE(log.next(), State::Ready);
    QCOMPARE(log.states, (QList<State>{State::Ready, State::Speaking, State::Ready}));
}

// Services hung in say() are let go of, but no more than one at a time is left running beside
// a new one: the next opens once one of them ends.
void TtsSpeechEngineTest::hungServicesLeftBehindAreBounded() {
    // Services of the earlier cases have all ended.
    QTRY_COMPARE_WITH_TIMEOUT(services().live.load(), 0, 10000);
    Fixture f({Plan{false, true}, Plan{false, true}});
    QVERIFY(f.engine);
    SpeechEngine &engine = *f.engine;
    StateLog &log = f.log;
    QCOMPARE(log.next(), State::Ready);

    engine.say(kFirst);
    engine.rebuild(); // the first is left hung
    QCOMPARE(log.next(), State::Loading);
    QCOMPARE(log.next(), State::Ready);
    engine.say(kSecond);
    engine.rebuild(); // the second too: the third waits
    QCOMPARE(log.next(), State::Loading);
    QCOMPARE(engine.state(), State::Loading);

    // One of the hung services answers and ends; only then does the third open.
    services().sayAnswers.release();
    QCOMPARE(log.next(), State::Ready);
    QCOMPARE(services().opened.load(), 3);
    QCOMPARE(services().liveAtOpen, (std::vector<int>{0, 1, 1}));

    engine.say(kFirst);
    QCOMPARE(log.next(), State::Speaking);
    QCOMPARE(log.next(), State::Ready);
    services().sayAnswers.release();
    QTRY_COMPARE_WITH_TIMEOUT(services().live.load(), 1, 10000);
}

// Created to open later, the engine starts no service until told, keeps to Loading meanwhile,
// and opens one service however often it is told. An engine opening at once, created after
// it, shows by the time it is ready that nothing else was opened.
void TtsSpeechEngineTest::deferredOpeningWaitsForOpen() {
    Fixture deferred({}, TtsSpeechEngine::Opening::Deferred);
    QVERIFY(deferred.engine);
    TtsSpeechEngine &engine = *deferred.engine;
    engine.rebuild(); // nothing to drop yet
    auto now = TtsSpeechEngine::create();
    StateLog nowLog;
    now->setStateHandler([&](State state) { nowLog.add(state); });
    QCOMPARE(nowLog.next(), State::Ready);
    QCOMPARE(services().opened.load(), 1);
    QCOMPARE(engine.state(), State::Loading);
    QVERIFY(deferred.log.states.isEmpty());

    engine.open();
    engine.open();
    QCOMPARE(deferred.log.next(), State::Ready);
    engine.say(kFirst);
    QCOMPARE(deferred.log.next(), State::Speaking);
    QCOMPARE(deferred.log.next(), State::Ready);
    QCOMPARE(services().opened.load(), 2);
}

QTEST_GUILESS_MAIN(TtsSpeechEngineTest)
#include "tst_ttsspeechengine.moc"
