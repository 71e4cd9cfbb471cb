// Call latency over real TLS on loopback: from the simulator writing a TicketCalled frame to
// the controller holding the ticket as its current call (the screen binds to that property),
// over the real Qt WebSocket and HTTP transports, connection, feed and live call handling.
// Prints one JSON object. Usage: zentrova-bench-latency [calls]
#include "audio/callannouncer.h"
#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/devicetokenstore.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/qthttptransport.h"
#include "core/statusstore.h"
#include "feed/broadcastservice.h"
#include "feed/qtwebsocketfactory.h"
#include "live/livecallhandling.h"
#include "live/livewiring.h"
#include "testing/eventloop.h"
#include "testing/memorykeyvaluestore.h"
#include "testing/soakfakes.h"
#include "tools/sim/simserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <vector>

using namespace zentrova;

using bench::percentile;
using bench::waitFor;

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int calls = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 200;
    const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");

    sim::SimServer server;
    sim::SimOptions options;
    options.appKey = appKey;
    options.certPem = bench::readFile(QStringLiteral(ZENTROVA_BENCH_CERT));
    options.keyPem = bench::readFile(QStringLiteral(ZENTROVA_BENCH_KEY));
    if (!server.start(options)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(server.errorString()));
        return 2;
    }

    const QByteArray ca = bench::readFile(QStringLiteral(ZENTROVA_BENCH_CA));
    QtScheduler scheduler;
    test::MemoryKeyValueStore storage;
    // Stored before the session is built, so the token is already in place when start() runs.
    storage.values.insert(DeviceTokenStore::kKey, sim::kDemoToken);
    QtHttpTransport http(scheduler, tlsConfiguration(ca));
    QtWebSocketFactory sockets(scheduler, ca);
    bench::QuietNetworkMonitor network;
    bench::TimedSpeechEngine speech(scheduler, 1);
    qint64 voices = 0;
    BroadcastSettings settings;
    settings.key = appKey;
    settings.wsHost = QStringLiteral("localhost");
    // Read after start() has succeeded; the session's HTTP address below uses the same port.
    settings.wssPort = server.port();

    // Declared after everything it is handed by reference or pointer. Locals are destroyed in
    // reverse order, so the session goes before the scheduler, transports, storage and speech
    // engine.
    PanelSession session(PanelSession::Deps{
        scheduler, http, storage, QStringLiteral("https://localhost:%1/api").arg(server.port()),
        liveActivities(LiveWiring{.scheduler = scheduler,
                                  .sockets = sockets,
                                  .network = network,
                                  .settings = settings,
                                  .audioOutputs = [&]() -> std::unique_ptr<AudioOutput> {
                                      return std::make_unique<bench::CountingAudioOutput>(scheduler,
                                                                                          &voices);
                                  },
                                  .speech = &speech})});
    QElapsedTimer startUp;
    startUp.start();
    session.start();
    PanelController &controller = session.controller();
    // Both conditions matter: the screen shows that loading is done, and the subscription that the
    // simulator has someone to send the calls to. The first call must not go out before that.
    const bool ready = waitFor(
        [&] {
            return controller.screen() == PanelController::PanelScreen &&
                   server.subscribedChannels().contains(QStringLiteral("panel.42"));
        },
        30000);
    if (!ready) {
        std::fprintf(stderr, "the panel did not come up against the simulator\n");
        return 2;
    }
    const double readyMs = double(startUp.nsecsElapsed()) / 1e6;

    QString expected;
    QElapsedTimer clock;
    double lastMs = -1;
    // Connected once for the whole run. The loop arms it for each call by changing expected and
    // lastMs, which it reads by reference.
    QObject::connect(controller.calls(), &RecentCalls::currentChanged, [&] {
        const auto &current = controller.calls()->currentTicket();
        // A negative lastMs means still waiting, so just the first match is timed. Comparing the
        // label keeps a late arrival of an earlier, missed call from being taken for this one.
        if (lastMs < 0 && current && current->label == expected)
            lastMs = double(clock.nsecsElapsed()) / 1e6;
    });

    std::vector<double> samples;
    int missed = 0;
    for (int i = 0; i < calls; ++i) {
        // Padded to four digits and different for each call, e.g. L0007 for i = 7. Set together
        // with the reset of lastMs before sending, so the handler can't match against the previous
        // call's state.
        expected = QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'));
        lastMs = -1;
        const QJsonObject ticket{{"label", expected},
                                 {"service", "Emissão de RG"},
                                 {"window", QStringLiteral("Guichê %1").arg(i % 9 + 1)}};
        // Restarted after the ticket is built, so building it isn't part of the measured time.
        clock.start();
        server.sendCall(QStringLiteral("panel.42"), ticket);
        // A call that doesn't show up within 5 s is counted as missed and adds no sample, so the
        // percentiles describe just the calls that arrived; read them together with the missed
        // count.
        if (waitFor([&] { return lastMs >= 0; }, 5000))
            samples.push_back(lastMs);
        else
            ++missed;
        // The condition never holds, so this wait runs to its 20 ms limit.
        waitFor([] { return false; }, 20); // let the announcer's work settle between calls
    }
    // With no samples there is nothing to take percentiles of, so no JSON is printed.
    if (samples.empty())
        return 1;

    const QJsonObject out{
        {"benchmark", "call_latency"},
        {"transport", "TLS WebSocket on loopback, same process as the simulator"},
        {"calls", calls},
        {"missed", missed},
        {"p50_ms", percentile(samples, 0.50)},
        {"p99_ms", percentile(samples, 0.99)},
        {"max_ms", percentile(samples, 1.0)},
        {"load_and_subscribe_ms", readyMs},
    };
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    // Exit status: 0 when every call arrived, 1 when some were missed or none was measured, 2 when
    // the simulator or the panel did not come up.
    return missed == 0 ? 0 : 1;
}
