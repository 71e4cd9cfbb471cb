/*
 * Exercises the channel table of a CallFeed over fake sockets: when subscribe and unsubscribe
 * frames go out, how a channel's state moves, and which handlers a server event reaches. A test
 * builds a Fixture, binds handlers with listen(), plays the server through serverSends(), then
 * compares the frames in peer().sent, the channel state and the recorded calls. Time is driven by
 * hand, and frames are written in a later scheduler turn, so the scheduler must be flushed or
 * advanced before sent is read. A reconnection puts a new socket behind peer().
 */
#include "feedrig.h"

#include "core/records.h"
#include "feed/callfeed.h"

#include <QJsonObject>
#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// Frames are compared as exact text, so key order, spacing and the empty auth must match what the
// feed writes.
QString subscribeFrame(const QString &channel) {
    return QStringLiteral(R"({"event":"pusher:subscribe","data":{"auth":"","channel":"%1"}})")
        .arg(channel);
}

QString unsubscribeFrame(const QString &channel) {
    return QStringLiteral(R"({"event":"pusher:unsubscribe","data":{"channel":"%1"}})").arg(channel);
}

// The data is a text holding "{}", not an object.
QString succeededFrame(const QString &channel) {
    return QStringLiteral(
               R"({"event":"pusher_internal:subscription_succeeded","channel":"%1","data":"{}"})")
        .arg(channel);
}

// The channel comes first here but second in textDataFrame(); both are strings, so a swap would
// still compile.
QString eventFrame(const QString &channel, const QString &event, const QString &label = "A001") {
    return textDataFrame(event, channel, QStringLiteral(R"({"ticket":{"label":"%1"}})").arg(label));
}

// A connection and its feed on fake sockets; `calls` records "handler:label".
struct Fixture {
    // Must stay declared before feed, which is built from the rig's connection and scheduler and
    // has to be destroyed before them.
    FeedRig rig;
    CallFeed feed{*rig.connection, rig.scheduler};
    QStringList calls;

    // The handler captures this, so the Fixture must outlive every use of it. A payload without a
    // ticket gives an empty label: the text "oops" is recorded as "called:".
    ChannelSubscription::Handler recorder(const QString &name) {
        return [this, name](const QJsonValue &data) {
            calls.append(name + QLatin1Char(':') +
                         data[QLatin1String("ticket")][QLatin1String("label")].toString());
        };
    }
    // The newest socket, so the result changes once a reconnection has opened another; earlier
    // ones are reached with rig.factory.peer(index).
    FakeSocketPeer &peer() { return rig.factory.last(); }
    // The flush runs what the frame set off, so replies and handler calls can be checked on
    // return.
    void serverSends(const QString &frame) {
        peer().receive(frame);
        rig.scheduler.flush();
    }
    // Subscribes panel.42 with one TicketCalled handler "h1" and confirms it.
    void joinPanel42() {
        // Bound before connecting: the channel waits in the table until connectNow() brings the
        // handshake, and only then is the subscription asked for.
        feed.channel(QStringLiteral("panel.42"))
            .listen(QStringLiteral(".TicketCalled"), recorder(QStringLiteral("h1")));
        rig.connectNow();
        serverSends(succeededFrame(QStringLiteral("panel.42")));
        QCOMPARE(feed.find(QStringLiteral("panel.42"))->state(), ChannelState::Subscribed);
    }
    // Drops the socket and accepts the handshake of the next one.
    void reconnect() {
        peer().drop();
        // The retry falls due after one second and opens the new socket. Before this step peer()
        // is still the dropped one, so establish() must come after it.
        rig.scheduler.advance(1000);
        peer().establish();
        rig.scheduler.flush();
    }
};

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for its
// namesake. The class holds no state, as each test makes its own Fixture.
class TestCallFeed : public QObject {
    Q_OBJECT

private slots:
    void subscribeWaitsForConnection();
    void subscribeAtOnceWhenConnected();
    void subscribeAgainAfterReconnection();
    void channelNameFromUnitId_data();
    void channelNameFromUnitId();
    void sameNameOneEntry();
    void payloadForms_data();
    void payloadForms();
    void routing_data();
    void routing();
    void subscriptionSucceededReported();
    void leaveSubscribed();
    void leaveWhileDown();
    void leavePending();
    void leavePendingThenAskAgain();
    void leavePendingThenConnectionDrops();
    void leaveUnknownChangesNothing();
    void handlerLeavingStopsLaterHandlers();
    void failingHandlerEndsOnlyItself();
    void refusedSubscriptionStaysPending();
};

void TestCallFeed::subscribeWaitsForConnection() {
    Fixture f;
    f.feed.channel(QStringLiteral("panel.42"));
    f.rig.connection->connect();
    // An open socket is not enough: without the handshake, five seconds pass and nothing is sent.
    f.peer().open();
    f.rig.scheduler.advance(5000);
    QCOMPARE(f.peer().sent.size(), 0);
    const ChannelSubscription *channel = f.feed.find(QStringLiteral("panel.42"));
    QCOMPARE(channel->state(), ChannelState::Unsubscribed);
    f.peer().establish();
    QCOMPARE(f.peer().sent.size(), 0); // written in a later turn
    f.rig.scheduler.flush();
    // Spelt out in full, which also pins the text that subscribeFrame() builds. Joining all frames
    // makes a surplus one fail the comparison too.
    QCOMPARE(f.peer().sent.join(QLatin1Char('\n')).toUtf8(),
             QByteArray(R"({"event":"pusher:subscribe","data":{"auth":"","channel":"panel.42"}})"));
    QCOMPARE(channel->state(), ChannelState::Subscribing);
}

void TestCallFeed::subscribeAtOnceWhenConnected() {
    Fixture f;
    f.rig.connectNow();
    f.feed.channel(QStringLiteral("panel.42"));
    // The state changes inside channel() itself, before the frame is written in the flush below.
    QCOMPARE(f.feed.find(QStringLiteral("panel.42"))->state(), ChannelState::Subscribing);
    f.rig.scheduler.flush();
    QCOMPARE(f.peer().sent, QStringList{subscribeFrame("panel.42")});
}

void TestCallFeed::subscribeAgainAfterReconnection() {
    Fixture f;
    f.joinPanel42();
    f.feed.channel(QStringLiteral("panel.7")); // a second channel, in table order
    f.rig.scheduler.flush();
    f.peer().drop();
    f.rig.scheduler.advance(1000);
    const ChannelSubscription *channel = f.feed.find(QStringLiteral("panel.42"));
    // The next socket already exists here, but its handshake is still to come, so the old
    // subscription no longer counts.
    QCOMPARE(channel->state(), ChannelState::Unsubscribed);
    f.peer().establish();
    f.rig.scheduler.flush();
    // Only the new socket's frames are in sent. Both channels are asked for again, in the order
    // they were added.
    QCOMPARE(f.peer().sent, (QStringList{subscribeFrame("panel.42"), subscribeFrame("panel.7")}));
    f.serverSends(succeededFrame("panel.42"));
    // The handler was bound once, before the drop, and still serves the renewed subscription.
    f.serverSends(eventFrame("panel.42", "TicketCalled", "B002"));
    QCOMPARE(f.calls, QStringList{"h1:B002"});
}

void TestCallFeed::channelNameFromUnitId_data() {
    QTest::addColumn<QJsonValue>("id");
    QTest::addColumn<QString>("channel");
    // A numeric id must become plain digits in the channel name, 42 giving "panel.42".
    QTest::newRow("number") << QJsonValue(42) << "panel.42";
    QTest::newRow("text") << QJsonValue("a1") << "panel.a1";
}

void TestCallFeed::channelNameFromUnitId() {
    QFETCH(QJsonValue, id);
    QFETCH(QString, channel);
    Fixture f;
    f.rig.connectNow();
    f.feed.channel(QStringLiteral("panel.") + records::unitIdText(id).value());
    f.rig.scheduler.flush();
    QCOMPARE(f.peer().sent, QStringList{subscribeFrame(channel)});
}

void TestCallFeed::sameNameOneEntry() {
    Fixture f;
    f.rig.connectNow();
    ChannelSubscription &first = f.feed.channel(QStringLiteral("panel.42"));
    first.listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("h1")));
    // listen() returns the subscription it was called on, so the addresses of first and second can
    // be compared below.
    ChannelSubscription &second =
        f.feed.channel(QStringLiteral("panel.42"))
            .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("h2")));
    QCOMPARE(&first, &second);
    QCOMPARE(f.feed.channelCount(), 1);
    QCOMPARE(f.feed.handlerCount(), 2);
    f.rig.scheduler.flush();
    QCOMPARE(f.peer().sent, QStringList{subscribeFrame("panel.42")});
    f.serverSends(succeededFrame("panel.42"));
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    // Both handlers run, in the order they were bound, although only one subscribe frame was sent.
    QCOMPARE(f.calls, (QStringList{"h1:A001", "h2:A001"}));
}

void TestCallFeed::payloadForms_data() {
    QTest::addColumn<QString>("frame");
    // Here the data must be parsed a second time; both rows have to reach the handler as the same
    // object.
    QTest::newRow("text holding JSON")
        << textDataFrame("TicketCalled", "panel.42", R"({"ticket":{"label":"A001","window":"2"}})");
    QTest::newRow("object")
        << R"({"event":"TicketCalled","channel":"panel.42","data":{"ticket":{"label":"A001","window":"2"}}})";
}

void TestCallFeed::payloadForms() {
    QFETCH(QString, frame);
    Fixture f;
    f.joinPanel42();
    QJsonValue received;
    // The channel is already subscribed, so this adds a second handler beside "h1" to catch the
    // whole payload.
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral(".TicketCalled"), [&](const QJsonValue &data) { received = data; });
    f.serverSends(frame);
    QCOMPARE(received,
             QJsonValue(QJsonObject{{"ticket", QJsonObject{{"label", "A001"}, {"window", "2"}}}}));
}

void TestCallFeed::routing_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("calls");
    // The handler is bound as ".TicketCalled" and the wire carries "TicketCalled": the leading dot
    // belongs to the listening side only, as the later row with a dot on the wire shows.
    QTest::newRow("TicketCalled") << eventFrame("panel.42", "TicketCalled")
                                  << QStringList{"called:A001"};
    QTest::newRow("TicketStatusUpdated")
        << eventFrame("panel.42", "TicketStatusUpdated") << QStringList{"status:A001"};
    QTest::newRow("another channel") << eventFrame("panel.7", "TicketCalled") << QStringList{};
    QTest::newRow("leading dot on the wire")
        << eventFrame("panel.42", ".TicketCalled") << QStringList{};
    QTest::newRow("namespace prefix")
        << eventFrame("panel.42", "App\\Events\\TicketCalled") << QStringList{};
    QTest::newRow("other case") << eventFrame("panel.42", "ticketcalled") << QStringList{};
    QTest::newRow("no channel") << R"({"event":"TicketCalled","data":{"ticket":{"label":"A001"}}})"
                                << QStringList{};
    QTest::newRow("subscription_count")
        << R"({"event":"pusher_internal:subscription_count","channel":"panel.42","data":{"subscription_count":3}})"
        << QStringList{};
    // A handler is bound under exactly this name in routing(), and still it must not be called.
    QTest::newRow("other internal event")
        << eventFrame("panel.42", "pusher_internal:TicketCalled") << QStringList{};
    QTest::newRow("subscription_error")
        << eventFrame("panel.42", "pusher:subscription_error") << QStringList{};
    // Text that is no JSON is passed on unchanged; the recorder finds no ticket in it, hence the
    // empty label.
    QTest::newRow("data no JSON reaches the handler as text")
        << R"({"event":"TicketCalled","channel":"panel.42","data":"oops"})"
        << QStringList{"called:"};
}

void TestCallFeed::routing() {
    QFETCH(QString, frame);
    QFETCH(QStringList, calls);
    Fixture f;
    f.rig.connectNow();
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("called")))
        .listen(QStringLiteral(".TicketStatusUpdated"), f.recorder(QStringLiteral("status")))
        .listen(QStringLiteral("pusher_internal:TicketCalled"),
                f.recorder(QStringLiteral("internal")));
    // The confirmation must not reach any of the three handlers either, as it would show up in the
    // calls compared below.
    f.serverSends(succeededFrame("panel.42"));
    f.serverSends(frame);
    QCOMPARE(f.calls, calls);
}

void TestCallFeed::subscriptionSucceededReported() {
    Fixture f;
    f.rig.connectNow();
    int reported = 0;
    // The server sends the event with the prefix "pusher_internal:", while handlers hear it under
    // "pusher:".
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral("pusher:subscription_succeeded"),
                [&](const QJsonValue &) { ++reported; });
    f.serverSends(succeededFrame("panel.42"));
    QCOMPARE(reported, 1);
    QCOMPARE(f.feed.find(QStringLiteral("panel.42"))->state(), ChannelState::Subscribed);
}

void TestCallFeed::leaveSubscribed() {
    Fixture f;
    f.joinPanel42();
    // Removes the subscribe frame, so that the unsubscribe frame must be the only one left.
    f.peer().sent.clear();
    f.feed.leaveChannel(QStringLiteral("panel.42"));
    // A confirmed channel leaves the table at once, unlike a pending one, which stays as Leaving.
    QCOMPARE(f.feed.channelCount(), 0);
    f.rig.scheduler.flush();
    QCOMPARE(f.peer().sent.join(QLatin1Char('\n')).toUtf8(),
             QByteArray(R"({"event":"pusher:unsubscribe","data":{"channel":"panel.42"}})"));
    // A call already on its way when the panel leaves must find no handler.
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    QVERIFY(f.calls.isEmpty());
}

void TestCallFeed::leaveWhileDown() {
    Fixture f;
    f.joinPanel42();
    f.peer().drop();
    f.rig.scheduler.advance(1000); // reconnecting
    // With no established connection there is nothing to unsubscribe from, so the entry is simply
    // forgotten.
    f.feed.leaveChannel(QStringLiteral("panel.42"));
    QCOMPARE(f.feed.channelCount(), 0);
    f.peer().establish();
    f.rig.scheduler.advance(1000);
    QVERIFY(f.peer().sent.isEmpty());
    // The first socket saw the subscription and no unsubscribe; the new one saw neither.
    QCOMPARE(f.rig.factory.peer(0).sent, QStringList{subscribeFrame("panel.42")});
}

void TestCallFeed::leavePending() {
    Fixture f;
    f.rig.connectNow();
    int reported = 0;
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("h1")))
        .listen(QStringLiteral("pusher:subscription_succeeded"),
                [&](const QJsonValue &) { ++reported; });
    f.rig.scheduler.flush();
    // Left before the server has confirmed: the entry stays as Leaving, and the unsubscribe frame
    // is held back until the confirmation arrives.
    f.feed.leaveChannel(QStringLiteral("panel.42"));
    QCOMPARE(f.feed.find(QStringLiteral("panel.42"))->state(), ChannelState::Leaving);
    f.rig.scheduler.flush();
    QCOMPARE(f.peer().sent, QStringList{subscribeFrame("panel.42")});
    // A call before the confirmation reaches no handler bound before the leave.
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    f.serverSends(succeededFrame("panel.42"));
    QCOMPARE(f.peer().sent,
             (QStringList{subscribeFrame("panel.42"), unsubscribeFrame("panel.42")}));
    // Leaving unbinds the handlers at once, so even the late confirmation is not reported.
    QCOMPARE(reported, 0);
    QCOMPARE(f.feed.channelCount(), 0);
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    QVERIFY(f.calls.isEmpty());
}

void TestCallFeed::leavePendingThenAskAgain() {
    Fixture f;
    f.rig.connectNow();
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("old")));
    f.feed.leaveChannel(QStringLiteral("panel.42"));
    // Asking again while the leave is pending takes the entry back to Subscribing without a second
    // subscribe frame. The handlers bound before the leave stay gone, so the count is 1.
    ChannelSubscription &again =
        f.feed.channel(QStringLiteral("panel.42"))
            .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("new")));
    QCOMPARE(again.state(), ChannelState::Subscribing);
    QCOMPARE(again.handlerCount(), 1);
    f.serverSends(succeededFrame("panel.42"));
    QCOMPARE(again.state(), ChannelState::Subscribed);
    QCOMPARE(f.peer().sent, QStringList{subscribeFrame("panel.42")});
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    QCOMPARE(f.calls, QStringList{"new:A001"});
}

void TestCallFeed::leavePendingThenConnectionDrops() {
    Fixture f;
    f.rig.connectNow();
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("old")));
    f.feed.channel(QStringLiteral("panel.7"));
    f.feed.leaveChannel(QStringLiteral("panel.42"));
    f.rig.scheduler.flush();
    f.reconnect();
    // The drop ends the pending leave: panel.42 is removed and only panel.7 is asked for again.
    QCOMPARE(f.feed.channelNames(), QStringList{"panel.7"});
    QCOMPARE(f.peer().sent, QStringList{subscribeFrame("panel.7")});
    // A confirmation for the abandoned name must not bring its entry or its old handler back.
    f.serverSends(succeededFrame("panel.42"));
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    QVERIFY(f.calls.isEmpty());
}

void TestCallFeed::leaveUnknownChangesNothing() {
    Fixture f;
    f.joinPanel42();
    f.peer().sent.clear();
    // One name is a prefix of panel.42 and the other extends it, so only an exact match may remove
    // a channel.
    f.feed.leaveChannel(QStringLiteral("panel.4"));
    f.feed.leaveChannel(QStringLiteral("panel.420"));
    f.rig.scheduler.flush();
    QVERIFY(f.peer().sent.isEmpty());
    QCOMPARE(f.feed.channelCount(), 1);
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    QCOMPARE(f.calls, QStringList{"h1:A001"});
}

void TestCallFeed::handlerLeavingStopsLaterHandlers() {
    Fixture f;
    f.joinPanel42();
    // The handlers now stand as h1, the leaving one, h3. The event runs h1, the second leaves the
    // channel, and h3 is skipped although the event was already being delivered.
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral(".TicketCalled"),
                [&](const QJsonValue &) { f.feed.leaveChannel(QStringLiteral("panel.42")); })
        .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("h3")));
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    QCOMPARE(f.calls, QStringList{"h1:A001"});
    QCOMPARE(f.peer().sent.last(), unsubscribeFrame("panel.42"));
}

void TestCallFeed::failingHandlerEndsOnlyItself() {
    Fixture f;
    int failures = 0;
    // The exception ends up in the scheduler's error handler, so it is counted there while the
    // next handler still runs.
    f.rig.scheduler.setErrorHandler([&](std::exception_ptr) { ++failures; });
    f.rig.connectNow();
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral(".TicketCalled"),
                [](const QJsonValue &) { throw std::runtime_error("handler failure"); })
        .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("h2")));
    f.serverSends(succeededFrame("panel.42"));
    f.serverSends(eventFrame("panel.42", "TicketCalled"));
    QCOMPARE(failures, 1);
    QCOMPARE(f.calls, QStringList{"h2:A001"});
}

void TestCallFeed::refusedSubscriptionStaysPending() {
    Fixture f;
    f.rig.connectNow();
    f.feed.channel(QStringLiteral("panel.42"))
        .listen(QStringLiteral(".TicketCalled"), f.recorder(QStringLiteral("h1")));
    f.serverSends(QStringLiteral(
        R"({"event":"pusher:subscription_error","channel":"panel.42","data":{"status":403}})"));
    // The refusal is not followed by another attempt on this socket: after 100 s the first
    // subscribe frame is still the only one.
    f.rig.scheduler.advance(100000);
    QCOMPARE(f.feed.find(QStringLiteral("panel.42"))->state(), ChannelState::Subscribing);
    QCOMPARE(f.peer().sent, QStringList{subscribeFrame("panel.42")});
    // A new connection is what gives a refused channel its next attempt.
    f.reconnect();
    QCOMPARE(f.peer().sent, QStringList{subscribeFrame("panel.42")});
}

QTEST_GUILESS_MAIN(TestCallFeed)
#include "tst_callfeed.moc"
