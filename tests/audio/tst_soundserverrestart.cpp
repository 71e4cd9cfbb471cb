// The chime over the real output and a real sound server, PipeWire with a null sink, private to
// the test: heard at a chime, the server restarts or stalls for a few seconds, heard again at a
// later chime. Skipped where PipeWire is not installed.
#include "audio/callannouncer.h"
#include "audio/sinkaudiooutput.h"
#include "testing/audiothreadwait.h"
#include "testing/manualscheduler.h"
#include "testing/soundserver.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <signal.h>

using namespace zentrova;
using zentrova::test::SoundServer;

namespace {

// Learns of rendered blocks with sound in them, on the test's thread.
class Listener : public QObject {
    Q_OBJECT
signals:
    void heard();
};

} // namespace

class SoundServerRestartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void chimeHeardAgainAfterTheServerRestarts();
    void chimeHeardAgainAfterTheServerStalls_data();
    void chimeHeardAgainAfterTheServerStalls();

private:
    // Chimes every reopen interval of the announcer's clock until one is heard.
    int chimesUntilHeard(int attempts);
    void newAnnouncer();

    QTemporaryDir m_runtime;
    std::unique_ptr<SoundServer> m_server;
    ManualScheduler m_scheduler;
    Listener m_listener;
    std::atomic<bool> m_loud{false};
    std::unique_ptr<CallAnnouncer> m_announcer;
    int m_opened = 0;
};

void SoundServerRestartTest::initTestCase() {
    if (!SoundServer::available())
        QSKIP("PipeWire is not installed");
    QVERIFY(m_runtime.isValid());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Before anything of Qt's audio looks for a server.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qunsetenv("PULSE_SERVER");
    m_server = std::make_unique<SoundServer>(m_runtime.path());
    QVERIFY(m_server->start());

    newAnnouncer();
}

void SoundServerRestartTest::newAnnouncer() {
    m_announcer.reset(); // one output at a time
    RenderTap tap = [this](const float *mono, int frames) {
        const bool loud =
            std::any_of(mono, mono + frames, [](float s) { return std::abs(s) > 0.1f; });
        if (loud && !m_loud.exchange(true))
            QMetaObject::invokeMethod(&m_listener, &Listener::heard, Qt::QueuedConnection);
    };
    m_announcer = std::make_unique<CallAnnouncer>(
        m_scheduler,
        [this, tap] {
            ++m_opened;
            return SinkAudioOutput::create(tap);
        },
        nullptr);
}

int SoundServerRestartTest::chimesUntilHeard(int attempts) {
    for (int chime = 1; chime <= attempts; ++chime) {
        m_scheduler.advance(CallAnnouncer::kReopenIntervalMs);
        m_loud = false;
        QSignalSpy heard(&m_listener, &Listener::heard);
        m_announcer->playChime();
        if (heard.wait(2000))
            return chime;
    }
    return -1;
}

void SoundServerRestartTest::chimeHeardAgainAfterTheServerRestarts() {
    QVERIFY(chimesUntilHeard(5) > 0);
    const int openedBefore = m_opened;

    m_server->stop();
    QVERIFY(m_server->start());
    // The output closed with the server; a later chime opens a new one, once Qt's connection
    // to the server is back (it retries 3 s after losing it).
    const int chimes = chimesUntilHeard(10);
    QVERIFY2(chimes > 0, "no chime heard after the sound server restarted");
    QVERIFY(m_opened > openedBefore);
    QVERIFY(m_opened - openedBefore <= chimes);
}

void SoundServerRestartTest::chimeHeardAgainAfterTheServerStalls_data() {
    QTest::addColumn<bool>("opening");
    QTest::addColumn<int>("opensDuringStall");
    // The output keeps running (its clock stands) and is kept.
    QTest::newRow("a call while the output plays") << false << 0;
    // Qt's sink waits for its stream inside the audio library until the server is back: the
    // output is not running 2 s after it was opened, and is replaced.
    QTest::newRow("a call that opens the output") << true << 2;
}

void SoundServerRestartTest::chimeHeardAgainAfterTheServerStalls() {
    QFETCH(bool, opening);
    QFETCH(int, opensDuringStall);
    if (opening)
        newAnnouncer();
    else
        QVERIFY(chimesUntilHeard(5) > 0);

    const int openedBefore = m_opened;
    QVERIFY(m_server->stall(true));
    m_scheduler.advance(CallAnnouncer::kReopenIntervalMs);
    m_loud = false;
    QSignalSpy heard(&m_listener, &Listener::heard);
    m_announcer->playChime(); // returns at once: nothing of the server is asked on this thread
    // The server stays stopped this long, in real time: an ordinary stall.
    heard.wait(3000);
    // A chime 2 s later on the announcer's clock: an output not running by then is replaced,
    // without waiting on the audio thread, which may still wait for the server.
    m_scheduler.advance(CallAnnouncer::kStartBoundMs);
    m_announcer->playChime();
    const int opened = m_opened - openedBefore;
    m_server->stall(false);
    QCOMPARE(opened, opensDuringStall);

    // The chimes of the stall stood with the output's clock and sound once it runs.
    QVERIFY2(!heard.isEmpty() || heard.wait(10000), "the call in the stall was never chimed");
    QVERIFY2(test::waitForAudioThread(20000), "the audio thread stayed stuck after the stall");
    const int chimes = chimesUntilHeard(5);
    QVERIFY2(chimes > 0, "no chime heard after the sound server stalled");
}

QTEST_GUILESS_MAIN(SoundServerRestartTest)
#include "tst_soundserverrestart.moc"
