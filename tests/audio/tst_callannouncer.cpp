// The announcer in virtual time with a fake audio output and a fake speech engine.
#include "audio/callannouncer.h"
#include "audio/chime.h"
#include "audio/speechqueue.h"
#include "testing/audiofakeoutputfactory.h"
#include "testing/fakespeechengine.h"
#include "testing/manualscheduler.h"

#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

using namespace zentrova;
using zentrova::test::FakeAudioOutput;
using zentrova::test::FakeAudioOutputFactory;
using zentrova::test::FakeSpeechEngine;
using Kind = Voice::EventKind;

// Runs a CallAnnouncer without real sound or real waiting, then checks what the fakes recorded.
// Calls to the announcer leave voices on the fake output and sentences on the fake speech engine,
// and the sentence timers fire when a test advances the scheduler. Two clocks are in play and do
// not move together: the scheduler counts milliseconds, while the output has its own time in
// seconds, set by the test. Chime times are compared with the second, speech delays and reopening
// with the first. Rows of the data functions carry enums, which QTest columns can hold only once
// they are declared as metatypes.
Q_DECLARE_METATYPE(zentrova::Voice::EventKind)
Q_DECLARE_METATYPE(zentrova::AudioOutput::State)

namespace {
// What goes wrong with the audio output, and from when to when.
enum class OutputFault {
    NoDevice,    // the factory finds no device
    FailsToOpen, // the factory's output is closed from the start
    ClosesLater, // a working output closes (the sound server restarted)
};
} // namespace
// The macro specialises a template, so it has to stand at global scope and after the complete
// enum. That is why the unnamed namespace is closed before it and opened again below.
Q_DECLARE_METATYPE(OutputFault)

namespace {

// The pieces of one test: UI clock, audio output factory, speech engine, announcer.
struct Rig {
    // The defaults give a machine where everything works. A test turns off one part at a time:
    // audio=false makes the factory yield nothing, speech=false hands the announcer a null engine,
    // and initial is the state in which outputs are opened.
    explicit Rig(bool audio = true, bool speech = true,
                 AudioOutput::State initial = AudioOutput::State::Running)
        : outputs(audio, initial) {
        // The engine must exist before the announcer is built, because its address is taken in the
        // constructor call below.
        if (speech)
            engine.emplace();
        announcer = std::make_unique<CallAnnouncer>(scheduler, outputs.factory(),
                                                    engine ? &*engine : nullptr);
    }

    ManualScheduler scheduler;
    FakeAudioOutputFactory outputs;
    std::optional<FakeSpeechEngine> engine;
    // Declared last so that it is destroyed first: the announcer was given the scheduler, the
    // factory and a plain pointer to the engine, and those have to outlive it.
    std::unique_ptr<CallAnnouncer> announcer;
};

QString sentenceA1() {
    return QStringLiteral("Senha A001, dirija-se ao guichê 3.");
}

} // namespace

class CallAnnouncerTest : public QObject {
    Q_OBJECT

private slots:
    void sentenceText_data();
    void sentenceText();
    void sentenceComesAfterTheSpeechDelay();
    void chimeSchedule_data();
    void chimeSchedule();
    void chimeTonesFollowTheClockReadOnce();
    void resumeOnlyWhenSuspended_data();
    void resumeOnlyWhenSuspended();
    void twoCallsCloseTogether();
    void sameTicketTwiceIsAnnouncedTwice();
    void unlockTwiceIsHarmless();
    void outputOpenedLazilyAndOnce_data();
    void outputOpenedLazilyAndOnce();
    void withoutAudioOutputTheSentenceStillComes_data();
    void withoutAudioOutputTheSentenceStillComes();
    void withoutSpeechOnlyTheChime();
    void outputOpenedAgainAfterAFault_data();
    void outputOpenedAgainAfterAFault();
    void outputNotRunningInTimeIsReplaced_data();
    void outputNotRunningInTimeIsReplaced();
    void speechRecoversFromAHungService();
    void pendingSentenceOutlivesNothing();
};

void CallAnnouncerTest::sentenceText_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("plain") << "A001"
                           << "3"
                           << "Senha A001, dirija-se ao guichê 3.";
    QTest::newRow("accents and case as sent") << "p-12"
                                              << "Guichê Ótica"
                                              << "Senha p-12, dirija-se ao guichê Guichê Ótica.";
    QTest::newRow("no trimming") << " B7 "
                                 << "  2"
                                 << "Senha  B7 , dirija-se ao guichê   2.";
    QTest::newRow("missing label and window: empty text")
        << QString() << QString() << "Senha , dirija-se ao guichê .";
    // Catches a text built by chained arg() calls. Putting in the label "%2" first would give
    // "Senha %2, dirija-se ao guichê %2.", and the window "%1" would then replace both places.
    // Both values have to go in at once.
    QTest::newRow("placeholders in the texts stay literal") << "%2"
                                                            << "%1"
                                                            << "Senha %2, dirija-se ao guichê %1.";
}

void CallAnnouncerTest::sentenceText() {
    QFETCH(QString, label);
    QFETCH(QString, window);
    QFETCH(QString, sentence);
    Rig rig;
    // speakCall has neither chime nor delay, so the sentence is expected at the engine without
    // advancing the scheduler.
    rig.announcer->speakCall(label, window);
    QCOMPARE(rig.engine->said().size(), 1);
    QCOMPARE(rig.engine->said().first().text, sentence);
    QCOMPARE(rig.engine->said().first().language, QStringLiteral("pt-BR"));
}

void CallAnnouncerTest::sentenceComesAfterTheSpeechDelay() {
    Rig rig;
    // Starts away from zero so that the delay is shown to count from the call, not from the start
    // of the clock: the sentence is due at 1234 + 320 = 1554 ms.
    rig.scheduler.advance(1234);
    rig.announcer->announce("A001", "3");
    QCOMPARE(rig.outputs.output()->scheduled().size(), 1); // the chime at once
    // 319 ms must still be silent and the next one speaks. 320 ms is also where the chime's last
    // ramp ends, so the voice starts as the chime stops.
    rig.scheduler.advance(319);
    QVERIFY(rig.engine->said().isEmpty());
    rig.scheduler.advance(1);
    QCOMPARE(rig.engine->saidTexts(), QStringList{sentenceA1()});
    QVERIFY(rig.engine->finishSpeaking());
    // With the sentence finished, no timer may be left behind, neither for the delay nor for
    // watching over the speech.
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

void CallAnnouncerTest::chimeSchedule_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("offsetMs");
    QTest::addColumn<double>("value");
    QTest::newRow("0 ms set 0") << 0 << Kind::Set << 0.0 << 0.0;
    QTest::newRow("10 ms ramp to 0.3") << 1 << Kind::LinearRamp << 10.0 << 0.3;
    // A linear ramp runs from the event before it, so this set holds the plateau until 150 ms.
    // Without it the ramp to 0 at 160 ms would start at 10 ms, and the gain would already be down
    // to 0.15 at 85 ms. The set at 310 ms does the same for the second tone.
    QTest::newRow("150 ms set 0.3") << 2 << Kind::Set << 150.0 << 0.3;
    QTest::newRow("160 ms ramp to 0") << 3 << Kind::LinearRamp << 160.0 << 0.0;
    QTest::newRow("170 ms ramp to 0.3") << 4 << Kind::LinearRamp << 170.0 << 0.3;
    QTest::newRow("310 ms set 0.3") << 5 << Kind::Set << 310.0 << 0.3;
    QTest::newRow("320 ms ramp to 0") << 6 << Kind::LinearRamp << 320.0 << 0.0;
}

void CallAnnouncerTest::chimeSchedule() {
    QFETCH(int, index);
    QFETCH(Kind, kind);
    QFETCH(double, offsetMs);
    QFETCH(double, value);
    Rig rig;
    // The output is opened on first need, so without this there would be no output whose clock
    // could be set before the chime.
    rig.announcer->unlock();
    rig.outputs.output()->setCurrentTime(42.125);
    rig.announcer->playChime();
    const Voice voice = rig.outputs.output()->scheduled().first();
    // Together with the rows for indexes 0 to 6 this pins the whole envelope: an extra event would
    // fail here even if the first seven were right.
    QCOMPARE(voice.eventCount, 7);
    const Voice::GainEvent event = voice.events[std::size_t(index)];
    QCOMPARE(event.kind, kind);
    // Event times are absolute on the output's clock. The ramp at 170 ms, for example, must be at
    // 42.125 + 0.170 = 42.295 s. The tolerance only absorbs floating-point rounding.
    QVERIFY(std::abs(event.time - (42.125 + offsetMs / 1000)) < 1e-9);
    QCOMPARE(event.value, value);
}

void CallAnnouncerTest::chimeTonesFollowTheClockReadOnce() {
    Rig rig;
    rig.announcer->unlock();
    FakeAudioOutput *output = rig.outputs.output();
    // A clock that moves on at every read: the whole schedule still hangs off one reading.
    output->setCurrentTime(3.0);
    // Each read moves the clock by 4 ms, so a second reading anywhere in the schedule would shift
    // a time by far more than the 1e-9 s allowed.
    output->setStepPerRead(0.004);
    rig.announcer->playChime();
    const Voice voice = output->scheduled().first();
    QCOMPARE(voice.toneCount, 2);
    struct Expected {
        double frequency, start, stop;
    };
    // The second tone starts exactly where the first stops, at 160 ms, which is also where the
    // envelope touches 0.
    const Expected tones[] = {{392.0, 0.0, 0.16}, {523.25, 0.16, 0.32}};
    // The reading is taken from the first event rather than assumed to be 3.0, since the clock may
    // be read for other purposes before the one reading that counts.
    const double t0 = voice.events[0].time;
    QVERIFY(t0 >= 3.0);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(voice.tones[std::size_t(i)].frequency, tones[i].frequency);
        QVERIFY(std::abs(voice.tones[std::size_t(i)].startTime - (t0 + tones[i].start)) < 1e-9);
        QVERIFY(std::abs(voice.tones[std::size_t(i)].stopTime - (t0 + tones[i].stop)) < 1e-9);
    }
    QVERIFY(std::abs(voice.events[6].time - (t0 + 0.32)) < 1e-9);
}

void CallAnnouncerTest::resumeOnlyWhenSuspended_data() {
    QTest::addColumn<AudioOutput::State>("state");
    QTest::addColumn<int>("resumes");
    QTest::addColumn<int>("chimes");
    QTest::newRow("running: no resume") << AudioOutput::State::Running << 0 << 1;
    // The chime is scheduled although the output has not yet started: the resume is only a
    // request, and playChime does not hold the chime back for its result.
    QTest::newRow("suspended: asks, does not wait") << AudioOutput::State::Suspended << 1 << 1;
    QTest::newRow("closed: no output at all") << AudioOutput::State::Closed << 0 << 0;
}

void CallAnnouncerTest::resumeOnlyWhenSuspended() {
    QFETCH(AudioOutput::State, state);
    QFETCH(int, resumes);
    QFETCH(int, chimes);
    Rig rig(true, true, state);
    rig.announcer->playChime();
    QCOMPARE(rig.outputs.output()->resumeRequests(), resumes);
    QCOMPARE(rig.outputs.output()->scheduled().size(), chimes);
}

void CallAnnouncerTest::twoCallsCloseTogether() {
    Rig rig;
    rig.announcer->unlock();
    // The engine must be idle before the calls, otherwise the first sentence would queue behind
    // the blank and not be said at 320 ms.
    QVERIFY(rig.engine->finishSpeaking()); // the blank of the unlock
    FakeAudioOutput *output = rig.outputs.output();
    output->setCurrentTime(10.0);
    rig.announcer->announce("A001", "3");
    rig.scheduler.advance(100);
    // The output's clock does not follow the scheduler, so the 100 ms just advanced have to be
    // added here by hand for the chimes to lie 0.1 s apart.
    output->setCurrentTime(10.1);
    rig.announcer->announce("B002", "5");
    // Two chimes, the second 100 ms after the first: they overlap and sound together.
    QCOMPARE(output->scheduled().size(), 2);
    QVERIFY(std::abs(output->scheduled()[1].startTime() - output->scheduled()[0].startTime() -
                     0.1) < 1e-9);
    const QString first = sentenceA1();
    const QString second = QStringLiteral("Senha B002, dirija-se ao guichê 5.");
    // The scheduler is now at 320 ms, when the first sentence is due. The second call was made at
    // 100 ms, so its sentence is due at 420 ms.
    rig.scheduler.advance(220);
    QCOMPARE(rig.engine->saidTexts(), (QStringList{" ", first}));
    rig.scheduler.advance(100); // the second timer fired; the first sentence is still spoken
    QCOMPARE(rig.engine->saidTexts(), (QStringList{" ", first}));
    // Only the end of the first sentence releases the second, which has been waiting since its
    // timer fired.
    QVERIFY(rig.engine->finishSpeaking());
    QCOMPARE(rig.engine->saidTexts(), (QStringList{" ", first, second}));
    QCOMPARE(rig.engine->interruptions(), 0);
}

void CallAnnouncerTest::sameTicketTwiceIsAnnouncedTwice() {
    Rig rig;
    rig.announcer->announce("A001", "3");
    rig.announcer->announce("A001", "3");
    QCOMPARE(rig.outputs.output()->scheduled().size(), 2);
    // Both delays end at the same moment. One sentence is spoken and the equal one has to wait in
    // the queue, not be dropped as a duplicate or replace it.
    rig.scheduler.advance(320);
    QVERIFY(rig.engine->finishSpeaking());
    QCOMPARE(rig.engine->saidTexts(), (QStringList{sentenceA1(), sentenceA1()}));
}

void CallAnnouncerTest::unlockTwiceIsHarmless() {
    Rig rig;
    rig.announcer->unlock();
    rig.announcer->unlock();
    QCOMPARE(rig.outputs.calls(), 1);
    QCOMPARE(rig.outputs.output()->resumeRequests(), 2); // asked whatever the state
    QVERIFY(rig.outputs.output()->scheduled().isEmpty());
    // The second blank waits for the first, so the list of two below is complete only after this.
    QVERIFY(rig.engine->finishSpeaking());
    const QList<Utterance> blanks{Utterance{" ", {}}, Utterance{" ", {}}};
    QCOMPARE(rig.engine->said(), blanks); // the engine's default language
    QCOMPARE(rig.engine->interruptions(), 0);
}

void CallAnnouncerTest::outputOpenedLazilyAndOnce_data() {
    QTest::addColumn<bool>("available");
    QTest::newRow("machine with audio output") << true;
    QTest::newRow("machine without") << false;
}

void CallAnnouncerTest::outputOpenedLazilyAndOnce() {
    QFETCH(bool, available);
    Rig rig(available);
    QCOMPARE(rig.outputs.calls(), 0);
    // Speech alone must not touch the audio output; the first chime is what opens it.
    rig.announcer->speakCall("A001", "3");
    QCOMPARE(rig.outputs.calls(), 0);
    rig.announcer->playChime();
    QCOMPARE(rig.outputs.calls(), 1);
    rig.announcer->unlock();
    rig.announcer->announce("A001", "3");
    // Also holds for the row without a device: unlock and announce come at the same instant as the
    // failed attempt, too early for another one.
    QCOMPARE(rig.outputs.calls(), 1);
    QCOMPARE(rig.outputs.output() != nullptr, available);
}

void CallAnnouncerTest::withoutAudioOutputTheSentenceStillComes_data() {
    QTest::addColumn<bool>("closed");
    QTest::newRow("no device") << false;
    QTest::newRow("output failed") << true;
}

void CallAnnouncerTest::withoutAudioOutputTheSentenceStillComes() {
    QFETCH(bool, closed);
    // The flag serves twice. If true, the factory yields an output that is already closed; if
    // false, it yields none and the state given here has no effect.
    Rig rig(closed, true, AudioOutput::State::Closed); // no factory output, or one that failed
    rig.announcer->announce("A001", "3");
    if (closed) {
        QVERIFY(rig.outputs.output()->scheduled().isEmpty());
        QCOMPARE(rig.outputs.output()->resumeRequests(), 0);
    } else {
        QVERIFY(rig.outputs.output() == nullptr);
    }
    rig.scheduler.advance(319);
    QVERIFY(rig.engine->said().isEmpty());
    rig.scheduler.advance(1);
    QCOMPARE(rig.engine->saidTexts(), QStringList{sentenceA1()});
}

void CallAnnouncerTest::withoutSpeechOnlyTheChime() {
    Rig rig(true, false);
    rig.announcer->unlock();
    rig.announcer->announce("A001", "3");
    QCOMPARE(rig.outputs.output()->scheduled().size(), 1);
    // The one request comes from unlock, which asks in any state. The chime of announce finds the
    // output running and adds none.
    QCOMPARE(rig.outputs.output()->resumeRequests(), 1);
    rig.scheduler.advance(320);
    // The delay must not leave a timer behind when there is no engine to speak.
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

void CallAnnouncerTest::outputOpenedAgainAfterAFault_data() {
    QTest::addColumn<OutputFault>("fault");
    QTest::addColumn<int>("faultFromMs");
    QTest::addColumn<int>("faultUntilMs"); // the device is back, or opens again, from then
    QTest::addColumn<QList<int>>("chimesAtMs");
    QTest::addColumn<QList<int>>("opensAtMs");
    QTest::addColumn<QList<int>>("heardAtMs");
    // Attempts are at least 5 s apart, and a chime that falls in between is dropped without
    // trying. The device returns at 7000 ms, but the last attempt was at 5000 ms, so the chime at
    // 9000 ms stays silent and the one at 10000 ms opens the output.
    QTest::newRow("no device yet at boot")
        << OutputFault::NoDevice << 0 << 7000 << QList<int>{0, 2000, 5000, 6000, 9000, 10000, 16000}
        << QList<int>{0, 5000, 10000} << QList<int>{10000, 16000};
    QTest::newRow("device there but failing to open")
        << OutputFault::FailsToOpen << 0 << 7000 << QList<int>{0, 2000, 5000, 9000, 10000}
        << QList<int>{0, 5000, 10000} << QList<int>{10000};
    // The interval counts from the last opening, even a successful one. The output opened at 0
    // closes at 3000 ms, so the chime at 4000 ms is lost and the one at 5000 ms gets a new output.
    QTest::newRow("sound server restarts")
        << OutputFault::ClosesLater << 3000 << 3500 << QList<int>{0, 1000, 4000, 5000, 12000}
        << QList<int>{0, 5000} << QList<int>{0, 1000, 5000, 12000};
    QTest::newRow("closes long after opening: reopened at the next chime")
        << OutputFault::ClosesLater << 60000 << 60100 << QList<int>{0, 61000, 62000}
        << QList<int>{0, 61000} << QList<int>{0, 61000, 62000};
    QTest::newRow("closes, and the sound server is back only later")
        << OutputFault::ClosesLater << 3000 << 8000 << QList<int>{0, 4000, 5000, 9000, 10000}
        << QList<int>{0, 5000, 10000} << QList<int>{0, 10000};
}

void CallAnnouncerTest::outputOpenedAgainAfterAFault() {
    QFETCH(OutputFault, fault);
    QFETCH(int, faultFromMs);
    QFETCH(int, faultUntilMs);
    QFETCH(QList<int>, chimesAtMs);
    QFETCH(QList<int>, opensAtMs);
    QFETCH(QList<int>, heardAtMs);
    ManualScheduler scheduler;
    FakeAudioOutputFactory outputs;
    QList<int> opened;
    QList<int> heard; // chimes scheduled on an output that works
    const auto makeOutput = outputs.factory();
    // The factory is wrapped to note the time of every attempt, including those that yield no
    // output or a closed one.
    CallAnnouncer announcer(
        scheduler,
        [&]() -> std::unique_ptr<AudioOutput> {
            opened << int(scheduler.nowMs());
            return makeOutput();
        },
        nullptr);
    const auto setFault = [&](bool on) {
        switch (fault) {
        case OutputFault::NoDevice:
            outputs.setAvailable(!on);
            break;
        case OutputFault::FailsToOpen:
            outputs.setInitialState(on ? AudioOutput::State::Closed : AudioOutput::State::Running);
            break;
        case OutputFault::ClosesLater:
            if (on && outputs.output())
                outputs.output()->setState(AudioOutput::State::Closed);
            // When the fault ends, only the factory works again. The closed output stays closed,
            // so sound can return only through a new opening.
            outputs.setAvailable(!on);
            break;
        }
    };
    scheduler.singleShot(faultFromMs, [&] { setFault(true); });
    scheduler.singleShot(faultUntilMs, [&] { setFault(false); });
    // A fault from 0 ms has to be in place before the chime at 0 ms makes the first attempt.
    if (faultFromMs == 0)
        scheduler.flush();
    for (int at : chimesAtMs) {
        scheduler.advance(at - scheduler.nowMs());
        const int callsBefore = outputs.calls();
        const qsizetype scheduledBefore =
            outputs.output() ? outputs.output()->scheduled().size() : 0;
        announcer.playChime();
        const FakeAudioOutput *now = outputs.output();
        // If playChime opened a new output, its count starts from 0, not from the old output's. In
        // the restart row the old output holds 2 chimes and the new one 1 at 5000 ms: compared
        // with 2 that chime would pass as unheard.
        const qsizetype fromNow = outputs.calls() == callsBefore ? scheduledBefore : 0;
        if (now && now->state() != AudioOutput::State::Closed && now->scheduled().size() > fromNow)
            heard << at;
    }
    QCOMPARE(opened, opensAtMs);
    QCOMPARE(heard, heardAtMs);
    QCOMPARE(outputs.overlaps(), 0); // a closed output is let go before the next opens
    QVERIFY(outputs.live() <= 1);
}

void CallAnnouncerTest::outputNotRunningInTimeIsReplaced_data() {
    // Steps "at action": chime or unlock by the announcer; run or stall by the newest output,
    // or play: it ran for 100 ms unseen, between two looks of the announcer.
    QTest::addColumn<AudioOutput::State>("initial");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("opensAtMs");
    const auto suspended = AudioOutput::State::Suspended;
    const auto running = AudioOutput::State::Running;
    QTest::newRow("never starts: kept 1999 ms after opening")
        << suspended << QStringList{"0 chime", "1999 chime"} << QList<int>{0};
    // The 5 s between attempts applies to outputs that are missing or closed. One that was asked
    // to resume and does not run is given up after 2 s.
    QTest::newRow("never starts: replaced 2000 ms after, within the reopening interval")
        << suspended << QStringList{"0 chime", "2000 chime"} << QList<int>{0, 2000};
    QTest::newRow("starts just in time")
        << suspended << QStringList{"0 chime", "1999 run", "2000 chime"} << QList<int>{0};
    QTest::newRow("the replacement has 2 s of its own")
        << suspended << QStringList{"0 chime", "2000 chime", "3999 chime", "4000 chime"}
        << QList<int>{0, 2000, 4000};
    // Asking again at 1999 ms does not start the 2 s afresh, otherwise the output would be kept at
    // 2000 ms.
    QTest::newRow("unlock asks and replaces too")
        << suspended << QStringList{"0 unlock", "1999 unlock", "2000 unlock"}
        << QList<int>{0, 2000};
    // The stall at 60000 ms starts nothing by itself. The chime at 60500 ms finds it and asks for
    // a resume, so the bound is 62500 ms, and the chimes in between do not move it.
    QTest::newRow("stalls long after running: 2 s from the first resume asked")
        << running << QStringList{"0 chime",     "60000 stall", "60500 chime",
                                  "61500 chime", "62499 chime", "62500 chime"}
        << QList<int>{0, 62500};
    // The chime at 12000 ms sees the output running and ends the first wait. The second stall gets
    // a new one from 30000 ms, so at 31999 ms the output is still kept.
    QTest::newRow("stalls and runs again after a resume: kept")
        << running << QStringList{"0 chime",     "10000 stall", "10000 chime", "11000 run",
                                  "12000 chime", "30000 stall", "30000 chime", "31999 chime"}
        << QList<int>{0};
    // At 60000 ms the state is suspended, as it was at opening; only the output's advanced clock
    // tells that it ran. Without that sign it would count as never started and be replaced at
    // once. Instead the wait begins there and ends at 62000 ms.
    QTest::newRow("ran unseen after opening, stalled long after: 2 s from the resume asked")
        << suspended
        << QStringList{"0 chime", "100 play", "60000 chime", "61999 chime", "62000 chime"}
        << QList<int>{0, 62000};
    // The resume asked by unlock at 0 found the output running, so it is no start. The wait begins
    // with the chime at 6999 ms: 1999 ms later the output is kept, 2000 ms later, at 8999 ms, it
    // is replaced.
    QTest::newRow("a resume asked while running starts no bound")
        << running
        << QStringList{"0 unlock", "5000 stall", "6999 chime", "8998 chime", "8999 chime"}
        << QList<int>{0, 8999};
    QTest::newRow("a stall found without a chime waits for one")
        << running << QStringList{"0 chime", "1000 stall", "50000 chime", "51999 chime"}
        << QList<int>{0};
}

void CallAnnouncerTest::outputNotRunningInTimeIsReplaced() {
    QFETCH(AudioOutput::State, initial);
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, opensAtMs);
    ManualScheduler scheduler;
    // The initial state holds for replacements as well, which is what lets the row with openings
    // at 2000 and 4000 ms stall twice.
    FakeAudioOutputFactory outputs(true, initial);
    QList<int> opened;
    const auto makeOutput = outputs.factory();
    CallAnnouncer announcer(
        scheduler,
        [&]() -> std::unique_ptr<AudioOutput> {
            opened << int(scheduler.nowMs());
            return makeOutput();
        },
        nullptr);
    for (const QString &step : steps) {
        const QStringList parts = step.split(' ');
        // Step times are absolute and advance takes a difference, so the steps of a row must be in
        // ascending order; equal times advance by 0.
        scheduler.advance(parts[0].toInt() - scheduler.nowMs());
        const QString action = parts[1];
        if (action == "chime") {
            announcer.playChime();
            // Every chime goes to the output now kept, stalled or not.
            QVERIFY(outputs.output() && !outputs.output()->scheduled().isEmpty());
        } else if (action == "unlock") {
            announcer.unlock();
        } else if (action == "play") {
            // Moves only the output's clock and leaves its state alone, so the announcer can learn
            // of the running only from the time. Like run and stall, this needs an earlier chime
            // or unlock to have opened an output.
            outputs.output()->setCurrentTime(outputs.output()->currentTime() + 0.1);
        } else if (action == "run") {
            outputs.output()->setState(AudioOutput::State::Running);
        } else {
            // Makes a misspelt action in a row fail instead of passing as a stall.
            QCOMPARE(action, "stall");
            outputs.output()->setState(AudioOutput::State::Suspended);
        }
    }
    QCOMPARE(opened, opensAtMs);
    QCOMPARE(outputs.overlaps(), 0); // the failed output is let go before the next opens
}

void CallAnnouncerTest::speechRecoversFromAHungService() {
    // Calls keep being spoken across a service that hangs mid-sentence and one that fails.
    Rig rig;
    rig.announcer->announce("A001", "3");
    rig.scheduler.advance(320);
    rig.announcer->announce("B002", "5"); // waits behind the hung first sentence
    // The bound counts from the start of the first sentence at 320 ms. One millisecond before it,
    // the queue must still be waiting.
    rig.scheduler.advance(SpeechQueue::speakingBoundMs(Utterance{sentenceA1(), "pt-BR"}) - 1);
    QCOMPARE(rig.engine->saidTexts(), QStringList{sentenceA1()});
    rig.scheduler.advance(1);
    const QString second = QStringLiteral("Senha B002, dirija-se ao guichê 5.");
    // When the bound is reached, the service is rebuilt and the waiting sentence goes out in the
    // same step. The hung sentence is not repeated.
    QCOMPARE(rig.engine->history(), (QStringList{sentenceA1(), "rebuild", second}));
    rig.engine->setState(SpeechEngine::State::Error);
    // Rebuilds are spaced by this interval, so a full one is let pass before the next call needs a
    // working engine.
    rig.scheduler.advance(SpeechQueue::kRebuildIntervalMs);
    rig.announcer->announce("C003", "1");
    rig.scheduler.advance(320);
    const QString third = QStringLiteral("Senha C003, dirija-se ao guichê 1.");
    // The sentence cut off by the error is not said again either: after the second rebuild only
    // the new call follows.
    QCOMPARE(rig.engine->history(),
             (QStringList{sentenceA1(), "rebuild", second, "rebuild", third}));
    QVERIFY(rig.engine->finishSpeaking());
    QCOMPARE(rig.engine->interruptions(), 0);
    // Trouble with speech must not cost a chime: each of the three calls still has its own.
    QCOMPARE(rig.outputs.output()->scheduled().size(), 3);
}

void CallAnnouncerTest::pendingSentenceOutlivesNothing() {
    // The user interface is torn down (reload) between a call and its sentence.
    Rig rig;
    rig.announcer->announce("A001", "3");
    // Destroys the announcer while its 320 ms timer is pending. The timer has to go with it, or it
    // would fire into a deleted object during the advance below.
    rig.announcer.reset();
    rig.scheduler.advance(320);
    QVERIFY(rig.engine->said().isEmpty());
    // The engine outlives the announcer; its reports reach no one.
    rig.engine->setState(SpeechEngine::State::Ready);
    QVERIFY(rig.engine->said().isEmpty());
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

// No application object is created. Time comes from the manual scheduler, so the tests need no
// event loop.
QTEST_APPLESS_MAIN(CallAnnouncerTest)
#include "tst_callannouncer.moc"
