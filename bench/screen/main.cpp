// What the screen and the speaker show of the panel program, measured from outside: the
// simulator runs in this process, the panel is started as a child process under the display
// in DISPLAY (Xvfb at 1920 x 1080 in tools/bench.sh) with a stored token. Prints one JSON
// object per measurement.
//
// Usage: zentrova-bench-screen PANEL PROBE MODE [COUNT]
//   startup [runs]     process start -> first frame, and -> first frame of the loaded panel (PROBE)
//   latency [calls]    simulator writes TicketCalled -> first frame showing the ticket, and ->
//                      first chime sample rendered (PROBE)
//   pressure [calls]   the latency's call -> frame on the free machine and under memory pressure
//   speech [calls]     first frame showing the ticket -> first sample of its spoken sentence at
//                      the sound server's sink "speech-sink" (recorded from its monitor)
//   steady [seconds]   CPU and PSS of the whole PANEL process, with a call on the card and with the
//                      empty card, under the backend the panel chooses and under the other one
//   soak [seconds [warm-up]]  memory of the whole PANEL process under calls, status updates and
//                      losses of the line (default 3600 s, warm-up 300 s): growth per hour
//   speechsoak [seconds [warm-up]]  the same with every sentence heard (PROBE), an ungenerated
//                      locale, and the speech service and sound server stalled in turn
//                      (default 900 s, warm-up 60 s)
#include "bench/screen/memorypressure.h"
#include "bench/screen/panelprocess.h"
#include "bench/screen/sinkrecorder.h"
#include "bench/screen/uisoak.h"
#include "testing/eventloop.h"
#include "tools/sim/simserver.h"
#include "zentrova/buildconfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace zentrova;
using bench::debugging;
using bench::majorFaults;
using bench::MemoryHog;
using bench::MemoryLimit;
using bench::monotonicNs;
using bench::PanelProcess;
using bench::pause;
using bench::percentile;
using bench::readFile;
using bench::SinkRecorder;
using bench::smapsKb;
using bench::waitFor;
using bench::waitForIdleMachine;

namespace {

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

void print(QJsonObject object) {
    const QJsonObject who = bench::measuredAs();
    for (auto it = who.begin(); it != who.end(); ++it)
        object.insert(it.key(), it.value());
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// User + system time of the process and all its threads, in clock ticks.
qint64 cpuTicks(qint64 pid) {
    const qint64 user = bench::statField(pid, 14);
    const qint64 system = bench::statField(pid, 15);
    return user < 0 || system < 0 ? -1 : user + system;
}

QJsonArray mappingColumns() {
    return {"name", "pss_kb", "private_dirty_kb"};
}

// Largest PSS first, as [name, PSS kB, Private_Dirty kB] (a JSON object would sort them by name).
QJsonArray costByMapping(qint64 pid) {
    QJsonArray list;
    for (const bench::MappingCost &m : bench::costByMapping(pid))
        list.append(QJsonArray{m.name, m.pssKb, m.privateDirtyKb});
    return list;
}

class Bench {
public:
    Bench(QString panel, QString probe)
        : m_panel(std::move(panel))
        , m_probe(std::move(probe)) {}

    bool startSimulator() {
        sim::SimOptions options;
        options.appKey = QString::fromUtf8(buildconfig::appKey);
        options.port = quint16(buildconfig::wssPort);
        options.certPem = readFile(QStringLiteral(ZENTROVA_BENCH_CERT));
        options.keyPem = readFile(QStringLiteral(ZENTROVA_BENCH_KEY));
        if (!m_server.start(options)) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(m_server.errorString()));
            return false;
        }
        return true;
    }

    bool subscribed() const { return m_server.subscribedChannels().contains(channel()); }
    QString channel() const { return m_server.demoChannel(); }

    int startup(int runs) {
        std::vector<double> first, loaded;
        QString backend, size;
        QJsonArray mappings;
        std::vector<double> pss, dirty;
        int busyStarts = 0;
        for (int i = 0; i < runs; ++i) {
            // Each start from a settled machine, as a panel PC starts the program: not while the
            // previous run exits or the speech service it started reads its voices.
            if (!waitForIdleMachine())
                ++busyStarts;
            PanelProcess panel(m_probe, {});
            const qint64 t0 = panel.start();
            const auto frame = panel.take(QStringLiteral("frame"), t0, 30000);
            const auto shown = panel.take(QStringLiteral("panel"), t0, 30000);
            if (!frame || !shown) {
                std::fprintf(stderr, "the panel did not show its screen\n");
                return 1;
            }
            first.push_back(ms(frame->at(1).toLongLong() - t0));
            loaded.push_back(ms(shown->at(1).toLongLong() - t0));
            size = frame->value(2);
            backend = frame->value(3);
            waitFor([&] { return subscribed(); }, 10000);
            // Memory once the loaded panel is up and subscribed, before any call.
            pss.push_back(double(smapsKb(panel.pid(), "Pss:")));
            dirty.push_back(double(smapsKb(panel.pid(), "Private_Dirty:")));
            mappings = costByMapping(panel.pid());
            panel.stop();
            waitFor([&] { return m_server.socketCount() == 0; }, 5000);
        }
        print({{"benchmark", "startup"},
               {"runs", runs},
               {"window", size},
               {"backend", backend},
               {"first_frame_p50_ms", percentile(first, 0.5)},
               {"first_frame_max_ms", percentile(first, 1)},
               {"panel_frame_p50_ms", percentile(loaded, 0.5)},
               {"panel_frame_max_ms", percentile(loaded, 1)},
               {"pss_loaded_p50_kb", percentile(pss, 0.5)},
               {"runs_started_on_a_busy_machine", busyStarts},
               {"private_dirty_loaded_p50_kb", percentile(dirty, 0.5)},
               {"mapping_columns", mappingColumns()},
               {"cost_by_mapping_kb_last_run", mappings}});
        return 0;
    }

    struct CallTimes {
        std::vector<double> onScreen, chimes;
        int missed = 0, silent = 0;
    };

    // `calls` calls about a second apart: simulator write -> first frame showing the ticket, and
    // -> first chime sample rendered.
    CallTimes callsToScreen(PanelProcess &panel, int calls) {
        CallTimes t;
        bool audio = true;
        QRandomGenerator jitter(7);
        for (int i = 0; i < calls; ++i) {
            const QString label = QStringLiteral("B%1").arg(i % 1000, 3, 10, QLatin1Char('0'));
            const QJsonObject ticket{{"label", label},
                                     {"service", "Emissão de RG"},
                                     {"window", QStringLiteral("Guichê %1").arg(i % 9 + 1)}};
            const qint64 sent = monotonicNs();
            if (debugging())
                std::fprintf(stderr, "%lld send %s\n", sent, qPrintable(label));
            m_server.sendCall(channel(), ticket);
            if (const auto shown = panel.take(QStringLiteral("ticket"), sent, 5000, label))
                t.onScreen.push_back(ms(shown->at(1).toLongLong() - sent));
            else
                ++t.missed;
            if (audio) {
                if (const auto chime = panel.take(QStringLiteral("chime"), sent, 2000))
                    t.chimes.push_back(ms(chime->at(1).toLongLong() - sent));
                else
                    ++t.silent;
                // No audio output on this machine: stop waiting for chimes.
                audio = !(t.chimes.empty() && t.silent >= 3);
            }
            // The chime (0.32 s) ends and its silence is seen before the next call; the jitter
            // keeps calls from locking to the frame rate.
            pause(900 + int(jitter.bounded(200)));
        }
        return t;
    }

    int latency(int calls) {
        PanelProcess panel(m_probe, {});
        const auto frame = bringUp(panel);
        if (!frame)
            return 1;
        const CallTimes t = callsToScreen(panel, calls);
        print({{"benchmark", "call_to_screen"},
               {"calls", calls},
               {"window", frame->value(2)},
               {"backend", frame->value(3)},
               {"missed", t.missed},
               {"first_frame_p50_ms", percentile(t.onScreen, 0.5)},
               {"first_frame_p99_ms", percentile(t.onScreen, 0.99)},
               {"first_frame_max_ms", percentile(t.onScreen, 1)},
               {"chimes", int(t.chimes.size())},
               {"chime_sample_p50_ms", percentile(t.chimes, 0.5)},
               {"chime_sample_p99_ms", percentile(t.chimes, 0.99)},
               {"chime_sample_max_ms", percentile(t.chimes, 1)}});
        return t.missed == 0 ? 0 : 1;
    }

    // Call to frame on the free machine, then with the panel in a memory cgroup limited to its
    // own PSS + 10 MB after the page cache was emptied, so the libraries' pages it needs are
    // charged to it and the kernel must keep taking them back. Where no cgroup can be made,
    // beside a process holding all but 100 MB of the machine's available memory.
    int pressure(int calls) {
        struct Run {
            CallTimes times;
            qint64 pssKb = -1, majorFaults = -1;
            QString frameSize, backend;
        };
        const auto measure = [&](Run &run, const QString &procs) {
            PanelProcess panel(m_probe, {});
            if (!procs.isEmpty())
                panel.joinCgroup(procs);
            const auto frame = bringUp(panel);
            if (!frame)
                return false;
            run.frameSize = frame->value(2);
            run.backend = frame->value(3);
            pause(7000);
            run.pssKb = smapsKb(panel.pid(), "Pss:");
            const qint64 faults0 = majorFaults(panel.pid());
            run.times = callsToScreen(panel, calls);
            run.majorFaults = majorFaults(panel.pid()) - faults0;
            panel.stop();
            waitFor([&] { return m_server.socketCount() == 0; }, 5000);
            return true;
        };
        Run free, pressed;
        if (!measure(free, {}))
            return 1;
        const qint64 limitKb = free.pssKb + 10 * 1024;
        MemoryLimit limit(limitKb);
        std::optional<MemoryHog> hog;
        if (!limit.ok()) {
            std::fprintf(stderr, "no memory cgroup (%s): holding memory instead\n",
                         qPrintable(limit.error()));
            hog.emplace(100 * 1024);
        } else if (geteuid() == 0) {
            // Pages cached by earlier runs stay charged elsewhere: empty the cache first.
            QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
            if (drop.open(QIODevice::WriteOnly))
                drop.write("1");
        }
        if (!measure(pressed, limit.ok() ? limit.procsFile() : QString()))
            return 1;
        const auto side = [&](const Run &run) {
            return QJsonObject{{"missed", run.times.missed},
                               {"pss_before_calls_kb", run.pssKb},
                               {"major_faults_during_calls", run.majorFaults},
                               {"first_frame_p50_ms", percentile(run.times.onScreen, 0.5)},
                               {"first_frame_p99_ms", percentile(run.times.onScreen, 0.99)},
                               {"first_frame_max_ms", percentile(run.times.onScreen, 1)},
                               {"chime_sample_p50_ms", percentile(run.times.chimes, 0.5)},
                               {"chime_sample_p99_ms", percentile(run.times.chimes, 0.99)}};
        };
        QJsonObject constrained = side(pressed);
        if (limit.ok()) {
            constrained.insert("cgroup", limit.kind());
            constrained.insert("limit_kb", limitKb);
            constrained.insert("times_at_limit", limit.timesAtLimit());
        } else {
            constrained.insert("held_by_another_process_kb", hog->heldKb());
        }
        print({{"benchmark", "call_to_screen_under_memory_pressure"},
               {"calls", calls},
               {"window", free.frameSize},
               {"backend", free.backend},
               {"free_machine", side(free)},
               {"under_pressure", constrained}});
        return free.times.missed == 0 && pressed.times.missed == 0 ? 0 : 1;
    }

    // The panel's speech service plays into a sink of its own: PULSE_SINK reaches the service
    // the panel starts, while the chime goes to the default sink, so the recording holds only
    // speech.
    int speech(int calls) {
        SinkRecorder recorder(QStringLiteral("speech-sink"));
        if (!recorder.start()) {
            std::fprintf(stderr, "pw-record did not start\n");
            return 1;
        }
        PanelProcess panel(m_probe, {QStringLiteral("PULSE_SINK=speech-sink")});
        if (!bringUp(panel))
            return 1;
        std::vector<double> spoken;
        int missed = 0, unspoken = 0;
        QRandomGenerator jitter(11);
        // Call 0 waits for the speech service to start and is not counted.
        for (int i = 0; i <= calls; ++i) {
            const QString label = QStringLiteral("C%1").arg(i % 1000, 3, 10, QLatin1Char('0'));
            const QJsonObject ticket{{"label", label},
                                     {"service", "Emissão de RG"},
                                     {"window", QString::number(i % 9 + 1)}};
            const qint64 sent = monotonicNs();
            m_server.sendCall(channel(), ticket);
            const auto shown = panel.take(QStringLiteral("ticket"), sent, 5000, label);
            if (!shown) {
                ++missed;
                continue;
            }
            const qint64 frame = shown->at(1).toLongLong();
            const auto onset = recorder.onsetAfter(frame, i == 0 ? 60000 : 15000);
            if (i > 0) {
                if (onset)
                    spoken.push_back(ms(*onset - frame));
                else
                    ++unspoken;
            }
            // The sentence (about 2.5 s) and the recorder's silence end before the next call.
            pause(4000 + int(jitter.bounded(300)));
        }
        print({{"benchmark", "call_to_speech"},
               {"calls", calls},
               {"missed", missed},
               {"unspoken", unspoken},
               {"speech_sample_p50_ms", percentile(spoken, 0.5)},
               {"speech_sample_p99_ms", percentile(spoken, 0.99)},
               {"speech_sample_max_ms", percentile(spoken, 1)}});
        return missed == 0 && unspoken == 0 ? 0 : 1;
    }

    int steady(int seconds) {
        // The panel picks its backend when QT_QUICK_BACKEND is unset; measure that and the other.
        const QString chosen = chosenBackend();
        if (chosen.isEmpty())
            return 1;
        const QStringList software{QStringLiteral("QT_QUICK_BACKEND=software")};
        const QStringList opengl{QStringLiteral("QT_QUICK_BACKEND=rhi"),
                                 QStringLiteral("QSG_RHI_BACKEND=opengl")};
        int status = 0;
        for (const QString &backend :
             {chosen, chosen == QLatin1String("software") ? QStringLiteral("opengl")
                                                          : QStringLiteral("software")}) {
            for (bool call : {true, false}) {
                const QStringList env = backend == chosen                      ? QStringList()
                                        : backend == QLatin1String("software") ? software
                                                                               : opengl;
                status |= steadyRun(backend, backend == chosen, env, call, seconds);
            }
        }
        return status;
    }

    int uiSoak(int seconds, int warmupS) {
        return bench::runUiSoak(m_server, m_panel, seconds, warmupS);
    }
    int speechSoak(int seconds, int warmupS) {
        return bench::runSpeechSoak(m_server, m_probe, seconds, warmupS);
    }

private:
    // Starts the probe and waits for its loaded, subscribed panel to settle (fonts, shadows,
    // the first layout); its first frame's line, or nothing when it did not come up.
    std::optional<QStringList> bringUp(PanelProcess &panel) {
        const qint64 t0 = panel.start();
        const auto frame = panel.take(QStringLiteral("frame"), t0, 30000);
        if (!frame || !panel.take(QStringLiteral("panel"), t0, 30000) ||
            !waitFor([&] { return subscribed(); }, 30000)) {
            std::fprintf(stderr, "the panel did not come up\n");
            return std::nullopt;
        }
        pause(3000);
        return frame;
    }

    QString chosenBackend() {
        PanelProcess panel(m_probe, {});
        const qint64 t0 = panel.start();
        const auto frame = panel.take(QStringLiteral("frame"), t0, 30000);
        if (!frame) {
            std::fprintf(stderr, "the panel did not show a frame\n");
            return {};
        }
        waitFor([&] { return subscribed(); }, 10000);
        panel.stop();
        waitFor([&] { return m_server.socketCount() == 0; }, 5000);
        return frame->value(3);
    }

    int steadyRun(const QString &backend, bool chosen, const QStringList &env, bool call,
                  int seconds) {
        PanelProcess panel(m_panel, env);
        panel.start();
        if (!waitFor([&] { return subscribed(); }, 30000)) {
            std::fprintf(stderr, "the panel did not come up\n");
            return 1;
        }
        int calls = 0;
        const auto callNow = [&] {
            m_server.sendCall(channel(), QJsonObject{{"label", QStringLiteral("C%1").arg(++calls)},
                                                     {"service", "Atendimento Geral"},
                                                     {"window", "Guichê 3"}});
        };
        // A call stays on the card for 12 s after it came; one every 10 s keeps it there.
        QTimer caller;
        QObject::connect(&caller, &QTimer::timeout, callNow);
        if (call) {
            callNow();
            caller.start(10000);
        }
        // Start-up is not steady state: the first blurs, the call's entrance, and the speech
        // service's opening, which lists every voice it has, seconds of work at idle priority
        // that begin once the window shows.
        pause(15000);

        const qint64 pid = panel.pid();
        const qint64 ticks0 = cpuTicks(pid);
        QElapsedTimer wall;
        wall.start();
        std::vector<double> pss, rss, dirty;
        while (wall.elapsed() < seconds * 1000 && panel.running()) {
            pause(1000);
            pss.push_back(double(smapsKb(pid, "Pss:")));
            dirty.push_back(double(smapsKb(pid, "Private_Dirty:")));
            rss.push_back(double(smapsKb(pid, "Rss:")));
        }
        const qint64 ticks1 = cpuTicks(pid);
        const QJsonArray mappings = costByMapping(pid);
        const double elapsedS = double(wall.nsecsElapsed()) / 1e9;
        caller.stop();
        const bool ok = panel.running() && ticks0 >= 0 && ticks1 >= ticks0;
        panel.stop();
        waitFor([&] { return m_server.socketCount() == 0; }, 5000);

        const auto mean = [](const std::vector<double> &v) {
            double sum = 0;
            for (double x : v)
                sum += x / double(v.size());
            return sum;
        };
        print({{"benchmark", "steady_state"},
               {"backend", backend},
               {"backend_chosen_by_panel", chosen},
               {"card", call ? "call (both pulses running)" : "empty"},
               {"calls_sent", calls},
               {"seconds", elapsedS},
               {"cpu_percent_of_one_core",
                ok ? 100.0 * double(ticks1 - ticks0) / double(sysconf(_SC_CLK_TCK)) / elapsedS
                   : -1.0},
               {"pss_mean_kb", mean(pss)},
               {"pss_max_kb", percentile(pss, 1)},
               {"private_dirty_mean_kb", mean(dirty)},
               {"private_dirty_max_kb", percentile(dirty, 1)},
               {"rss_max_kb", percentile(rss, 1)},
               {"mapping_columns", mappingColumns()},
               {"cost_by_mapping_kb", mappings}});
        return ok ? 0 : 1;
    }

    QString m_panel, m_probe;
    sim::SimServer m_server;
};

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "usage: DISPLAY=:N %s PANEL PROBE "
                     "startup|latency|pressure|speech|steady|soak|speechsoak [COUNT]\n",
                     argc > 0 ? argv[0] : "zentrova-bench-screen");
        return 2;
    }
    Bench bench(args.at(1), args.at(2));
    if (!bench.startSimulator())
        return 2;
    const QString mode = args.at(3);
    const int count = args.size() > 4 ? args.at(4).toInt() : 0;
    if (mode == QLatin1String("startup"))
        return bench.startup(count > 0 ? count : 10);
    if (mode == QLatin1String("latency"))
        return bench.latency(count > 0 ? count : 200);
    if (mode == QLatin1String("pressure"))
        return bench.pressure(count > 0 ? count : 100);
    if (mode == QLatin1String("speech"))
        return bench.speech(count > 0 ? count : 100);
    if (mode == QLatin1String("steady"))
        return bench.steady(count > 0 ? count : 60);
    if (mode == QLatin1String("speechsoak")) {
        const int warmup = args.size() > 5 ? args.at(5).toInt() : 60;
        return bench.speechSoak(count > 0 ? count : 900, warmup);
    }
    if (mode == QLatin1String("soak")) {
        const int warmup = args.size() > 5 ? args.at(5).toInt() : 300;
        return bench.uiSoak(count > 0 ? count : 3600, warmup);
    }
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
}
