// A fleet of panels against one broadcast server that flaps: N broadcast connections (the real
// connection and feed over TLS, in one process, headless) subscribe to a channel; then the
// simulator drops every socket and, for a while, drops each new one 300 ms after it opens, as a
// balancer in front of a restarting server does; then it is sound again. Prints the handshakes
// per second while flapping (peak over 1-s windows, and mean), and the time from the restart
// until every connection is subscribed again. Figures only: nothing is asserted.
// Usage: zentrova-bench-fleet [connections] [flap seconds]
#include "common/qtscheduler.h"
#include "feed/broadcastservice.h"
#include "feed/qtwebsocketfactory.h"
#include "testing/eventloop.h"
#include "testing/soakfakes.h"
#include "tools/sim/simserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

using namespace zentrova;

using bench::waitFor;

namespace {

const QString channelName = QStringLiteral("panel.42");

// Two sockets per connection (client and server side) in one process.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Handshakes in each whole second from `fromMs` to `toMs`.
std::vector<int> perSecond(const std::vector<qint64> &atMs, qint64 fromMs, qint64 toMs) {
    std::vector<int> bins(std::size_t(std::max<qint64>(1, (toMs - fromMs + 999) / 1000)), 0);
    for (qint64 t : atMs) {
        if (t >= fromMs && t < toMs)
            ++bins[std::size_t((t - fromMs) / 1000)];
    }
    return bins;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args.at(1).toInt() : 500;
    const int flapS = args.size() > 2 ? args.at(2).toInt() : 90;
    const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    raiseDescriptorLimit();

    sim::SimServer server;
    sim::SimOptions options;
    options.appKey = appKey;
    options.certPem = bench::readFile(QStringLiteral(ZENTROVA_BENCH_CERT));
    options.keyPem = bench::readFile(QStringLiteral(ZENTROVA_BENCH_KEY));
    if (!server.start(options)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(server.errorString()));
        return 2;
    }

    QtScheduler scheduler;
    QtWebSocketFactory sockets(scheduler, bench::readFile(QStringLiteral(ZENTROVA_BENCH_CA)));
    bench::QuietNetworkMonitor network; // one for all: it has room for every listener
    BroadcastSettings settings;
    settings.key = appKey;
    settings.wsHost = QStringLiteral("localhost");
    settings.wssPort = server.port();

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> handshakesMs;
    QObject::connect(&server, &sim::SimServer::socketOpened,
                     [&] { handshakesMs.push_back(clock.elapsed()); });

    std::vector<std::unique_ptr<BroadcastService>> fleet;
    for (int i = 0; i < count; ++i) {
        fleet.push_back(std::make_unique<BroadcastService>(scheduler, sockets, network, settings));
        fleet.back()->start();
        fleet.back()->feed()->channel(channelName);
    }
    const auto subscribedCount = [&] {
        return int(std::count_if(fleet.begin(), fleet.end(), [](const auto &service) {
            const ChannelSubscription *channel = service->feed()->find(channelName);
            return service->connection()->state() == ConnectionState::Connected && channel &&
                   channel->state() == ChannelState::Subscribed;
        }));
    };
    const qint64 startMs = clock.elapsed();
    if (!waitFor([&] { return subscribedCount() == count; }, 120000)) {
        std::fprintf(stderr, "only %d of %d connections came up\n", subscribedCount(), count);
        return 2;
    }
    const qint64 upMs = clock.elapsed() - startMs;

    // The balancer starts flapping: every socket goes, and every new one goes 300 ms later.
    const qint64 flapFromMs = clock.elapsed();
    server.setFlapping(300);
    server.dropAll();
    bench::pause(qint64(flapS) * 1000);
    const qint64 soundAtMs = clock.elapsed();
    server.setFlapping(0);
    const bool recovered = waitFor([&] { return subscribedCount() == count; }, 120000);
    const qint64 recoveredMs = clock.elapsed() - soundAtMs;
    bench::pause(2000); // no further handshakes expected; counted if any

    const std::vector<int> flapping = perSecond(handshakesMs, flapFromMs, soundAtMs);
    // The first seconds hold the fleet's synchronised first reconnections (after 1 s, as after
    // any single drop); later windows show how far the waits spread it.
    const std::vector<int> flappingAfter10s =
        perSecond(handshakesMs, std::min(soundAtMs, flapFromMs + 10000), soundAtMs);
    const std::vector<int> flappingAfter60s =
        perSecond(handshakesMs, std::min(soundAtMs, flapFromMs + 60000), soundAtMs);
    const std::vector<int> after = perSecond(handshakesMs, soundAtMs, clock.elapsed());
    const int flappingTotal = std::accumulate(flapping.begin(), flapping.end(), 0);

    const QJsonObject out{
        {"benchmark", "fleet_flap"},
        {"transport", "TLS WebSocket on loopback, one process with the simulator"},
        {"connections", count},
        {"flap_s", flapS},
        {"drop_after_ms", 300},
        {"initial_connect_ms", double(upMs)},
        {"handshakes_per_s_peak_flapping", *std::max_element(flapping.begin(), flapping.end())},
        {"handshakes_per_s_peak_flapping_after_10s",
         *std::max_element(flappingAfter10s.begin(), flappingAfter10s.end())},
        {"handshakes_per_s_peak_flapping_after_60s",
         *std::max_element(flappingAfter60s.begin(), flappingAfter60s.end())},
        {"handshakes_per_s_mean_flapping", double(flappingTotal) / double(flapping.size())},
        {"handshakes_per_s_peak_after_restart", *std::max_element(after.begin(), after.end())},
        {"all_subscribed_after_restart_ms", recovered ? double(recoveredMs) : -1.0},
        {"subscribed_at_end", subscribedCount()},
        {"goal", "peak <= 50/s while flapping (500 connections); all subscribed within 45 s"},
    };
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return recovered ? 0 : 1;
}
