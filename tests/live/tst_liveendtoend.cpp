// The whole live path over real TLS: the simulator serves the panel's REST paths and its
// broadcast server; the real Qt HTTP and WebSocket transports, controller, feed and announcer
// take a call in and hand its sentence to the speech engine.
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
#include "testing/audiofakeoutputfactory.h"
#include "testing/fakespeechengine.h"
#include "testing/feedfakenetworkmonitor.h"
#include "testing/memorykeyvaluestore.h"
#include "testing/realio.h"
#include "tools/sim/simserver.h"

#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// Given to both the simulator and the panel's settings, so that the two ends agree on the app.
const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// The simulator and a whole panel session against it over real TLS.
struct Rig {
    // A constructor cannot use QVERIFY to end the test, so the result of starting the server is
    // kept in started and each test checks it first.
    Rig() {
        sim::SimOptions options;
        options.appKey = appKey;
        options.certPem = readFile(ZENTROVA_TEST_CERT);
        options.keyPem = readFile(ZENTROVA_TEST_KEY);
        started = server.start(options);
        // With a token already in the store the session goes straight to loading the panel, so no
        // test has to enter one.
        storage.values.insert(DeviceTokenStore::kKey, sim::kDemoToken);
        settings.key = appKey;
        settings.wsHost = QStringLiteral("localhost");
        // The port is read after the server has started, and the REST address in start() takes it
        // from the server in the same way.
        settings.wssPort = server.port();
    }

    // Builds the session and starts it; the simulator is ready for it by then.
    void start() {
        // Starting is kept apart from construction so that a test can first check the server,
        // script failures and listen for requests.
        session = std::make_unique<PanelSession>(PanelSession::Deps{
            scheduler, http, storage, QStringLiteral("https://localhost:%1/api").arg(server.port()),
            liveActivities(LiveWiring{.scheduler = scheduler,
                                      .sockets = sockets,
                                      .network = network,
                                      .settings = settings,
                                      .audioOutputs = audio.factory(),
                                      .speech = &speech,
                                      .made = [this](LiveCallHandling &h) { live = &h; }})});
        session->start();
    }
    // Valid after start(), as the session pointer is null until then.
    PanelController &controller() { return session->controller(); }
    // Gives nullopt when the key is absent, so a removed token differs from one stored as an empty
    // string.
    std::optional<QString> stored() const {
        const auto it = storage.values.constFind(DeviceTokenStore::kKey);
        return it == storage.values.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    sim::SimServer server;
    bool started = false;
    // Declared before the HTTP transport and the socket factory because members are initialised in
    // declaration order and both read it. The scheduler has to precede them for the same reason.
    const QByteArray ca = readFile(ZENTROVA_TEST_CA);
    QtScheduler scheduler;
    MemoryKeyValueStore storage;
    QtHttpTransport http{scheduler, tlsConfiguration(ca)};
    QtWebSocketFactory sockets{scheduler, ca};
    FakeNetworkMonitor network;
    FakeSpeechEngine speech;
    FakeAudioOutputFactory audio{false}; // no audio device on a build machine
    BroadcastSettings settings;
    // Set by the made callback while the live activities are built and null before that. Rig does
    // not own the object.
    LiveCallHandling *live = nullptr;
    // Declared last so that it is destroyed first, while the scheduler, transports, storage and
    // fakes it was given still exist.
    std::unique_ptr<PanelSession> session;
};

} // namespace

// These tests run on real time and real sockets, so they poll with the QTRY macros for up to 20 s
// instead of advancing a clock.
class TestLiveEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void callFromTheSimulatorReachesTheScreenAndTheSpeechEngine();
    void ticketListMissingDuringDeployKeepsToken_data();
    void ticketListMissingDuringDeployKeepsToken();
};

void TestLiveEndToEnd::callFromTheSimulatorReachesTheScreenAndTheSpeechEngine() {
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.errorString()));
    rig.start();
    PanelController &controller = rig.controller();
    QtScheduler &scheduler = rig.scheduler;
    sim::SimServer &server = rig.server;
    FakeSpeechEngine &speech = rig.speech;

    QTRY_COMPARE_WITH_TIMEOUT(controller.screen(), PanelController::PanelScreen, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.session->statusStore().status(), ConnectionStatus::Online, 20000);
    // Being online does not yet mean being subscribed. A call sent before the simulator has the
    // subscription would reach nobody, and the wait for the card would time out.
    QTRY_VERIFY_WITH_TIMEOUT(server.subscribedChannels().contains(QStringLiteral("panel.42")),
                             20000);
    const qsizetype loaded = controller.calls()->list().size();

    const QJsonObject ticket{{"label", "P123"},
                             {"service", "Emissão de RG"},
                             {"window", "Guichê 4"},
                             {"priority_weight", 10}};
    server.sendCall(QStringLiteral("panel.42"), ticket);
    QTRY_VERIFY_WITH_TIMEOUT(controller.calls()->currentTicket().has_value(), 20000);
    // Taken when polling first sees the card, which can be a little after the call itself. The
    // measured gap can thus fall short of 320 ms, and the check below accepts 300.
    const qint64 shownAt = scheduler.nowMs();
    QCOMPARE(controller.calls()->currentTicket()->labelText(), QStringLiteral("P123"));
    QCOMPARE(controller.calls()->currentTicket()->status, TicketStatus::Called);
    QCOMPARE(controller.calls()->list().first().labelText(), QStringLiteral("P123"));
    // The list grows by one up to its limit of five: two loaded tickets give three rows, five
    // loaded tickets still give five.
    QCOMPARE(controller.calls()->list().size(), qMin<qsizetype>(loaded + 1, 5));

    QTRY_COMPARE_WITH_TIMEOUT(
        speech.saidTexts(),
        QStringList{QStringLiteral("Senha P123, dirija-se ao guichê Guichê 4.")}, 20000);
    QVERIFY2(scheduler.nowMs() - shownAt >= 300, "the sentence follows the call by 320 ms");
    QCOMPARE(speech.said().first().language, QStringLiteral("pt-BR"));
    QVERIFY(rig.live->channelName().has_value());
}

// Two ways for the ticket list to be missing while the panel record is found: an error status, and
// a success that carries nothing.
void TestLiveEndToEnd::ticketListMissingDuringDeployKeepsToken_data() {
    QTest::addColumn<int>("status"); // 200: a null body
    QTest::newRow("404") << 404;
    QTest::newRow("null body") << 200;
}

// A 404 for the ticket list must not be treated like a 404 for the panel record, which sends the
// panel to token entry. Here the token has to stay stored and the screen has to stay on loading.
void TestLiveEndToEnd::ticketListMissingDuringDeployKeepsToken() {
    QFETCH(int, status);
    Rig rig;
    QVERIFY2(rig.started, qPrintable(rig.server.errorString()));
    // The panel record answers, the ticket list does not yet: a deploy under way.
    rig.server.failNextTicketLists(1, status);
    // The paths are collected from before the start, so the first request is in the list too.
    QStringList requests;
    QObject::connect(&rig.server, &sim::SimServer::requestReceived,
                     [&](const QString &path) { requests.append(path); });
    rig.start();
    QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 2, 20000);
    QCOMPARE(rig.controller().screen(), PanelController::LoadingScreen);
    QCOMPARE(rig.stored(), std::optional<QString>(sim::kDemoToken));
    // The load retry asks again, and the panel comes up with the token it had.
    QTRY_COMPARE_WITH_TIMEOUT(rig.controller().screen(), PanelController::PanelScreen, 20000);
    QCOMPARE(rig.stored(), std::optional<QString>(sim::kDemoToken));
    const QString panel = QStringLiteral("/api/panel/") + sim::kDemoToken;
    // The retry repeats the whole load, asking for the panel record again and not just for the
    // list that failed. Requests after the first four are left out of the comparison.
    QCOMPARE(requests.mid(0, 4),
             (QStringList{panel, panel + "/tickets", panel, panel + "/tickets"}));
}

// Creates the application object whose event loop the sockets and timers depend on.
QTEST_MAIN(TestLiveEndToEnd)
#include "tst_liveendtoend.moc"
