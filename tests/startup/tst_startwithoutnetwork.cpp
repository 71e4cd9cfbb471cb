// A panel PC that boots before its network: the panel starts with a stored token while nothing
// answers on the service's port, keeps the token and the loading screen through the failed
// loads, and pairs itself back once the service comes up 20 s later. Real TLS, the real Qt HTTP
// and WebSocket transports and the real controller; the simulator plays the service.
#include "audio/callannouncer.h"
#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/devicetokenstore.h"
#include "core/httptransport.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/qthttptransport.h"
#include "core/statusstore.h"
#include "core/unitstore.h"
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

#include <QTcpServer>
#include <QTest>

#include <vector>

using namespace zentrova;
using namespace zentrova::test;

namespace {

const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString token = sim::kDemoToken;
constexpr qint64 serviceComesUpAfterMs = 20000;

// A port nothing listens on now, for the service to take later.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// The real transport, with every request and its outcome written down.
class RecordingTransport final : public HttpTransport {
public:
    struct Exchange {
        QString path;
        qint64 sentAtMs = 0;
        bool finished = false;
        HttpResponse response;
    };

    RecordingTransport(HttpTransport &inner, Scheduler &scheduler)
        : m_inner(inner)
        , m_scheduler(scheduler) {}

    RequestId get(const QUrl &url, const Headers &headers, Done done) override {
        const size_t index = m_exchanges.size();
        m_exchanges.push_back(Exchange{url.path(), m_scheduler.nowMs(), false, {}});
        return m_inner.get(url, headers, [this, index, done](const HttpResponse &response) {
            m_exchanges[index].finished = true;
            m_exchanges[index].response = response;
            done(response);
        });
    }
    void abort(RequestId id) override { m_inner.abort(id); }

    const std::vector<Exchange> &exchanges() const { return m_exchanges; }

private:
    HttpTransport &m_inner;
    Scheduler &m_scheduler;
    std::vector<Exchange> m_exchanges;
};

} // namespace

class TestStartWithoutNetwork : public QObject {
    Q_OBJECT
private slots:
    void panelBootedBeforeTheServicePairsItselfBack();
};

void TestStartWithoutNetwork::panelBootedBeforeTheServicePairsItselfBack() {
    const quint16 port = freePort();
    QVERIFY(port != 0);
    const QString panelPath = QStringLiteral("/api/panel/") + token;

    const QByteArray ca = readFile(ZENTROVA_TEST_CA);
    QtScheduler scheduler;
    MemoryKeyValueStore storage;
    storage.values.insert(DeviceTokenStore::kKey, token);
    QtHttpTransport qtHttp(scheduler, tlsConfiguration(ca));
    RecordingTransport http(qtHttp, scheduler);
    QtWebSocketFactory sockets(scheduler, ca);
    FakeNetworkMonitor network;
    FakeSpeechEngine speech;
    FakeAudioOutputFactory audio(false); // no audio device on a build machine
    BroadcastSettings settings;
    settings.key = appKey;
    settings.wsHost = QStringLiteral("localhost");
    settings.wssPort = port;

    PanelSession session(PanelSession::Deps{
        scheduler, http, storage, QStringLiteral("https://localhost:%1/api").arg(port),
        liveActivities(LiveWiring{.scheduler = scheduler,
                                  .sockets = sockets,
                                  .network = network,
                                  .settings = settings,
                                  .audioOutputs = audio.factory(),
                                  .speech = &speech})});
    PanelController &controller = session.controller();

    // Every screen the panel shows, and whether the token was still stored at that moment.
    QList<PanelController::Screen> screens;
    bool tokenKeptThroughout = true;
    QObject::connect(&controller, &PanelController::screenChanged, &controller, [&] {
        screens.append(controller.screen());
        tokenKeptThroughout =
            tokenKeptThroughout && storage.values.value(DeviceTokenStore::kKey) == token;
    });

    // The service comes up on the panel's port after the panel has been failing for a while.
    sim::SimServer server;
    sim::SimOptions options;
    options.appKey = appKey;
    options.certPem = readFile(ZENTROVA_TEST_CERT);
    options.keyPem = readFile(ZENTROVA_TEST_KEY);
    options.port = port;
    bool serverStarted = false;
    size_t requestsBeforeService = 0;
    bool panelShownBeforeService = false;
    scheduler.singleShot(serviceComesUpAfterMs, [&] {
        requestsBeforeService = http.exchanges().size();
        panelShownBeforeService = controller.screen() == PanelController::PanelScreen;
        serverStarted = server.start(options);
    });

    session.start();
    QCOMPARE(controller.screen(), PanelController::LoadingScreen);

    QTRY_VERIFY_WITH_TIMEOUT(requestsBeforeService > 0, 60000);
    QVERIFY2(serverStarted, qPrintable(server.errorString()));
    QVERIFY(!panelShownBeforeService);

    // Nothing answered: every load failed without an answer, kept the token and will load
    // again. With retries after 2, 4 and 8 s there are at most four loads in the first 20 s.
    QVERIFY2(requestsBeforeService >= 2, "the panel loads again after a failed load");
    QVERIFY2(requestsBeforeService <= 4, "the retries back off");
    for (size_t i = 0; i < requestsBeforeService; ++i) {
        const auto &exchange = http.exchanges()[i];
        QCOMPARE(exchange.path, panelPath);
        QVERIFY(exchange.finished);
        QVERIFY(!exchange.response.answered);
    }
    QCOMPARE(storage.values.value(DeviceTokenStore::kKey), token);

    // The retry due 30 s after the start finds the service and the panel pairs itself back.
    QTRY_COMPARE_WITH_TIMEOUT(controller.screen(), PanelController::PanelScreen, 90000);
    QCOMPARE(session.unitStore().unitName(), QStringLiteral("Central do Cidadão – Centro"));
    QCOMPARE(session.unitStore().workspaceName(), QStringLiteral("Prefeitura de Vale Verde"));
    QTRY_COMPARE_WITH_TIMEOUT(session.statusStore().status(), ConnectionStatus::Online, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(server.subscribedChannels().contains(server.demoChannel()), 30000);

    QVERIFY(!screens.contains(PanelController::TokenEntryScreen));
    QCOMPARE(screens.last(), PanelController::PanelScreen);
    QVERIFY(tokenKeptThroughout);
    QCOMPARE(storage.values.value(DeviceTokenStore::kKey), token);
    QVERIFY(http.exchanges().size() > requestsBeforeService);
    const auto &paired = http.exchanges()[requestsBeforeService];
    QCOMPARE(paired.path, panelPath);
    QVERIFY(paired.response.answered);
    QCOMPARE(paired.response.status, 200);
}

QTEST_MAIN(TestStartWithoutNetwork)
#include "tst_startwithoutnetwork.moc"
