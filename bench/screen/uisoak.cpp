#include "bench/screen/uisoak.h"

#include "bench/screen/panelprocess.h"
#include "testing/eventloop.h"
#include "tools/sim/simserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace zentrova::bench {
namespace {

constexpr int callsPerStatusUpdate = 3;
constexpr int lossIntervalMs = 20000;
constexpr int sampleIntervalMs = 10000;
// A panel not subscribed again this long after a loss of the line counts as off the line.
constexpr qint64 backWithinMs = 15000;
constexpr double limitMbPerHour = 0.5;
// Threads come and go (Qt's pools retire idle ones), but a service or a socket whose thread is
// never ended shows as a count that keeps rising.
constexpr int threadSlack = 8;

struct Sample {
    double seconds;
    qint64 rssKb, pssKb, anonKb;
    int threads;
};

// The process's thread count, or -1 once it is gone.
int threadCount(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Least-squares slope of value over time, in MB per hour; 0 with fewer than two samples.
double slopeMbPerHour(const std::vector<Sample> &samples, qint64 Sample::*field) {
    const double n = double(samples.size());
    if (n < 2)
        return 0;
    double meanT = 0, meanV = 0;
    for (const Sample &s : samples) {
        meanT += s.seconds / n;
        meanV += double(s.*field) / n;
    }
    double num = 0, den = 0;
    for (const Sample &s : samples) {
        num += (s.seconds - meanT) * (double(s.*field) - meanV);
        den += (s.seconds - meanT) * (s.seconds - meanT);
    }
    return den > 0 ? num / den * 3600.0 / 1024.0 : 0;
}

// The ways the line goes: a TCP drop and close frames the panel answers with a new connection
// (at once, after a back-off, or as a server going away).
void loseLine(sim::SimServer &server, int n) {
    switch (n % 4) {
    case 0:
        server.dropAll();
        break;
    case 1:
        server.closeAll(4200, QStringLiteral("reconnect"));
        break;
    case 2:
        server.closeAll(4100, QStringLiteral("over capacity"));
        break;
    default:
        server.closeAll(1001, QStringLiteral("going away"));
        break;
    }
}

// What differs between the soak of the screens and the one with speech heard.
struct Shape {
    int callIntervalMs = 500;
    bool speech = false;
    QStringList environment;
};

constexpr int faultIntervalMs = 30000;
constexpr int stallMs = 4000;
// Calls from this long before a fault to this long after it are only counted: one whose
// sentence was under way, or waited behind the stall, may be cut or dropped as too old.
constexpr int faultBeforeMs = 3000;
constexpr int faultAfterMs = 10000;

// Processes of these names (as the kernel shortens them) that run with this soak's runtime
// folder, so nothing else on the machine is touched.
std::vector<pid_t> ownProcesses(const QStringList &names) {
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    std::vector<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray comm = readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
        if (!names.contains(QString::fromUtf8(comm)))
            continue;
        if (readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(runtime))
            pids.push_back(pid_t(pid));
    }
    return pids;
}

// The label of "Senha LABEL, dirija-se ao guichê WINDOW."
QString spokenLabel(const QStringList &line) {
    static const QRegularExpression sentence(QStringLiteral("^Senha (\\S+),"));
    const auto match = sentence.match(line.mid(2).join(QLatin1Char(' ')));
    return match.hasMatch() ? match.captured(1) : QString();
}

int runSoak(sim::SimServer &server, const QString &program, int seconds, int warmupS,
            const Shape &shape) {
    const QString channel = server.demoChannel();
    const auto subscribed = [&] { return server.subscribedChannels().contains(channel); };
    PanelProcess panel(program, shape.environment);
    panel.start();
    if (!waitFor(subscribed, 180000)) { // slow under a heap profiler
        std::fprintf(stderr, "the panel did not come up\n");
        return 1;
    }
    const qint64 pid = panel.pid();

    int calls = 0, statusUpdates = 0, losses = 0, reconnections = 0, notBack = 0;
    qint64 lostAtMs = -1; // while the panel has not come back since the last loss
    int openedAtLoss = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&server, &sim::SimServer::socketOpened, [&] { ++reconnections; });

    struct Sent {
        QString label;
        qint64 atMs;
    };
    std::vector<Sent> sent;
    std::vector<std::pair<qint64, qint64>> faultWindows;
    int speechStalls = 0, soundStalls = 0, faultsMissing = 0;
    // Stopped now; continued at the end of the stall, or of the run, whichever comes first
    // (a stopped server would outlive the run, deaf to the signal that ends it).
    std::vector<pid_t> stopped;
    const auto continueStopped = [&stopped] {
        for (pid_t pid : stopped)
            ::kill(pid, SIGCONT);
        stopped.clear();
    };
    QTimer faulter; // stops the speech service or the sound server for a while, in turn
    QObject::connect(&faulter, &QTimer::timeout, [&] {
        const bool speechService = (speechStalls + soundStalls) % 2 == 0;
        const std::vector<pid_t> pids =
            speechService
                ? ownProcesses({QStringLiteral("speech-dispatch")})
                : ownProcesses({QStringLiteral("pipewire"), QStringLiteral("pipewire-pulse")});
        if (pids.empty()) {
            ++faultsMissing;
            return;
        }
        ++(speechService ? speechStalls : soundStalls);
        const qint64 now = clock.elapsed();
        faultWindows.emplace_back(now - faultBeforeMs, now + stallMs + faultAfterMs);
        stopped = pids;
        for (pid_t pid : pids)
            ::kill(pid, SIGSTOP);
        QTimer::singleShot(stallMs, &faulter, continueStopped);
    });

    QTimer caller;
    QObject::connect(&caller, &QTimer::timeout, [&] {
        if (!subscribed())
            return; // the line is down: the call would go nowhere
        const QString label = QStringLiteral("S%1").arg(calls % 1000, 3, 10, QLatin1Char('0'));
        server.sendCall(
            channel,
            QJsonObject{{"label", label},
                        {"service", "Atendimento Geral"},
                        {"window", shape.speech ? QString::number(calls % 9 + 1)
                                                : QStringLiteral("Guichê %1").arg(calls % 9 + 1)}});
        sent.push_back({label, clock.elapsed()});
        ++calls;
        if (calls % callsPerStatusUpdate == 0) {
            static const char *statuses[] = {"serving", "done", "skipped"};
            server.sendStatusUpdate(channel, label,
                                    QString::fromLatin1(statuses[statusUpdates % 3]));
            ++statusUpdates;
        }
    });
    QTimer breaker;
    QObject::connect(&breaker, &QTimer::timeout, [&] {
        if (lostAtMs >= 0)
            ++notBack; // still off the line since the last loss
        openedAtLoss = reconnections;
        loseLine(server, losses++);
        lostAtMs = clock.elapsed();
    });
    QTimer watcher; // notices a panel that stays off the line between losses
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The old socket may still be listed right after the loss: back means a new one.
        if (lostAtMs >= 0 && reconnections > openedAtLoss && subscribed())
            lostAtMs = -1;
        else if (lostAtMs >= 0 && clock.elapsed() - lostAtMs > backWithinMs) {
            ++notBack;
            lostAtMs = -1;
        }
    });

    std::vector<Sample> samples;
    const auto sample = [&] {
        samples.push_back({double(clock.elapsed()) / 1000.0, smapsKb(pid, "Rss:"),
                           smapsKb(pid, "Pss:"), smapsKb(pid, "Anonymous:"), threadCount(pid)});
        server.clearReceivedFrames(); // the simulator's own record of the panel's frames
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);

    sample();
    caller.start(shape.callIntervalMs);
    if (shape.speech)
        faulter.start(faultIntervalMs);
    breaker.start(lossIntervalMs);
    watcher.start(250);
    sampler.start(sampleIntervalMs);
    waitFor([&] { return !panel.running() || clock.elapsed() >= qint64(seconds) * 1000; },
            qint64(seconds) * 1000 + 1000);
    const bool alive = panel.running();
    faulter.stop();
    continueStopped();
    caller.stop();
    breaker.stop();
    watcher.stop();
    sampler.stop();
    if (alive)
        sample();
    // The sentences still queued end; the last call's is the last to be spoken.
    QList<QStringList> spokenLines = panel.takeAll(QStringLiteral("spoken"));
    if (shape.speech && alive && !sent.empty()) {
        waitFor(
            [&] {
                spokenLines += panel.takeAll(QStringLiteral("spoken"));
                return !spokenLines.isEmpty() &&
                       spokenLabel(spokenLines.constLast()) == sent.back().label;
            },
            45000);
    }
    const int cut = int(panel.takeAll(QStringLiteral("cut")).size());
    panel.stop();
    waitFor([&] { return server.socketCount() == 0; }, 5000);

    if (const QString path = qEnvironmentVariable("BENCH_SAMPLES"); !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write("seconds,rss_kb,pss_kb,anon_kb,threads\n");
            for (const Sample &s : samples)
                file.write(QStringLiteral("%1,%2,%3,%4,%5\n")
                               .arg(s.seconds, 0, 'f', 1)
                               .arg(s.rssKb)
                               .arg(s.pssKb)
                               .arg(s.anonKb)
                               .arg(s.threads)
                               .toUtf8());
        }
    }

    std::vector<Sample> settled;
    for (const Sample &s : samples)
        if (s.seconds >= warmupS && s.rssKb >= 0)
            settled.push_back(s);
    const double rssSlope = slopeMbPerHour(settled, &Sample::rssKb);
    const double pssSlope = slopeMbPerHour(settled, &Sample::pssKb);
    const double anonSlope = slopeMbPerHour(settled, &Sample::anonKb);
    const Sample first = settled.empty() ? Sample{} : settled.front();
    const Sample last = settled.empty() ? Sample{} : settled.back();
    int maxThreads = 0;
    for (const Sample &s : settled)
        maxThreads = std::max(maxThreads, s.threads);
    const bool threadsHeld = maxThreads <= first.threads + threadSlack;

    // Every call outside a fault spoken once, in order.
    std::vector<QString> outside;
    std::map<QString, qint64> sentAt;
    for (const Sent &call : sent) {
        sentAt[call.label] = call.atMs;
        const bool inFault =
            std::any_of(faultWindows.begin(), faultWindows.end(), [&](const auto &w) {
                return call.atMs >= w.first && call.atMs <= w.second;
            });
        if (!inFault)
            outside.push_back(call.label);
    }
    const std::set<QString> outsideSet(outside.begin(), outside.end());
    std::vector<QString> spokenOutside;
    for (const QStringList &line : spokenLines) {
        const QString label = spokenLabel(line);
        if (outsideSet.count(label))
            spokenOutside.push_back(label);
    }
    int unspoken = 0, twice = 0;
    QJsonArray unspokenCalls; // as "LABEL@SECONDS" into the run
    for (const QString &label : outside) {
        const auto n = std::count(spokenOutside.begin(), spokenOutside.end(), label);
        if (n == 0) {
            ++unspoken;
            unspokenCalls.append(QStringLiteral("%1@%2").arg(label).arg(sentAt[label] / 1000.0));
        }
        twice += n > 1 ? 1 : 0;
    }
    std::vector<QString> spokenOnce;
    for (const QString &label : spokenOutside)
        if (std::find(spokenOnce.begin(), spokenOnce.end(), label) == spokenOnce.end())
            spokenOnce.push_back(label);
    std::vector<QString> expectedOrder;
    for (const QString &label : outside)
        if (std::find(spokenOnce.begin(), spokenOnce.end(), label) != spokenOnce.end())
            expectedOrder.push_back(label);
    const bool inOrder = spokenOnce == expectedOrder;
    const bool speechOk = !shape.speech || (unspoken == 0 && twice == 0 && inOrder &&
                                            faultsMissing == 0 && !outside.empty());

    const bool ok = alive && notBack == 0 && settled.size() >= 2 && rssSlope <= limitMbPerHour &&
                    threadsHeld && speechOk;
    QJsonObject result{{"benchmark", shape.speech ? "speech_soak" : "ui_soak"},
                       {"seconds", double(clock.elapsed()) / 1000.0},
                       {"warmup_s", warmupS},
                       {"samples_after_warmup", int(settled.size())},
                       {"calls_sent", calls},
                       {"status_updates_sent", statusUpdates},
                       {"line_losses", losses},
                       {"connections_opened", reconnections},
                       {"losses_not_back_within_15s", notBack},
                       {"panel_alive", alive},
                       {"rss_kb_after_warmup", double(first.rssKb)},
                       {"rss_kb_end", double(last.rssKb)},
                       {"pss_kb_after_warmup", double(first.pssKb)},
                       {"pss_kb_end", double(last.pssKb)},
                       {"anon_kb_after_warmup", double(first.anonKb)},
                       {"anon_kb_end", double(last.anonKb)},
                       {"growth", "least-squares slope over the samples after the warm-up"},
                       {"rss_growth_mb_per_hour", rssSlope},
                       {"pss_growth_mb_per_hour", pssSlope},
                       {"anon_growth_mb_per_hour", anonSlope},
                       {"limit_rss_mb_per_hour", limitMbPerHour},
                       {"threads_after_warmup", first.threads},
                       {"threads_max", maxThreads},
                       {"threads_end", last.threads},
                       {"limit_threads_above_warmup", threadSlack}};
    if (shape.speech) {
        result.insert("environment", shape.environment.join(QLatin1Char(' ')));
        result.insert("speech_service_stalls", speechStalls);
        result.insert("sound_server_stalls", soundStalls);
        result.insert("stalls_without_a_process", faultsMissing);
        result.insert("calls_outside_faults", int(outside.size()));
        result.insert("sentences_spoken", int(spokenLines.size()));
        result.insert("sentences_cut", cut);
        result.insert("outside_faults_unspoken", unspoken);
        result.insert("outside_faults_unspoken_calls", unspokenCalls);
        QJsonArray faults;
        for (const auto &window : faultWindows)
            faults.append((window.first + faultBeforeMs) / 1000.0);
        result.insert("faults_at_s", faults);
        result.insert("outside_faults_spoken_twice", twice);
        result.insert("outside_faults_in_order", inOrder);
    }
    const QJsonObject who = measuredAs();
    for (auto it = who.begin(); it != who.end(); ++it)
        result.insert(it.key(), it.value());
    std::fputs(QJsonDocument(result).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

int runUiSoak(sim::SimServer &server, const QString &panel, int seconds, int warmupS) {
    return runSoak(server, panel, seconds, warmupS, Shape{});
}

int runSpeechSoak(sim::SimServer &server, const QString &probe, int seconds, int warmupS) {
    return runSoak(
        server, probe, seconds, warmupS,
        Shape{6000,
              true,
              {QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LC_ALL=de_DE.UTF-8")}});
}

} // namespace zentrova::bench
