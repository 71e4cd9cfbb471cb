// The whole live path over real TLS: the simulator serves the panel's REST paths and its
// broadcast server; the real Qt HTTP and WebSocket transports, controller, feed and announcer
// take a call in and hand its sentence to the speech engine.
#include "audio/callannouncer.h"
#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/qthttptransport.h"
#include "core/statusstore.h"
#include "feed/broadcastservice.h"
#include "feed/qtwebsocketfactory.h"
#include "live/livecallhandling.h"
#include "tests/support/audiofakeoutputfactory.h"
#include "tests/support/fakespeechengine.h"
#include "tests/support/feedfakenetworkmonitor.h"
#include "tests/support/memorykeyvaluestore.h"
#include "tests/support/realio.h"
#include "tools/sim/simserver.h"

#include <QJsonObject>
#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

namespace {

const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

class TestLiveEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void callFromTheSimulatorReachesTheScreenAndTheSpeechEngine();
};

void TestLiveEndToEnd::callFromTheSimulatorReachesTheScreenAndTheSpeechEngine() {
    sim::SimServer server;
    sim::SimOptions options;
    options.appKey = appKey;
    options.certPem = readFile(ZENTROVA_TEST_CERT);
    options.keyPem = readFile(ZENTROVA_TEST_KEY);
    QVERIFY2(server.start(options), qPrintable(server.errorString()));

    const QByteArray ca = readFile(ZENTROVA_TEST_CA);
    QtScheduler scheduler;
    MemoryKeyValueStore storage;
    storage.values.insert(QStringLiteral("device_token"), QStringLiteral("demo-painel-42"));
    QtHttpTransport http(scheduler, tlsConfiguration(ca));
    QtWebSocketFactory sockets(scheduler, ca);
    FakeNetworkMonitor network;
    FakeSpeechEngine speech;
    FakeAudioOutputFactory audio(false); // no audio device on a build machine
    BroadcastSettings settings;
    settings.key = appKey;
    settings.wsHost = QStringLiteral("localhost");
    settings.wssPort = server.port();

    LiveCallHandling *live = nullptr;
    PanelSession session(PanelSession::Deps{
        scheduler, http, storage, QStringLiteral("https://localhost:%1/api").arg(server.port()),
        [&](PanelSession &s) {
            auto handling = std::make_unique<LiveCallHandling>(
                scheduler, s.controller(), s.statusStore(),
                std::make_unique<BroadcastService>(scheduler, sockets, network, settings),
                std::make_unique<CallAnnouncer>(scheduler, audio.factory(), &speech), nullptr);
            live = handling.get();
            s.addActivity(std::move(handling));
        }});
    session.start();
    PanelController &controller = session.controller();

    QTRY_COMPARE_WITH_TIMEOUT(controller.screen(), PanelController::PanelScreen, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(session.statusStore().status(), ConnectionStatus::Online, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(server.subscribedChannels().contains(QStringLiteral("panel.42")),
                             20000);
    const qsizetype loaded = controller.calls()->list().size();

    const QJsonObject ticket{{"label", "P123"},
                             {"service", "Emissão de RG"},
                             {"window", "Guichê 4"},
                             {"priority_weight", 10}};
    server.sendCall(QStringLiteral("panel.42"), ticket);
    QTRY_VERIFY_WITH_TIMEOUT(controller.calls()->currentTicket().has_value(), 20000);
    const qint64 shownAt = scheduler.nowMs();
    QCOMPARE(controller.calls()->currentTicket()->labelText(), QStringLiteral("P123"));
    QCOMPARE(controller.calls()->currentTicket()->status, TicketStatus::Called);
    QCOMPARE(controller.calls()->list().first().labelText(), QStringLiteral("P123"));
    QCOMPARE(controller.calls()->list().size(), qMin<qsizetype>(loaded + 1, 5));

    QTRY_COMPARE_WITH_TIMEOUT(
        speech.saidTexts(),
        QStringList{QStringLiteral("Senha P123, dirija-se ao guichê Guichê 4.")}, 20000);
    QVERIFY2(scheduler.nowMs() - shownAt >= 300, "the sentence follows the call by 320 ms");
    QCOMPARE(speech.said().first().language, QStringLiteral("pt-BR"));
    QVERIFY(live->channelName().has_value());
}

QTEST_MAIN(TestLiveEndToEnd)
#include "tst_liveendtoend.moc"
