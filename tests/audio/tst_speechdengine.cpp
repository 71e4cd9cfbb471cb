// The speech engine against the real speech-dispatcher with espeak-ng, speaking into a private
// PipeWire: the service's own begin and end events come only once a sentence has been played.
// The user's locale names one that is not generated, as on a machine copied from another
// country's image; the service is stalled and killed around calls. Skipped where the speech
// service or PipeWire is not installed.
#include "audio/localeenvironment.h"
#include "audio/speechdspeechengine.h"
#include "audio/speechqueue.h"
#include "common/qtscheduler.h"
#include "testing/soundserver.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace zentrova;
using zentrova::test::SoundServer;
using State = SpeechEngine::State;

namespace {

// Watches the engine through the queue's handler: what was handed over and what ended.
class Recorder : public QObject {
    Q_OBJECT
public:
    // Wraps the engine so the queue's say() calls and rebuilds are seen.
    class Engine final : public SpeechEngine {
    public:
        Engine(SpeechEngine &inner, Recorder &recorder)
            : m_inner(inner)
            , m_recorder(recorder) {}
        State state() const override { return m_inner.state(); }
        void say(const Utterance &utterance) override {
            m_recorder.said << utterance.text;
            m_inner.say(utterance);
        }
        void setStateHandler(StateHandler handler) override {
            m_inner.setStateHandler([this, handler](State state) {
                if (state == State::Speaking)
                    ++m_recorder.begun;
                if (state == State::Ready && m_recorder.begun > m_recorder.ended) {
                    ++m_recorder.ended;
                    emit m_recorder.ended_();
                }
                handler(state);
            });
        }
        void rebuild() override {
            ++m_recorder.rebuilds;
            m_inner.rebuild();
        }

    private:
        SpeechEngine &m_inner;
        Recorder &m_recorder;
    };

    QStringList said;
    int begun = 0;
    int ended = 0;
    int rebuilds = 0;

    bool waitForEnded(int count, int timeoutMs) {
        QSignalSpy spy(this, &Recorder::ended_);
        QDeadlineTimer deadline(timeoutMs);
        while (ended < count) {
            if (deadline.hasExpired() || !spy.wait(int(deadline.remainingTime())))
                return ended >= count;
        }
        return true;
    }

signals:
    void ended_();
};

qint64 servicePid(const QString &runtime) {
    QFile file(runtime + QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

} // namespace

class SpeechdEngineTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void speaksInBrazilianPortugueseWhateverTheLocale();
    void stalledServiceSpeaksBothCalls();
    void killedServiceSpeaksTheNextCall();
    void cleanupTestCase();

private:
    QTemporaryDir m_runtime;
    std::unique_ptr<SoundServer> m_sound;
    QtScheduler m_scheduler;
    std::unique_ptr<SpeechdSpeechEngine> m_speechd;
    Recorder m_recorder;
    std::unique_ptr<Recorder::Engine> m_engine;
    std::unique_ptr<SpeechQueue> m_queue;
};

void SpeechdEngineTest::initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/lib/speech-dispatcher-modules/sd_espeak-ng")))
        QSKIP("speech-dispatcher with espeak-ng is not installed");
    if (!SoundServer::available())
        QSKIP("PipeWire is not installed");
    // The locale the user's environment names is one this machine never generated.
    QVERIFY(!localeExists(QStringLiteral("de_DE.UTF-8")));
    qputenv("LANG", "de_DE.UTF-8");
    qputenv("LC_ALL", "de_DE.UTF-8");
    QVERIFY(m_runtime.isValid());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qunsetenv("PULSE_SERVER");
    qunsetenv("SPEECHD_ADDRESS");
    m_sound = std::make_unique<SoundServer>(m_runtime.path());
    QVERIFY(m_sound->start());

    m_speechd = std::make_unique<SpeechdSpeechEngine>(QStringLiteral("pt-BR"));
    m_engine = std::make_unique<Recorder::Engine>(*m_speechd, m_recorder);
    m_queue = std::make_unique<SpeechQueue>(m_scheduler, *m_engine);
}

void SpeechdEngineTest::cleanupTestCase() {
    m_queue.reset();
    m_engine.reset();
    m_speechd.reset();
    if (const qint64 pid = servicePid(m_runtime.path()))
        ::kill(pid_t(pid), SIGTERM);
    m_sound.reset();
}

void SpeechdEngineTest::speaksInBrazilianPortugueseWhateverTheLocale() {
    m_queue->enqueue(
        Utterance{QStringLiteral("Senha A1, dirija-se ao guichê 2."), QStringLiteral("pt-BR")});
    QVERIFY2(m_recorder.waitForEnded(1, 30000), "the sentence was never spoken");
    QCOMPARE(m_recorder.rebuilds, 0);
    // espeak-ng lists "Portuguese (Portugal)" first, as plain "pt".
    QCOMPARE(m_speechd->chosenVoice(), QStringLiteral("Portuguese (Brazil)"));
    QVERIFY(servicePid(m_runtime.path()) > 0);
}

// Two calls a second apart while the service is stopped for 4 s: both are spoken afterwards,
// in order, without rebuilding the engine.
void SpeechdEngineTest::stalledServiceSpeaksBothCalls() {
    const qint64 pid = servicePid(m_runtime.path());
    QVERIFY(pid > 0);
    const int before = m_recorder.ended;
    const int rebuilds = m_recorder.rebuilds;
    QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
    QTimer::singleShot(4000, [pid] { ::kill(pid_t(pid), SIGCONT); });
    m_queue->enqueue(Utterance{QStringLiteral("Senha B1."), QStringLiteral("pt-BR")});
    QTimer::singleShot(1000, [this] {
        m_queue->enqueue(Utterance{QStringLiteral("Senha B2."), QStringLiteral("pt-BR")});
    });
    QVERIFY2(m_recorder.waitForEnded(before + 2, 30000), "a call was not spoken");
    QCOMPARE(m_recorder.said.mid(m_recorder.said.size() - 2),
             (QStringList{"Senha B1.", "Senha B2."}));
    QCOMPARE(m_recorder.rebuilds, rebuilds);
}

// The service dies, as a crash would: the next call is spoken by a service the engine starts
// again, with the locale it can set.
void SpeechdEngineTest::killedServiceSpeaksTheNextCall() {
    const qint64 pid = servicePid(m_runtime.path());
    QVERIFY(pid > 0);
    const int before = m_recorder.ended;
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    m_queue->enqueue(Utterance{QStringLiteral("Senha C1."), QStringLiteral("pt-BR")});
    QVERIFY2(m_recorder.waitForEnded(before + 1, 40000), "the call after the crash was lost");
    QCOMPARE(m_recorder.said.last(), QStringLiteral("Senha C1."));
    QVERIFY(m_recorder.rebuilds >= 1);
    const qint64 again = servicePid(m_runtime.path());
    QVERIFY(again > 0 && again != pid);
}

QTEST_GUILESS_MAIN(SpeechdEngineTest)
#include "tst_speechdengine.moc"
