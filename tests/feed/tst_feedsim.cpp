#include "../support/feedfakenetworkmonitor.h"
#include "common/qtscheduler.h"
#include "feed/broadcastservice.h"
#include "feed/qtwebsocketfactory.h"
#include "tools/sim/simserver.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace zentrova;

namespace {

const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString channelName = QStringLiteral("panel.42");

QByteArray readFile(const char *path) {
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Something happened on either side; the tests wait on it while real I/O runs.
class Probe : public QObject {
    Q_OBJECT
public:
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000) {
        QSignalSpy spy(this, &Probe::changed);
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                return false;
            spy.wait(int(std::min<qint64>(left, 1000)));
        }
        return true;
    }
    void poke() { emit changed(); }

signals:
    void changed();
};

} // namespace

class TestFeedSim : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void subscribeAndReceiveCalls_data();
    void subscribeAndReceiveCalls();
    void survivesDropWithoutCloseFrame();
    void closeCode4001EndsForGood();
    void unsubscribeFrame();
    void clientPingFrame();
    void pongFrame();

private:
    void startSim(int activityTimeoutS = 120);
    void startPanel();
    bool waitSubscribed();
    bool waitForFrame(const QString &frame);

    std::unique_ptr<Probe> m_probe;
    std::unique_ptr<sim::SimServer> m_sim;
    std::unique_ptr<QtScheduler> m_scheduler;
    std::unique_ptr<QtWebSocketFactory> m_factory;
    std::unique_ptr<test::FakeNetworkMonitor> m_network;
    std::unique_ptr<BroadcastService> m_service;
    QList<QJsonValue> m_calls;
    QStringList m_states;
    QList<int> m_connectingIn;
};

void TestFeedSim::init() {
    m_probe = std::make_unique<Probe>();
    m_calls.clear();
    m_states.clear();
    m_connectingIn.clear();
}

void TestFeedSim::cleanup() {
    m_service.reset();
    m_network.reset();
    m_factory.reset();
    m_scheduler.reset();
    m_sim.reset();
    m_probe.reset();
}

void TestFeedSim::startSim(int activityTimeoutS) {
    m_sim = std::make_unique<sim::SimServer>();
    sim::SimOptions options;
    options.appKey = appKey;
    options.certPem = readFile(ZENTROVA_TEST_CERT);
    options.keyPem = readFile(ZENTROVA_TEST_KEY);
    options.activityTimeoutS = activityTimeoutS;
    QVERIFY2(m_sim->start(options), qPrintable(m_sim->errorString()));
    Probe *probe = m_probe.get();
    connect(m_sim.get(), &sim::SimServer::frameReceived, probe, &Probe::poke);
    connect(m_sim.get(), &sim::SimServer::socketOpened, probe, &Probe::poke);
    connect(m_sim.get(), &sim::SimServer::socketClosed, probe, &Probe::poke);
}

void TestFeedSim::startPanel() {
    m_scheduler = std::make_unique<QtScheduler>();
    m_factory = std::make_unique<QtWebSocketFactory>(*m_scheduler, readFile(ZENTROVA_TEST_CA));
    m_network = std::make_unique<test::FakeNetworkMonitor>();
    BroadcastSettings settings;
    settings.key = appKey;
    settings.wsHost = QStringLiteral("localhost");
    settings.wssPort = m_sim->port();
    m_service = std::make_unique<BroadcastService>(*m_scheduler, *m_factory, *m_network, settings);

    BroadcastConnection &connection = m_service->connection();
    connection.bind(QStringLiteral("state_change"), [this](const ConnectionEvent &event) {
        m_states.append(connectionStateName(event.current));
        m_probe->poke();
    });
    connection.bind(QStringLiteral("connecting_in"), [this](const ConnectionEvent &event) {
        m_connectingIn.append(event.delaySeconds);
    });
    connection.bind(QStringLiteral("message"),
                    [this](const ConnectionEvent &) { m_probe->poke(); });
    m_service->feed()
        .channel(channelName)
        .listen(QStringLiteral(".TicketCalled"),
                [this](const QJsonValue &data) { m_calls.append(data); });
}

bool TestFeedSim::waitSubscribed() {
    return m_probe->waitUntil([this] {
        const ChannelSubscription *channel = m_service->feed().find(channelName);
        return m_service->connection().state() == ConnectionState::Connected && channel &&
               channel->subscribed();
    });
}

bool TestFeedSim::waitForFrame(const QString &frame) {
    return m_probe->waitUntil([this, &frame] { return m_sim->receivedFrames().contains(frame); });
}

void TestFeedSim::subscribeAndReceiveCalls_data() {
    QTest::addColumn<bool>("dataAsText");
    QTest::newRow("data as text holding JSON") << true;
    QTest::newRow("data as object") << false;
}

void TestFeedSim::subscribeAndReceiveCalls() {
    QFETCH(bool, dataAsText);
    startSim();
    startPanel();
    QVERIFY(waitSubscribed());
    QCOMPARE(m_sim->subscribedChannels(), QStringList{channelName});
    QCOMPARE(
        m_sim->receivedFrames(),
        QStringList{R"({"event":"pusher:subscribe","data":{"auth":"","channel":"panel.42"}})"});

    const QJsonObject ticket{{"label", "A012"},
                             {"service", "Caixa"},
                             {"window", "3"},
                             {"status", "called"},
                             {"priority_weight", 0}};
    m_sim->sendCall(channelName, ticket, dataAsText);
    QVERIFY(m_probe->waitUntil([this] { return !m_calls.isEmpty(); }));
    QCOMPARE(m_calls.size(), 1);
    QCOMPARE(m_calls.first()[QLatin1String("ticket")].toObject(), ticket);
}

void TestFeedSim::survivesDropWithoutCloseFrame() {
    startSim();
    startPanel();
    QVERIFY(waitSubscribed());
    m_sim->clearReceivedFrames();
    m_states.clear();
    m_sim->dropAll();
    QVERIFY(m_probe->waitUntil([this] { return m_states.contains(QStringLiteral("connecting")); }));
    QCOMPARE(m_connectingIn, QList<int>{1}); // reconnection after the back-off second
    QVERIFY(waitSubscribed());
    QCOMPARE(m_states, (QStringList{"connecting", "connected"}));
    QCOMPARE(
        m_sim->receivedFrames(),
        QStringList{R"({"event":"pusher:subscribe","data":{"auth":"","channel":"panel.42"}})"});

    m_sim->sendCall(channelName, QJsonObject{{"label", "B007"}, {"window", "1"}});
    QVERIFY(m_probe->waitUntil([this] { return !m_calls.isEmpty(); }));
    QCOMPARE(m_calls.first()[QLatin1String("ticket")][QLatin1String("label")].toString(),
             QStringLiteral("B007"));
}

void TestFeedSim::closeCode4001EndsForGood() {
    startSim();
    startPanel();
    QVERIFY(waitSubscribed());
    m_sim->closeAll(4001, QStringLiteral("Application disabled"));
    QVERIFY(m_probe->waitUntil(
        [this] { return m_service->connection().state() == ConnectionState::Disconnected; }));
    m_network->goOnline();
    QVERIFY(m_probe->waitUntil([this] { return m_sim->socketCount() == 0; }));
    QCOMPARE(m_service->connection().state(), ConnectionState::Disconnected);
    QVERIFY(m_connectingIn.isEmpty());
}

void TestFeedSim::unsubscribeFrame() {
    startSim();
    startPanel();
    QVERIFY(waitSubscribed());
    m_service->feed().leaveChannel(channelName);
    const QString expected = R"({"event":"pusher:unsubscribe","data":{"channel":"panel.42"}})";
    QVERIFY(waitForFrame(expected));
    QCOMPARE(m_sim->receivedFrames().last(), expected);
    QVERIFY(m_probe->waitUntil([this] { return m_sim->subscribedChannels().isEmpty(); }));
}

void TestFeedSim::clientPingFrame() {
    startSim(1); // the client tests the line after one silent second
    startPanel();
    QVERIFY(waitSubscribed());
    QVERIFY(waitForFrame(QStringLiteral(R"({"event":"pusher:ping","data":{}})")));
    QCOMPARE(m_service->connection().state(), ConnectionState::Connected);
}

void TestFeedSim::pongFrame() {
    startSim();
    startPanel();
    QVERIFY(waitSubscribed());
    m_sim->clearReceivedFrames();
    m_sim->sendRaw(QStringLiteral(R"({"event":"pusher:ping","data":{}})"));
    const QString pong = R"({"event":"pusher:pong","data":{}})";
    QVERIFY(waitForFrame(pong));
    QCOMPARE(m_sim->receivedFrames(), QStringList{pong});
}

QTEST_GUILESS_MAIN(TestFeedSim)
#include "tst_feedsim.moc"
