// The engine over the platform's text-to-speech, with a speech service of the test's own
// loaded as a plugin: the first service it opens stops answering once spoken to, as a hung
// speech-dispatcher does. Rebuilding the engine must not wait for it, the new service must
// speak, and the old one's late reports must not be heard.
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

QSemaphore &hungServiceAnswers() {
    static QSemaphore semaphore;
    return semaphore;
}

std::atomic<int> &servicesOpened() {
    static std::atomic<int> count{0};
    return count;
}

} // namespace

// A speech service that speaks instantly, or, when it hangs, blocks in say() until released.
class TestTtsEngine final : public QTextToSpeechEngine {
    Q_OBJECT
public:
    explicit TestTtsEngine(bool hangs)
        : m_hangs(hangs) {}
    ~TestTtsEngine() override {
        QMetaObject::invokeMethod(&probe(), &Probe::engineGone, Qt::QueuedConnection);
    }

    QList<QLocale> availableLocales() const override { return {m_locale}; }
    QList<QVoice> availableVoices() const override { return {}; }
    void say(const QString &) override {
        if (m_hangs)
            hungServiceAnswers().acquire();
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
        return new TestTtsEngine(++servicesOpened() == 1);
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

} // namespace

class TtsSpeechEngineTest : public QObject {
    Q_OBJECT

private slots:
    void rebuildLeavesAHungServiceBehind();
};

void TtsSpeechEngineTest::rebuildLeavesAHungServiceBehind() {
    std::unique_ptr<SpeechEngine> engine = TtsSpeechEngine::create();
    QVERIFY(engine);
    StateLog log;
    engine->setStateHandler([&](State state) { log.add(state); });
    QCOMPARE(log.next(), State::Ready);

    engine->say(Utterance{QStringLiteral("Senha A001, dirija-se ao guichê 3."), "pt-BR"});
    // The service is now stuck in say(). Rebuilding returns at once all the same (were it to
    // wait for the stuck thread, this test would hang).
    engine->rebuild();
    QCOMPARE(engine->state(), State::Loading);
    QCOMPARE(log.next(), State::Loading);
    QCOMPARE(log.next(), State::Ready);
    QCOMPARE(servicesOpened().load(), 2);

    engine->say(Utterance{QStringLiteral("Senha B002, dirija-se ao guichê 5."), "pt-BR"});
    QCOMPARE(log.next(), State::Speaking);
    QCOMPARE(log.next(), State::Ready);

    // The old service answers at last and reports speaking; its engine then goes. Reports
    // reach this thread in the order they were made, so by then the late one has been dropped.
    const QList<State> heard = log.states;
    QSignalSpy gone(&probe(), &Probe::engineGone);
    hungServiceAnswers().release();
    QVERIFY(gone.wait(10000));
    QCOMPARE(log.states, heard);
    QCOMPARE(engine->state(), State::Ready);
}

QTEST_GUILESS_MAIN(TtsSpeechEngineTest)
#include "tst_ttsspeechengine.moc"
