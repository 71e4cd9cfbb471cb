/*
 * Tests SimServer from outside, over TLS on localhost: its REST answers through get(), and its
 * WebSocket side through SimTestClient. Both ends run in this process and share one event loop, so
 * checks wait for a frame or a signal before they look at the server's state. To show that
 * something was not sent, a test sends or requests a later frame and relies on frames arriving in
 * order. Faulty handshakes are planned on the server before the client connects, and automatic
 * calls run on a scheduler that is moved by hand.
 */
#include "simtestclient.h"
#include "testing/manualscheduler.h"
#include "tools/sim/simserver.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

using namespace zentrova::sim;
using namespace zentrova::sim::test;

namespace {

// What is left of an HTTP reply once it is gone. A status of 0 means that no answer came in time,
// which differs from every status the tests expect.
struct RestAnswer {
    int status = 0;
    QByteArray contentType;
    QJsonObject body;
};

// Sends one request and blocks until it has finished. The path is given as encoded bytes, because
// several tests depend on how the server treats escapes.
RestAnswer get(QNetworkAccessManager &network, quint16 port, const QByteArray &rawPath,
               const QByteArray &verb = "GET") {
    // StrictMode rejects a malformed path instead of repairing it, and an escape such as %2F
    // travels as written.
    QNetworkRequest request(QUrl::fromEncoded(
        "https://localhost:" + QByteArray::number(port) + rawPath, QUrl::StrictMode));
    // Without the test run's certificate authority the TLS handshake with this server would fail.
    request.setSslConfiguration(clientTls());
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, verb));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // A reply that finished before the spy existed would never signal again, hence the look at
    // isFinished() first.
    if (!reply->isFinished() && !finished.wait(ioTimeoutMs))
        return {};
    // A body that is not a JSON object yields an empty one here, so a later check for a member
    // fails instead of crashing.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
            QJsonDocument::fromJson(reply->readAll()).object()};
}

} // namespace

// Most tests use the server that init() starts anew. Those that need other options or another
// scheduler start a second one of their own.
class TestSimServer : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_server = std::make_unique<SimServer>();
        // The error text is printed on failure, since a failed init() keeps the test itself from
        // running.
        QVERIFY2(m_server->start(serverOptions()), qPrintable(m_server->errorString()));
        QVERIFY(m_server->port() != 0);
    }
    void cleanup() { m_server.reset(); }

    void restAnswers_data() {
        QTest::addColumn<QString>("demoToken");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("member");

        // The rows name one member that the body must contain: a member of the resource for 200,
        // "message" for 404.
        const QString demo = zentrova::sim::kDemoToken;
        QTest::newRow("panel") << demo << QByteArray("/api/panel/demo-painel-42") << 200 << "unit";
        QTest::newRow("tickets") << demo << QByteArray("/api/panel/demo-painel-42/tickets") << 200
                                 << "tickets";
        QTest::newRow("stats") << demo << QByteArray("/api/panel/demo-painel-42/stats") << 200
                               << "waiting_count";
        QTest::newRow("other token")
            << demo << QByteArray("/api/panel/outro-token") << 404 << "message";
        QTest::newRow("other token, tickets")
            << demo << QByteArray("/api/panel/outro-token/tickets") << 404 << "message";
        QTest::newRow("unknown resource")
            << demo << QByteArray("/api/panel/demo-painel-42/calls") << 404 << "message";
        QTest::newRow("segment after tickets")
            << demo << QByteArray("/api/panel/demo-painel-42/tickets/1") << 404 << "message";
        QTest::newRow("outside /api")
            << demo << QByteArray("/panel/demo-painel-42") << 404 << "message";
        // Two slashes in a row leave an empty segment where the token should be; it must not be
        // skipped, or "stats" would be taken for the token.
        QTest::newRow("empty token") << demo << QByteArray("/api/panel//stats") << 404 << "message";
        // Decoded, this would read as the stats of the demo token.
        QTest::newRow("%2F stays inside the token")
            << demo << QByteArray("/api/panel/demo-painel-42%2Fstats") << 404 << "message";
        // The path is split at its slashes before decoding, so a%2Fb%20c is one segment and
        // decodes to the token "a/b c".
        QTest::newRow("token with slash and blank")
            << QStringLiteral("a/b c") << QByteArray("/api/panel/a%2Fb%20c/tickets") << 200
            << "tickets";
        // Here the slash does separate: the segments are "a", "b%20c" and "tickets", and "a" is
        // not the token.
        QTest::newRow("same token, slash unencoded")
            << QStringLiteral("a/b c") << QByteArray("/api/panel/a/b%20c/tickets") << 404
            << "message";
        // The token is compared after decoding as UTF-8: %C3%A3 is the two-byte form of "ã".
        QTest::newRow("non-ASCII token")
            << QStringLiteral("São-42") << QByteArray("/api/panel/S%C3%A3o-42/stats") << 200
            << "avg_wait_minutes";
    }
    void restAnswers() {
        QFETCH(QString, demoToken);
        QFETCH(QByteArray, rawPath);
        QFETCH(int, status);
        QFETCH(QString, member);

        // A server of its own, because the token has to be in the options before start().
        SimServer server;
        SimOptions options = serverOptions();
        options.demoToken = demoToken;
        QVERIFY(server.start(options));
        QSignalSpy requests(&server, &SimServer::requestReceived);
        QNetworkAccessManager network;

        const RestAnswer answer = get(network, server.port(), rawPath);
        QCOMPARE(answer.status, status);
        QVERIFY2(answer.contentType.startsWith("application/json"), answer.contentType);
        QVERIFY2(answer.body.contains(member), qPrintable(QJsonDocument(answer.body).toJson()));
        QCOMPARE(requests.size(), 1);
        // The signal reports the path still encoded, exactly as requested, and once per request.
        QCOMPARE(requests.at(0).at(0).toString(), QString::fromLatin1(rawPath));
    }

    void restBodies() {
        QNetworkAccessManager network;
        const QJsonObject panel = get(network, m_server->port(), "/api/panel/demo-painel-42").body;
        QCOMPARE(panel.value("unit").toObject().value("id").toInt(), 42);
        QVERIFY(!panel.value("unit").toObject().value("name").toString().isEmpty());
        // This minimum is the threshold that the loop over the tickets below compares against.
        QCOMPARE(panel.value("unit").toObject().value("min_priority_weight").toInt(), 5);
        QVERIFY(!panel.value("workspace").toObject().value("name").toString().isEmpty());

        const QJsonArray tickets =
            get(network, m_server->port(), "/api/panel/demo-painel-42/tickets")
                .body.value("tickets")
                .toArray();
        // The list is already filled on a server that has just started, before any call was sent.
        QVERIFY(tickets.size() >= 5);
        QSet<QString> statuses;
        bool priority = false;
        for (const QJsonValue &value : tickets) {
            const QJsonObject ticket = value.toObject();
            QVERIFY(ticket.value("label").isString());
            QVERIFY(ticket.value("service").isString());
            QVERIFY(ticket.value("window").toString().startsWith(QStringLiteral("Guichê ")));
            statuses.insert(ticket.value("status").toString());
            // Greater than the minimum, not equal to it: a ticket of weight 5 would not count.
            priority = priority || ticket.value("priority_weight").toInt() > 5;
        }
        QVERIFY(priority);
        // The initial list has to offer all three, so that a panel has something to show for each
        // of these statuses.
        QVERIFY(statuses.contains("called") && statuses.contains("serving") &&
                statuses.contains("done"));

        const QJsonObject stats =
            get(network, m_server->port(), "/api/panel/demo-painel-42/stats").body;
        // isDouble() is true for a JSON number, whole or not. Reading with toInt() would give 0
        // for a missing member and hide its absence.
        QVERIFY(stats.value("waiting_count").isDouble());
        QVERIFY(stats.value("avg_wait_minutes").isDouble());
    }

    void restRefusesWrites() {
        QNetworkAccessManager network;
        // The path exists, so the answer is 405 for the method and not 404.
        QCOMPARE(get(network, m_server->port(), "/api/panel/demo-painel-42", "POST").status, 405);
    }

    void callsEnterTheTicketList() {
        // Carries no status; the list must nevertheless show it as called.
        const QJsonObject ticket{{"label", "P900"},
                                 {"service", "Emissão de RG"},
                                 {"window", "Guichê 9"},
                                 {"priority_weight", 10}};
        // Nobody is subscribed to the channel at this point: the ticket enters the REST list
        // whether or not a socket receives the call.
        m_server->sendCall(QStringLiteral("panel.42"), ticket);
        QNetworkAccessManager network;
        const QJsonArray tickets =
            get(network, m_server->port(), "/api/panel/demo-painel-42/tickets")
                .body.value("tickets")
                .toArray();
        QVERIFY(!tickets.isEmpty());
        QCOMPARE(tickets.first().toObject().value("label").toString(), QStringLiteral("P900"));
        QCOMPARE(tickets.first().toObject().value("status").toString(), QStringLiteral("called"));

        // The update finds its ticket by label and changes the entry in place, so P900 is still
        // first afterwards.
        m_server->sendStatusUpdate(QStringLiteral("panel.42"), QStringLiteral("P900"),
                                   QStringLiteral("serving"));
        const QJsonObject first =
            get(network, m_server->port(), "/api/panel/demo-painel-42/tickets")
                .body.value("tickets")
                .toArray()
                .first()
                .toObject();
        QCOMPARE(first.value("status").toString(), QStringLiteral("serving"));
    }

    void handshake_data() {
        QTest::addColumn<int>("activityTimeout");
        // 0 means that the test leaves the setting alone and expects the default of 120 s.
        QTest::newRow("default") << 0;
        QTest::newRow("set to 30 s") << 30;
    }
    void handshake() {
        QFETCH(int, activityTimeout);
        if (activityTimeout != 0)
            m_server->setActivityTimeout(activityTimeout);
        SimTestClient client;
        // Created before the connection is opened, so the signal cannot slip by while the client
        // is waiting.
        QSignalSpy opened(m_server.get(), &SimServer::socketOpened);
        QVERIFY(client.open(m_server->port(), serverOptions().appKey));
        QVERIFY(client.waitForFrames(1));

        // Compared as text, since a parsed QJsonObject does not keep the order of the members.
        QVERIFY2(client.frames.at(0).startsWith(
                     QStringLiteral("{\"event\":\"pusher:connection_established\",")),
                 qPrintable(client.frames.at(0)));
        // The handshake is encoded twice: data is a string, and the socket id and the timeout
        // appear after parsing that string.
        const QJsonValue data = client.frameAt(0).value("data");
        QVERIFY2(data.isString(), "data travels as a text holding JSON");
        const QJsonObject inner = parseObject(data.toString());
        // Two groups of digits joined by a dot, as in 1.2.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$"))
                    .match(inner.value("socket_id").toString())
                    .hasMatch());
        QCOMPARE(inner.value("activity_timeout").toInt(),
                 activityTimeout != 0 ? activityTimeout : 120);
        // The signal may have arrived while the client waited for its frame. wait() looks for a
        // further signal, so calling it unconditionally could run into the timeout.
        QVERIFY(opened.size() == 1 || opened.wait(ioTimeoutMs));
        QCOMPARE(m_server->socketCount(), 1);
    }

    void ping_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("answered") << false;
        QTest::newRow("silent") << true;
    }
    void ping() {
        QFETCH(bool, silent);
        // Silence affects the pong alone; the subscription that follows is still confirmed, and
        // the test needs that to know when to look.
        m_server->setSilent(silent);
        SimTestClient client;
        QVERIFY(client.open(m_server->port(), serverOptions().appKey));
        client.send(QStringLiteral("{\"event\":\"pusher:ping\",\"data\":{}}"));
        // Frames are answered in order, so once the subscription is confirmed any pong is in.
        client.send(subscribeFrame(QStringLiteral("panel.42")));
        QVERIFY(client.waitForEvent(QStringLiteral("pusher_internal:subscription_succeeded")) > 0);
        // The whole list is compared, so a surplus frame fails the test just as a missing one
        // does.
        const QStringList expected =
            silent ? QStringList{"pusher:connection_established",
                                 "pusher_internal:subscription_succeeded"}
                   : QStringList{"pusher:connection_established", "pusher:pong",
                                 "pusher_internal:subscription_succeeded"};
        QCOMPARE(client.events(), expected);
    }

    void subscribeAndUnsubscribe() {
        SimTestClient client;
        QVERIFY(client.open(m_server->port(), serverOptions().appKey));
        client.send(subscribeFrame(QStringLiteral("panel.42")));
        const int index =
            client.waitForEvent(QStringLiteral("pusher_internal:subscription_succeeded"));
        QVERIFY(index > 0);
        QCOMPARE(client.frameAt(index).value("channel").toString(), QStringLiteral("panel.42"));
        // Even an empty payload travels as text: the string "{}", not an object.
        QCOMPARE(client.frameAt(index).value("data"), QJsonValue(QStringLiteral("{}")));
        QCOMPARE(m_server->subscribedChannels(), QStringList{"panel.42"});

        client.send(QStringLiteral(
            "{\"event\":\"pusher:unsubscribe\",\"data\":{\"channel\":\"panel.42\"}}"));
        // The protocol has no confirmation for unsubscribing, so the test waits until the server
        // has logged both frames, the subscription and this one.
        QVERIFY(waitForServerFrames(*m_server, 2));
        QCOMPARE(m_server->subscribedChannels(), QStringList());
    }

    void privateChannelsAreNotServed() {
        SimTestClient client;
        QVERIFY(client.open(m_server->port(), serverOptions().appKey));
        // The frame carries an empty auth. The answer must be an error event, and the channel must
        // not be listed as subscribed.
        client.send(subscribeFrame(QStringLiteral("private-panel.42")));
        const int index = client.waitForEvent(QStringLiteral("pusher:subscription_error"));
        QVERIFY(index > 0);
        QCOMPARE(m_server->subscribedChannels(), QStringList());
    }

    void callsReachSubscribers_data() {
        QTest::addColumn<bool>("dataAsText");
        QTest::newRow("data as text") << true;
        QTest::newRow("data as object") << false;
    }
    void callsReachSubscribers() {
        QFETCH(bool, dataAsText);
        SimTestClient subscriber;
        SimTestClient other;
        QVERIFY(subscriber.open(m_server->port(), serverOptions().appKey));
        QVERIFY(other.open(m_server->port(), serverOptions().appKey));
        subscriber.send(subscribeFrame(QStringLiteral("panel.42")));
        // The second client follows another channel and serves to show that calls stay within
        // theirs.
        other.send(subscribeFrame(QStringLiteral("panel.7")));
        QVERIFY(subscriber.waitForEvent("pusher_internal:subscription_succeeded") > 0);
        QVERIFY(other.waitForEvent("pusher_internal:subscription_succeeded") > 0);

        const QJsonObject ticket{{"label", "A012"},
                                 {"service", "Atendimento Geral"},
                                 {"window", "Guichê 3"},
                                 {"status", "called"},
                                 {"priority_weight", 0}};
        m_server->sendCall(QStringLiteral("panel.42"), ticket, dataAsText);
        m_server->sendStatusUpdate(QStringLiteral("panel.42"), QStringLiteral("A012"),
                                   QStringLiteral("serving"), dataAsText);
        // Raw frames go to both clients whatever their channel. Once the marker is in, anything
        // sent before it has arrived too, so a missing call is really missing.
        m_server->sendRaw(QStringLiteral("{\"event\":\"marker\",\"data\":{}}"));

        QVERIFY(other.waitForEvent(QStringLiteral("marker")) > 0);
        QVERIFY(!other.events().contains(QStringLiteral("TicketCalled")));
        const int marker = subscriber.waitForEvent(QStringLiteral("marker"));
        QVERIFY(marker > 0);
        // With the handshake at 0 and the confirmation at 1, the call is 2, the update 3 and the
        // marker 4, so mid(2, 3) yields these three in order.
        QCOMPARE(subscriber.events().mid(marker - 2, 3),
                 (QStringList{"TicketCalled", "TicketStatusUpdated", "marker"}));

        const QJsonObject call = subscriber.frameAt(marker - 2);
        QCOMPARE(call.value("channel").toString(), QStringLiteral("panel.42"));
        QCOMPARE(call.value("data").isString(), dataAsText);
        // The form of data depends on the row, its content does not: both ways must lead to the
        // same ticket.
        const QJsonObject callData =
            dataAsText ? parseObject(call.value("data").toString()) : call.value("data").toObject();
        // The ticket already has all its members, status included, so it must come through
        // unchanged.
        QCOMPARE(callData.value("ticket").toObject(), ticket);

        const QJsonObject update = subscriber.frameAt(marker - 1);
        const QJsonObject updateData = dataAsText ? parseObject(update.value("data").toString())
                                                  : update.value("data").toObject();
        QCOMPARE(updateData.value("ticket").toObject().value("label").toString(),
                 QStringLiteral("A012"));
        QCOMPARE(updateData.value("ticket").toObject().value("status").toString(),
                 QStringLiteral("serving"));
    }

    void closeAllSendsCloseFrames() {
        SimTestClient client;
        QVERIFY(client.open(m_server->port(), serverOptions().appKey));
        QVERIFY(client.waitForFrames(1));
        // The spy has to exist before closeAll(), or a signal sent during the call would be lost.
        QSignalSpy closed(m_server.get(), &SimServer::socketClosed);
        m_server->closeAll(4001, QStringLiteral("Desligado"));
        QVERIFY(client.waitForDisconnected());
        // Tells an orderly close from a broken connection; dropAllSendsNoCloseFrame checks the
        // opposite case.
        QVERIFY(client.closeFrameReceived());
        QCOMPARE(int(client.socket.closeCode()), 4001);
        QCOMPARE(client.socket.closeReason(), QStringLiteral("Desligado"));
        // Client and server finish closing independently, so the server's signal may come before
        // or after the client is disconnected.
        QVERIFY(closed.size() == 1 || closed.wait(ioTimeoutMs));
        QCOMPARE(m_server->socketCount(), 0);
    }

    void dropAllSendsNoCloseFrame() {
        SimTestClient client;
        QVERIFY(client.open(m_server->port(), serverOptions().appKey));
        QVERIFY(client.waitForFrames(1));
        m_server->dropAll();
        QVERIFY(client.waitForDisconnected());
        // The client sees the connection end without a closing handshake, as it would after a
        // network failure.
        QVERIFY(!client.closeFrameReceived());
        QCOMPARE(m_server->socketCount(), 0);
    }

    void refusedHandshakes_data() {
        QTest::addColumn<int>("code"); // -1: pusher:error without a code
        QTest::addColumn<int>("closeCode");
        QTest::newRow("4001") << 4001 << 4001;
        QTest::newRow("4100") << 4100 << 4100;
        QTest::newRow("no code") << -1 << 1000;
        // 1006 is reserved by the WebSocket protocol and may not be sent in a close frame, so the
        // error event carries it while the frame falls back to 1000.
        QTest::newRow("code not allowed in a close frame") << 1006 << 1000;
    }
    void refusedHandshakes() {
        QFETCH(int, code);
        QFETCH(int, closeCode);
        // The column cannot hold an empty optional, so -1 is translated here. The count of 1
        // limits the refusal to the next client.
        m_server->refuseNextHandshakes(1, code < 0 ? std::nullopt : std::optional<int>(code));

        SimTestClient refused;
        // open() succeeds although the client is refused: the WebSocket connection is established
        // first, and the refusal follows as an error event and a close.
        QVERIFY(refused.open(m_server->port(), serverOptions().appKey));
        QVERIFY(refused.waitForDisconnected());
        QCOMPARE(refused.events(), QStringList{"pusher:error"});
        const QJsonObject data = refused.frameAt(0).value("data").toObject();
        // Without a code the member is left out, not sent as null or 0.
        QCOMPARE(data.contains("code"), code >= 0);
        if (code >= 0)
            QCOMPARE(data.value("code").toInt(), code);
        QVERIFY(refused.closeFrameReceived());
        QCOMPARE(int(refused.socket.closeCode()), closeCode);

        // The one planned refusal is used up, so this client gets the normal handshake.
        SimTestClient next;
        QVERIFY(next.open(m_server->port(), serverOptions().appKey));
        QVERIFY(next.waitForFrames(1));
        QCOMPARE(next.eventAt(0), QStringLiteral("pusher:connection_established"));
    }

    void wrongAppKeyIsRefused() {
        SimTestClient client;
        // As with planned refusals, the connection opens first; the unknown key is answered with
        // error 4001 and closed with the same code.
        QVERIFY(client.open(m_server->port(), QStringLiteral("ffffffffffffffffffffffffffffffff")));
        QVERIFY(client.waitForDisconnected());
        QCOMPARE(client.events(), QStringList{"pusher:error"});
        QCOMPARE(client.frameAt(0).value("data").toObject().value("code").toInt(), 4001);
        QVERIFY(client.closeFrameReceived());
        QCOMPARE(int(client.socket.closeCode()), 4001);
    }

    void handshakePlans_data() {
        QTest::addColumn<QString>("plan");
        QTest::newRow("close 4200 before any message") << "close";
        QTest::newRow("replaced handshake") << "replace";
        QTest::newRow("held, then sent by hand") << "hold";
    }
    void handshakePlans() {
        QFETCH(QString, plan);
        // Written out in full because the text is compared character by character. The inner
        // quotes are escaped since data is a string holding JSON.
        const QString handshake = QStringLiteral("{\"event\":\"pusher:connection_established\","
                                                 "\"data\":\"{\\\"socket_id\\\":\\\"1.2\\\","
                                                 "\\\"activity_timeout\\\":0}\"}");
        // The plan has to be set before the client connects, because it is applied to the next
        // handshake.
        if (plan == "close")
            m_server->closeNextHandshakes(1, 4200, QStringLiteral("Reconecte"));
        else if (plan == "replace")
            m_server->replaceNextHandshakes(1, handshake);
        else
            m_server->holdNextHandshakes(1);

        SimTestClient client;
        QSignalSpy opened(m_server.get(), &SimServer::socketOpened);
        QVERIFY(client.open(m_server->port(), serverOptions().appKey));
        if (plan == "close") {
            QVERIFY(client.waitForDisconnected());
            // The close arrives with its code and no frame before it, not even an error event.
            QCOMPARE(client.frames, QStringList());
            QCOMPARE(int(client.socket.closeCode()), 4200);
            return;
        }
        if (plan == "hold") {
            QVERIFY(opened.size() == 1 || opened.wait(ioTimeoutMs));
            // Nothing was sent: a ping stays unanswered until the handshake goes out by hand.
            client.send(QStringLiteral("{\"event\":\"pusher:ping\",\"data\":{}}"));
            // Having the ping in the server's log shows that it was received, so the empty list of
            // frames means it was held back and not merely late on its way in.
            QVERIFY(waitForServerFrames(*m_server, 1));
            QCOMPARE(client.frames, QStringList());
            // Stands in for the handshake held back until now; from here on both remaining plans
            // share the same checks.
            m_server->sendRaw(handshake);
        }
        QVERIFY(client.waitForFrames(1));
        QCOMPARE(client.frames.at(0), handshake);
        // A replaced or late handshake must leave a usable connection, which a confirmed
        // subscription proves.
        client.send(subscribeFrame(QStringLiteral("panel.42")));
        QVERIFY(client.waitForEvent(QStringLiteral("pusher_internal:subscription_succeeded")) > 0);
    }

    void receivedFramesAreVerbatim() {
        SimTestClient client;
        QVERIFY(client.open(m_server->port(), serverOptions().appKey));
        // Odd spacing, a text that is not JSON, and a non-ASCII letter next to an escape: parsing
        // and writing the frames again would change them. The valid frame at the end shows that
        // the earlier ones did not end the connection.
        const QStringList sent{QStringLiteral("  {\"event\" : \"pusher:ping\",\"data\":{} }"),
                               QStringLiteral("no JSON at all"),
                               QStringLiteral("{\"event\":\"x\",\"data\":\"Guichê\\u00ea\"}"),
                               subscribeFrame(QStringLiteral("panel.42"))};
        for (const QString &frame : sent)
            client.send(frame);
        QVERIFY(waitForServerFrames(*m_server, sent.size()));
        QCOMPARE(m_server->receivedFrames(), sent);
        // Clearing empties the log while the client is still connected.
        m_server->clearReceivedFrames();
        QCOMPARE(m_server->receivedFrames(), QStringList());
    }

    void automaticCallsFollowTheInterval() {
        // Declared before the server that uses it, and so destroyed after it.
        zentrova::ManualScheduler scheduler;
        SimServer server(scheduler);
        SimOptions options = serverOptions();
        // Calls are due at 8000, 16000 and 24000 ms of virtual time. Connecting and subscribing
        // take real time but none of the virtual, so they do not shift these moments.
        options.callIntervalMs = 8000;
        QVERIFY(server.start(options));
        SimTestClient client;
        QVERIFY(client.open(server.port(), options.appKey));
        client.send(subscribeFrame(server.demoChannel()));
        QVERIFY(client.waitForEvent(QStringLiteral("pusher_internal:subscription_succeeded")) > 0);

        // One millisecond short of the first call; the step of 1 below makes it due.
        scheduler.advance(7999);
        // Frames go out in order: once the pong is in, a call sent before it would be too.
        client.send(QStringLiteral("{\"event\":\"pusher:ping\",\"data\":{}}"));
        const int pong = client.waitForEvent(QStringLiteral("pusher:pong"));
        QVERIFY(pong > 0);
        QVERIFY(!client.events().contains(QStringLiteral("TicketCalled")));
        scheduler.advance(1);
        // The search starts at the pong, since no call was found up to there.
        const int first = client.waitForEvent(QStringLiteral("TicketCalled"), pong);
        QVERIFY(first > pong);
        scheduler.advance(8000);
        // Starting at first + 1 keeps the search from finding the first call again.
        const int second = client.waitForEvent(QStringLiteral("TicketCalled"), first + 1);
        QVERIFY(second > first);
        // Halfway to the third call the first ticket is being served (or was skipped).
        scheduler.advance(4000);
        // Virtual time is now 20000 ms. The search begins after the second call, so updates sent
        // before it are passed over.
        const int update = client.waitForEvent(QStringLiteral("TicketStatusUpdated"), second);
        QVERIFY(update > second);
        const QString firstLabel = parseObject(client.frameAt(first).value("data").toString())
                                       .value("ticket")
                                       .toObject()
                                       .value("label")
                                       .toString();
        const QJsonObject updated =
            parseObject(client.frameAt(update).value("data").toString()).value("ticket").toObject();
        // The second ticket is the newest and stays called, so the change has to concern the
        // first.
        QCOMPARE(updated.value("label").toString(), firstLabel);
        // The queue may serve or skip a ticket, and both are valid here.
        QVERIFY(QStringList({"serving", "skipped"}).contains(updated.value("status").toString()));
    }

private:
    std::unique_ptr<SimServer> m_server;
};

QTEST_MAIN(TestSimServer)
#include "tst_simserver.moc"
