/*
 * Runs the whole broadcast client against a simulated server in the same process, over TLS sockets
 * on localhost and in real time. A test calls startSim(), then startPanel(), which needs the
 * server's port, and then waits for conditions. Server signals and client callbacks poke the
 * shared Probe, whose changed() signal the waits are built on, while payloads, states and
 * announced retry waits gather in member lists. As the clock is real, measured gaps are checked
 * against lower bounds only.
 */
#include "common/qtscheduler.h"
#include "feed/broadcastservice.h"
#include "feed/qtwebsocketfactory.h"
#include "testing/feedfakenetworkmonitor.h"
#include "testing/realio.h"
#include "tools/sim/simserver.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace zentrova;
using zentrova::test::readFile;

namespace {

// Given to both the server and the client, so the two agree on the key.
const QString appKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString channelName = QStringLiteral("panel.42");

// Something happened on either side; the tests wait on it while real I/O runs.
class Probe : public QObject {
    Q_OBJECT
public:
    // The condition should depend on things that poke the probe, since the wait is tied to
    // changed().
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 30000) {
        return test::waitUntil(this, &Probe::changed, condition, timeoutMs);
    }
    void poke() { emit changed(); }

signals:
    void changed();
};

} // namespace

// Qt Test calls init() before and cleanup() after each test and each data row, so every run has
// its own server and client.
class TestFeedSim : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void subscribeAndReceiveCalls_data();
    void subscribeAndReceiveCalls();
    void survivesDropWithoutCloseFrame();
    void shortLivedSocketsArePaced();
    void refusalIsAskedAgainLater_data();
    void refusalIsAskedAgainLater();
    void oddActivityTimeoutCountsAsOneSecond_data();
    void oddActivityTimeoutCountsAsOneSecond();
    void unsubscribeFrame();
    void clientPingFrame();
    void pongFrame();

private:
    void startSim(int activityTimeoutS = 120);
    void startPanel(const std::function<void(BroadcastSettings &)> &adjust = {});
    bool waitSubscribed();
    bool waitForFrame(const QString &frame);

    // The later objects depend on earlier ones: the service is built on the scheduler, factory and
    // network, and the factory on the scheduler.
    std::unique_ptr<Probe> m_probe;
    std::unique_ptr<sim::SimServer> m_sim;
    std::unique_ptr<QtScheduler> m_scheduler;
    std::unique_ptr<QtWebSocketFactory> m_factory;
    std::unique_ptr<test::FakeNetworkMonitor> m_network;
    std::unique_ptr<BroadcastService> m_service;
    QList<QJsonValue> m_calls;
    QStringList m_states;
    // The seconds announced before each delayed attempt, in order of arrival.
    QList<int> m_connectingIn;
};

// The same test object serves all tests, so the lists must be emptied. The server and panel are
// left to each test, as their options differ.
void TestFeedSim::init() {
    m_probe = std::make_unique<Probe>();
    m_calls.clear();
    m_states.clear();
    m_connectingIn.clear();
}

void TestFeedSim::cleanup() {
    // The service goes first because it was built on references to the three objects after it. The
    // probe goes last, since server signals and client callbacks use it.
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
    // Offered to the client in the handshake. The default of 120 s keeps client pings out of the
    // frames that tests compare exactly.
    options.activityTimeoutS = activityTimeoutS;
    QVERIFY2(m_sim->start(options), qPrintable(m_sim->errorString()));
    Probe *probe = m_probe.get();
    // The probe is the context object, so Qt ends these connections when either side is destroyed.
    connect(m_sim.get(), &sim::SimServer::frameReceived, probe, &Probe::poke);
    connect(m_sim.get(), &sim::SimServer::socketOpened, probe, &Probe::poke);
    connect(m_sim.get(), &sim::SimServer::socketClosed, probe, &Probe::poke);
}

void TestFeedSim::startPanel(const std::function<void(BroadcastSettings &)> &adjust) {
    m_scheduler = std::make_unique<QtScheduler>();
    m_factory = std::make_unique<QtWebSocketFactory>(*m_scheduler, readFile(ZENTROVA_TEST_CA));
    m_network = std::make_unique<test::FakeNetworkMonitor>();
    BroadcastSettings settings;
    settings.key = appKey;
    settings.wsHost = QStringLiteral("localhost");
    settings.wssPort = m_sim->port();
    // The default is an empty function, and calling that would throw. The adjustment comes after
    // the common values and before the service is built, so a test can override any of them.
    if (adjust)
        adjust(settings);
    m_service = std::make_unique<BroadcastService>(*m_scheduler, *m_factory, *m_network, settings);

    m_service->start();
    // Fetched only after start(); the handlers below are all in place before the test first waits
    // for the server.
    BroadcastConnection &connection = *m_service->connection();
    connection.onStateChange([this](ConnectionState, ConnectionState current) {
        m_states.append(connectionStateName(current));
        m_probe->poke();
    });
    connection.onConnectingIn([this](int seconds) { m_connectingIn.append(seconds); });
    // A confirmation or a call does not change the connection's state, so a wait for one needs
    // this poke.
    connection.onMessage([this](const pusher::Message &) { m_probe->poke(); });
    m_service->feed()
        ->channel(channelName)
        .listen(QStringLiteral(".TicketCalled"),
                [this](const QJsonValue &data) { m_calls.append(data); });
}

// Both the connection and the channel must be ready, and find() may return null. The condition
// looks at the present state, so a test that cuts the connection must first wait for a sign of the
// cut, or the old subscription would satisfy it.
bool TestFeedSim::waitSubscribed() {
    return m_probe->waitUntil([this] {
        const ChannelSubscription *channel = m_service->feed()->find(channelName);
        return m_service->connection()->state() == ConnectionState::Connected && channel &&
               channel->state() == ChannelState::Subscribed;
    });
}

// Matches a whole frame among all those kept since the start or the last clearReceivedFrames(), so
// one that came earlier ends the wait at once.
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
    // Checks the server's own list as well, not just what the client believes.
    QCOMPARE(m_sim->subscribedChannels(), QStringList{channelName});
    QCOMPARE(
        m_sim->receivedFrames(),
        QStringList{R"({"event":"pusher:subscribe","data":{"auth":"","channel":"panel.42"}})"});

    // Compared as a whole object, so the number 0 must still be a number after the trip through
    // text.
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
    // Cleared once subscribed, so the frames and states compared below stem from the reconnection
    // alone.
    m_sim->clearReceivedFrames();
    m_states.clear();
    m_sim->dropAll();
    // Without this step, waitSubscribed() could still see the old subscription and return at once.
    QVERIFY(m_probe->waitUntil([this] { return m_states.contains(QStringLiteral("connecting")); }));
    // This list was not cleared, so the single entry also shows that the first connection was made
    // without an announced wait.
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

void TestFeedSim::shortLivedSocketsArePaced() {
    startSim();
    // The waits shrunk so that they run for real, and without spread so that their lower
    // bounds are known.
    startPanel([](BroadcastSettings &settings) {
        // Starts at 300 ms, doubles up to the 1200 ms ceiling, and has no random spread.
        settings.pacing.waits = BackoffPolicy{300, 1200, 0};
    });
    QVERIFY(waitSubscribed());
    QElapsedTimer clock;
    clock.start();
    QList<qint64> openings;
    // Connected after the first subscription, so the established socket is not among the openings.
    connect(m_sim.get(), &sim::SimServer::socketOpened, m_probe.get(),
            [&] { openings.append(clock.elapsed()); });

    // The established socket and the next five are closed with "reconnect at once" over TLS.
    m_sim->closeNextHandshakes(5, 4200, QStringLiteral("reconnect"));
    // The five closes are set up before this one: the client comes back at once and must already
    // find the server ready to close it.
    m_sim->closeAll(4200, QStringLiteral("reconnect"));
    // Five closed sockets and the served one make six openings, which give the five gaps checked
    // below.
    QVERIFY(m_probe->waitUntil([&] { return openings.size() == 6; }));
    QVERIFY(waitSubscribed());
    // Two at once, tolerated; then 300, 600, 1200 and 1200 ms (the ceiling) between openings.
    const QList<qint64> leastGapsMs{0, 300, 600, 1200, 1200};
    // Only lower bounds are checked, as the TLS handshake and the close add time of their own.
    for (int i = 0; i < leastGapsMs.size(); ++i)
        QVERIFY2(openings.at(i + 1) - openings.at(i) >= leastGapsMs.at(i),
                 qPrintable(QStringLiteral("openings at %1 and %2 ms")
                                .arg(openings.at(i))
                                .arg(openings.at(i + 1))));
    // The served socket has stayed: no further opening came while the channel was being
    // subscribed.
    QCOMPARE(openings.size(), 6);
    m_sim->sendCall(channelName, QJsonObject{{"label", "S001"}, {"window", "4"}});
    QVERIFY(m_probe->waitUntil([this] { return !m_calls.isEmpty(); }));
}

void TestFeedSim::refusalIsAskedAgainLater_data() {
    QTest::addColumn<bool>("duringHandshake"); // else the established socket is closed 4001
    QTest::newRow("close 4001 of the established socket") << false;
    QTest::newRow("pusher:error 4001 in place of the handshake") << true;
}

void TestFeedSim::refusalIsAskedAgainLater() {
    QFETCH(bool, duringHandshake);
    startSim();
    // The waits shrunk from 5, 10, 20 and 30 minutes to seconds, so that they run for real.
    startPanel([](BroadcastSettings &settings) {
        // The first retry waits 1 s and the second 2 s, so the ceiling of 6 s is not reached here.
        settings.refusalRetryMs = 1000;
        settings.maxRefusalRetryMs = 6000;
    });
    // Each opening the server sees, with the time since the client last became disconnected.
    QElapsedTimer sinceRefusal;
    // Openings before the first refusal are stored as -1, because the timer has not been started
    // yet.
    QList<qint64> openings;
    // Restarted on each refusal, so an opening is measured from the latest one.
    m_service->connection()->onEntered(ConnectionState::Disconnected,
                                       [&] { sinceRefusal.start(); });
    connect(m_sim.get(), &sim::SimServer::socketOpened, m_probe.get(),
            [&] { openings.append(sinceRefusal.isValid() ? sinceRefusal.elapsed() : -1); });
    const auto state = [this] { return m_service->connection()->state(); };
    QVERIFY(waitSubscribed());
    m_connectingIn.clear();

    // Refused, and the first retry refused again; the second retry is served.
    if (duringHandshake) {
        // The drop itself is no refusal: the reconnection after it is refused first, then the
        // first retry, which makes two handshakes.
        m_sim->refuseNextHandshakes(2, 4001);
        m_sim->dropAll();
    } else {
        // Closing the established socket with 4001 is already the first refusal, so only one
        // handshake has to be refused.
        m_sim->refuseNextHandshakes(1, 4001);
        m_sim->closeAll(4001, QStringLiteral("Application disabled"));
    }
    QVERIFY(m_probe->waitUntil([&] { return state() == ConnectionState::Disconnected; }));
    // The rows differ in how many sockets were opened up to here, so later openings are counted
    // from this number.
    const int openedAtRefusal = int(openings.size());
    // Disconnected, and the network signal brings nothing earlier.
    m_network->goOnline();
    // Waiting also lets events run, so an attempt set off by goOnline() has a chance to show
    // before the count is checked.
    QVERIFY(m_probe->waitUntil([this] { return m_sim->socketCount() == 0; }));
    QCOMPARE(int(openings.size()), openedAtRefusal);
    QCOMPARE(state(), ConnectionState::Disconnected);
    QCOMPARE(m_connectingIn.last(), 1);

    QVERIFY(waitSubscribed());
    // Two more openings: the retry that was refused and the one that was served.
    QCOMPARE(int(openings.size()), openedAtRefusal + 2);
    // The waits, each counted from the refusal before it: 1 s, then doubled.
    QVERIFY2(openings.at(openedAtRefusal) >= 1000,
             qPrintable(QString::number(openings.at(openedAtRefusal))));
    QVERIFY2(openings.at(openedAtRefusal + 1) >= 2000,
             qPrintable(QString::number(openings.at(openedAtRefusal + 1))));
    // The announced waits double like the measured ones; only the last two entries belong to these
    // retries.
    QCOMPARE(m_connectingIn.mid(m_connectingIn.size() - 2), (QList<int>{1, 2}));
    m_sim->sendCall(channelName, QJsonObject{{"label", "R001"}, {"window", "2"}});
    QVERIFY(m_probe->waitUntil([this] { return !m_calls.isEmpty(); }));
    QCOMPARE(m_calls.last()[QLatin1String("ticket")][QLatin1String("label")].toString(),
             QStringLiteral("R001"));
}

void TestFeedSim::oddActivityTimeoutCountsAsOneSecond_data() {
    QTest::addColumn<QString>("value"); // the handshake's activity_timeout, as JSON
    QTest::newRow("0.0001") << "0.0001";
    QTest::newRow("negative") << "-5";
    // The value goes into the JSON as it stands, so this row brings its own quotes to become a
    // text instead of a number.
    QTest::newRow("a text") << R"("30")";
}

void TestFeedSim::oddActivityTimeoutCountsAsOneSecond() {
    QFETCH(QString, value);
    startSim();
    // The data as a text holding JSON, as the broadcast server sends it.
    const QString data = QStringLiteral(R"({"socket_id":"7.7","activity_timeout":%1})").arg(value);
    // Set before startPanel(), so the client's very first handshake is the replaced one.
    // QJsonDocument escapes the inner quotes of data.
    m_sim->replaceNextHandshakes(
        1, QString::fromUtf8(QJsonDocument(QJsonObject{{"event", "pusher:connection_established"},
                                                       {"data", data}})
                                 .toJson(QJsonDocument::Compact)));
    QElapsedTimer clock;
    QList<qint64> pings;
    connect(m_sim.get(), &sim::SimServer::frameReceived, m_probe.get(), [&](const QString &frame) {
        if (frame.contains(QLatin1String(R"("pusher:ping")")))
            pings.append(clock.elapsed());
    });
    // Started before the panel, so that the clock is valid when the first ping is recorded.
    clock.start();
    startPanel();
    QVERIFY(waitSubscribed());
    // The server answers each ping at once; the next follows one silent second later.
    QVERIFY(m_probe->waitUntil([&] { return pings.size() >= 4; }, 20000));
    // The gaps are measured on arrival, where a delayed ping shortens the gap after it; 900 ms
    // instead of 1000 leaves room for that.
    for (int i = 1; i < pings.size(); ++i)
        QVERIFY2(
            pings.at(i) - pings.at(i - 1) >= 900,
            qPrintable(
                QStringLiteral("pings at %1 ms and %2 ms").arg(pings.at(i - 1)).arg(pings.at(i))));
    QCOMPARE(m_service->connection()->state(), ConnectionState::Connected);
}

void TestFeedSim::unsubscribeFrame() {
    startSim();
    startPanel();
    QVERIFY(waitSubscribed());
    m_service->feed()->leaveChannel(channelName);
    const QString expected = R"({"event":"pusher:unsubscribe","data":{"channel":"panel.42"}})";
    QVERIFY(waitForFrame(expected));
    // The subscribe frame is still in the list, so the new frame is looked for at its end.
    QCOMPARE(m_sim->receivedFrames().last(), expected);
    // Waited for instead of compared at once, so it does not matter whether the server records the
    // frame or drops the channel first.
    QVERIFY(m_probe->waitUntil([this] { return m_sim->subscribedChannels().isEmpty(); }));
}

void TestFeedSim::clientPingFrame() {
    startSim(1); // the client tests the line after one silent second
    startPanel();
    QVERIFY(waitSubscribed());
    // The server sends no calls here, so the line falls silent after the subscription and the ping
    // follows.
    QVERIFY(waitForFrame(QStringLiteral(R"({"event":"pusher:ping","data":{}})")));
    QCOMPARE(m_service->connection()->state(), ConnectionState::Connected);
}

void TestFeedSim::pongFrame() {
    startSim();
    startPanel();
    QVERIFY(waitSubscribed());
    // Removes the subscribe frame, so the pong must be the only answer.
    m_sim->clearReceivedFrames();
    m_sim->sendRaw(QStringLiteral(R"({"event":"pusher:ping","data":{}})"));
    const QString pong = R"({"event":"pusher:pong","data":{}})";
    QVERIFY(waitForFrame(pong));
    // An exact comparison: one ping brings one pong and nothing else.
    QCOMPARE(m_sim->receivedFrames(), QStringList{pong});
}

QTEST_GUILESS_MAIN(TestFeedSim)
#include "tst_feedsim.moc"
