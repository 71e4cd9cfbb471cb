/*
 * Drives a SimServer through the HTTP interface of ControlServer and checks the effect on a
 * WebSocket client or on the server itself. Before a test, init() starts both servers and connects
 * a client that is already subscribed to panel.42, so handshake and confirmation are the first
 * frames it holds. The control() helper sends one request and blocks until the answer is in.
 */
#include "simtestclient.h"
#include "tools/sim/controlserver.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace zentrova::sim;
using namespace zentrova::sim::test;

class TestSimControl : public QObject {
    Q_OBJECT

    QByteArray control(const QByteArray &verb, const QString &pathAndQuery,
                       const QByteArray &body = {}, int *status = nullptr) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_control->port()).arg(pathAndQuery)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Owned here so that the reply goes away with this call; otherwise it would stay with the
        // network manager, which lives as long as the test object.
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // On a timeout the body is empty and *status is left untouched. Callers that check it
        // start from 0, so a missing answer cannot pass for a real status.
        if (!reply->isFinished() && !finished.wait(ioTimeoutMs))
            return {};
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return reply->readAll();
    }

private slots:
    void init() {
        // The control server keeps working on the SimServer it is given, so that one is created
        // first and, in cleanup(), destroyed last.
        m_server = std::make_unique<SimServer>();
        QVERIFY(m_server->start(serverOptions()));
        m_control = std::make_unique<ControlServer>(*m_server);
        QVERIFY(m_control->listen());
        m_client = std::make_unique<SimTestClient>();
        QVERIFY(m_client->open(m_server->port(), serverOptions().appKey));
        m_client->send(subscribeFrame(QStringLiteral("panel.42")));
        // Index 0 is the handshake and -1 means a timeout, so a confirmation has to be above 0.
        QVERIFY(m_client->waitForEvent(QStringLiteral("pusher_internal:subscription_succeeded")) >
                0);
    }
    void cleanup() {
        m_client.reset();
        m_control.reset();
        m_server.reset();
    }

    void callWithTicketOrGenerated_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("label");
        QTest::newRow("given ticket")
            << QByteArray(R"({"label":"P004","service":"Emissão de RG","window":"Guichê 2",)"
                          R"("priority_weight":10})")
            << "P004";
        // An empty body asks for a generated ticket. The empty label tells the test to accept
        // whatever label comes, as long as there is one.
        QTest::newRow("generated") << QByteArray() << QString();
    }
    void callWithTicketOrGenerated() {
        QFETCH(QByteArray, body);
        QFETCH(QString, label);
        int status = 0;
        const QJsonObject answer =
            QJsonDocument::fromJson(control("POST", "/call", body, &status)).object();
        QCOMPARE(status, 200);
        const int index = m_client->waitForEvent(QStringLiteral("TicketCalled"));
        QVERIFY(index > 0);
        // The data member is a string that itself holds JSON, so it is parsed a second time.
        const QJsonObject sent = parseObject(m_client->frameAt(index).value("data").toString())
                                     .value("ticket")
                                     .toObject();
        // The HTTP answer carries the very ticket that was broadcast, which is how a caller learns
        // what was generated.
        QCOMPARE(sent, answer);
        if (!label.isEmpty())
            QCOMPARE(sent.value("label").toString(), label);
        else
            QVERIFY(!sent.value("label").toString().isEmpty());
    }

    void badCallBodyIsRejected() {
        int status = 0;
        // Valid JSON, but an array where a ticket object is expected.
        control("POST", "/call", "[1,2]", &status);
        QCOMPARE(status, 400);
    }

    void framesAndState() {
        const QJsonArray frames = QJsonDocument::fromJson(control("GET", "/frames")).array();
        // The log holds what clients sent, so the subscription from init() is its one entry and
        // the handshake, which went the other way, is absent.
        QCOMPARE(frames, QJsonArray{subscribeFrame(QStringLiteral("panel.42"))});
        const QJsonObject state = QJsonDocument::fromJson(control("GET", "/state")).object();
        QCOMPARE(state.value("sockets").toInt(), 1);
        QCOMPARE(state.value("channels").toArray(), QJsonArray{"panel.42"});
        control("DELETE", "/frames");
        // Read from the server directly, so the check does not depend on the GET route.
        QCOMPARE(m_server->receivedFrames(), QStringList());
    }

    void closeWithCode() {
        // The reason is percent-encoded in the query and must reach the client decoded, with its
        // blank.
        control("POST", "/close?code=4200&reason=Volte%20logo");
        QVERIFY(m_client->waitForDisconnected());
        QCOMPARE(int(m_client->socket.closeCode()), 4200);
        QCOMPARE(m_client->socket.closeReason(), QStringLiteral("Volte logo"));
    }

    void refuseAndSilent() {
        // The refusal is used up by the next socket to connect; m_client is past its handshake and
        // stays connected.
        control("POST", "/refuse?count=1&code=4100");
        control("POST", "/silent?on=1");
        SimTestClient refused;
        QVERIFY(refused.open(m_server->port(), serverOptions().appKey));
        QVERIFY(refused.waitForDisconnected());
        // Here data is a plain object, unlike the string in TicketCalled frames.
        QCOMPARE(refused.frameAt(0).value("data").toObject().value("code").toInt(), 4100);

        m_client->send(QStringLiteral("{\"event\":\"pusher:ping\",\"data\":{}}"));
        m_client->send(subscribeFrame(QStringLiteral("panel.7")));
        // Frames 0 and 1 are the handshake and the confirmation from init(), so the search starts
        // at 2. Replies keep the order of the requests, so a pong would have arrived before this
        // confirmation.
        QVERIFY(m_client->waitForEvent(QStringLiteral("pusher_internal:subscription_succeeded"),
                                       2) > 1);
        QVERIFY(!m_client->events().contains(QStringLiteral("pusher:pong")));
    }

private:
    QNetworkAccessManager m_network;
    std::unique_ptr<SimServer> m_server;
    std::unique_ptr<ControlServer> m_control;
    std::unique_ptr<SimTestClient> m_client;
};

QTEST_MAIN(TestSimControl)
#include "tst_simcontrol.moc"
