/*
 * Drives live call handling from the initial load to the card, the recent list, the chime and the
 * spoken sentence, with fakes for network, storage, audio and speech. Apart from the plain mapping
 * test, a test builds its own LiveFixture, so no state passes between tests. The usual order is
 * answerLoad, then connectAndConfirm, then calls, because the channel name is built from the unit
 * id in the load's answer. Time moves when a test advances the scheduler, so a deadline is checked
 * one millisecond before it is due and again when it is reached.
 */
#include "testing/livefixture.h"

#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once per
// row.
class TestLiveCallHandling : public QObject {
    Q_OBJECT
private slots:
    void connectionStatusMapping_data();
    void connectionStatusMapping();
    void firstCallAfterALoadOfEightKeepsTheCallAndFourMore();
    void sameTicketTwiceStandsTwiceAndIsAnnouncedTwice();
    void secondCallRestartsTheClearingTimer();
    void statusUpdatesChangeOnlyMatchingRows_data();
    void statusUpdatesChangeOnlyMatchingRows();
    void eventsWithoutATicketAreIgnored_data();
    void eventsWithoutATicketAreIgnored();
    void callsOfOtherChannelsAreDropped();
    void statusFollowsTheConnection();
    void tokenChangeToTheSameUnitKeepsTheChannel();
    void tokenChangeToAnotherUnitMovesToItsChannelOnTheSameConnection();
    void newUnitCardHoldsNoCallOfThePreviousOne_data();
    void newUnitCardHoldsNoCallOfThePreviousOne();
    void noStoredTokenMeansNoConnection();
    void oldUnitIsStillLiveAfterAFailedLoadThatFollowedATokenChange();
    void sentenceIsQueued320msAfterTheCall();
    void firstInputUnlocksAudioOncePerKind();
    void guardStopsTheFeedAndTheListeners();
};

// The state column holds an int, which the test casts back to ConnectionState. A value streamed
// into a row must have exactly the column's type, otherwise Qt Test asserts at run time, hence the
// int() casts.
void TestLiveCallHandling::connectionStatusMapping_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<ConnectionStatus::Value>("status");
    QTest::newRow("connected") << int(ConnectionState::Connected) << ConnectionStatus::Online;
    QTest::newRow("connecting") << int(ConnectionState::Connecting) << ConnectionStatus::Connecting;
    // Unavailable reads as Connecting and not Offline because the connection can still come up
    // from there, as statusFollowsTheConnection shows.
    QTest::newRow("unavailable") << int(ConnectionState::Unavailable)
                                 << ConnectionStatus::Connecting;
    QTest::newRow("initialized") << int(ConnectionState::Initialized) << ConnectionStatus::Offline;
    QTest::newRow("failed") << int(ConnectionState::Failed) << ConnectionStatus::Offline;
    QTest::newRow("disconnected") << int(ConnectionState::Disconnected)
                                  << ConnectionStatus::Offline;
}

void TestLiveCallHandling::connectionStatusMapping() {
    QFETCH(int, state);
    QFETCH(ConnectionStatus::Value, status);
    QCOMPARE(LiveCallHandling::toConnectionStatus(ConnectionState(state)), status);
}

// A load of eight tickets, L0 to L7, is cut to the kept count before a call comes in. The call
// then goes in front and pushes out the last row, L4, so the list stays at its limit.
void TestLiveCallHandling::firstCallAfterALoadOfEightKeepsTheCallAndFourMore() {
    LiveFixture f;
    f.answerLoad(42, 8);
    QCOMPARE(f.controller().calls()->list().size(), RecentCalls::kept);
    f.connectAndConfirm();
    f.call(LiveFixture::ticket("A100"));
    QCOMPARE(f.ticketLabels(), (QStringList{"A100", "L0", "L1", "L2", "L3"}));
    QCOMPARE(f.currentLabel(), QStringLiteral("A100"));
    QCOMPARE(f.currentStatus(), QStringLiteral("called"));
    QCOMPARE(f.ticketStatuses().first(), QStringLiteral("called"));
}

// Calls are not merged by label: calling a ticket again gives a second row, a second chime and a
// second sentence.
void TestLiveCallHandling::sameTicketTwiceStandsTwiceAndIsAnnouncedTwice() {
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.call(LiveFixture::ticket("A7"));
    f.scheduler.advance(3000);
    f.call(LiveFixture::ticket("A7"));
    QCOMPARE(f.ticketLabels(), (QStringList{"A7", "A7"}));
    QCOMPARE(f.audio.output()->scheduled().size(), 2); // one chime per call
    // The second call came at 3000, so its card is due to clear at 15000. This step stops at 14999
    // and the next one reaches the deadline.
    f.scheduler.advance(11999);
    QCOMPARE(f.currentLabel(), QStringLiteral("A7"));
    f.scheduler.advance(1);
    QVERIFY(!f.controller().calls()->currentTicket());
    QCOMPARE(f.ticketLabels(), (QStringList{"A7", "A7"})); // the list keeps the calls
    // Speech is reported as finished before counting, so that a sentence waiting behind the first
    // one is counted too.
    f.speech.finishSpeaking();
    QCOMPARE(f.speech.saidTexts().count(CallAnnouncer::sentence("A7", "Guichê 3")), 2);
}

// There is one clearing deadline and it belongs to the newest call. If the first call's timer were
// left running, it would take A2 off the card after 7 s instead of 12.
void TestLiveCallHandling::secondCallRestartsTheClearingTimer() {
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.call(LiveFixture::ticket("A1"));
    f.scheduler.advance(5000);
    f.call(LiveFixture::ticket("A2"));
    f.scheduler.advance(7000); // the first call's 12 s are over: nothing happens
    QCOMPARE(f.currentLabel(), QStringLiteral("A2"));
    // A2 was called at 5000 and is due to clear at 17000. The clock goes from 12000 to 16999 here,
    // then to 17000.
    f.scheduler.advance(4999);
    QCOMPARE(f.currentLabel(), QStringLiteral("A2"));
    f.scheduler.advance(1);
    QVERIFY(!f.controller().calls()->currentTicket());
}

// The expected statuses run from the top row down, newest call first, which is the reverse of the
// order in which the test sends the calls.
void TestLiveCallHandling::statusUpdatesChangeOnlyMatchingRows_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("statuses"); // of the rows, after the update
    // rows before: B2 (called), A1 (called), A1 (called)
    QTest::newRow("label standing twice") << "A1" << QStringList{"called", "serving", "serving"};
    // An update for an unknown label adds no row and leaves the existing ones as they were.
    QTest::newRow("label not in the list") << "Z9" << QStringList{"called", "called", "called"};
    // B2 is both the top row and the current card, so this row tells the two apart: the list entry
    // turns to serving while the card does not.
    QTest::newRow("the current call's row") << "B2" << QStringList{"serving", "called", "called"};
}

// Updates are matched by label and not by position or by call, so one update for A1 has to reach
// both of its rows.
void TestLiveCallHandling::statusUpdatesChangeOnlyMatchingRows() {
    QFETCH(QString, label);
    QFETCH(QStringList, statuses);
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.call(LiveFixture::ticket("A1"));
    f.call(LiveFixture::ticket("A1"));
    f.call(LiveFixture::ticket("B2"));
    f.statusUpdate(label, "serving");
    QCOMPARE(f.ticketStatuses(), statuses);
    QCOMPARE(f.ticketLabels(), (QStringList{"B2", "A1", "A1"}));
    // The card keeps its own copy, still `called`.
    QCOMPARE(f.currentStatus(), QStringLiteral("called"));
}

// The asText flag goes straight to sendEvent. It is true for the rows whose data is an object and
// false for those whose data is a bare string, number or null.
void TestLiveCallHandling::eventsWithoutATicketAreIgnored_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<bool>("asText");
    QTest::newRow("called, no ticket")
        << "TicketCalled" << QJsonValue(QJsonObject{{"x", 1}}) << true;
    QTest::newRow("called, ticket not an object")
        << "TicketCalled" << QJsonValue(QJsonObject{{"ticket", "A1"}}) << true;
    // The data is a string that does not parse as JSON, so no ticket can be read from it.
    QTest::newRow("called, data is raw text")
        << "TicketCalled" << QJsonValue(QStringLiteral("not json {")) << false;
    QTest::newRow("called, data is a number") << "TicketCalled" << QJsonValue(7) << false;
    QTest::newRow("called, data null") << "TicketCalled" << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("status, no ticket")
        << "TicketStatusUpdated" << QJsonValue(QJsonObject{}) << true;
    // The status is usable text here. The numeric label alone makes the event unfit to match a
    // row.
    QTest::newRow("status, label not text")
        << "TicketStatusUpdated"
        << QJsonValue(QJsonObject{{"ticket", QJsonObject{{"label", 5}, {"status", "done"}}}})
        << true;
}

// The load brings two tickets so that an event wrongly taken in would show up as a change to a
// list that is not empty.
void TestLiveCallHandling::eventsWithoutATicketAreIgnored() {
    QFETCH(QString, event);
    QFETCH(QJsonValue, data);
    QFETCH(bool, asText);
    LiveFixture f;
    f.answerLoad(42, 2);
    f.connectAndConfirm();
    const QList<Ticket> before = f.controller().calls()->list();
    f.sendEvent(event, data, QStringLiteral("panel.42"), asText);
    // One second is well past the 320 ms between a call and its sentence, so a sentence wrongly
    // queued would have been said by the checks below.
    f.scheduler.advance(1000);
    QCOMPARE(f.controller().calls()->list(), before);
    QVERIFY(!f.controller().calls()->currentTicket());
    QVERIFY(f.speech.saidTexts().isEmpty());
    QVERIFY(!f.session->controller().isStopped());
    // The feed goes on: a good call afterwards is taken in.
    f.call(LiveFixture::ticket("A5"));
    QCOMPARE(f.currentLabel(), QStringLiteral("A5"));
}

void TestLiveCallHandling::callsOfOtherChannelsAreDropped() {
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.call(LiveFixture::ticket("X1"), QStringLiteral("panel.7"));
    // X2 carries an event name with a leading dot, unlike the name sent in the other tests, and it
    // must give neither a row nor a card.
    f.sendEvent(QStringLiteral(".TicketCalled"),
                QJsonObject{{"ticket", LiveFixture::ticket("X2")}});
    QVERIFY(f.controller().calls()->list().isEmpty());
    QVERIFY(!f.controller().calls()->currentTicket());
}

// The status is already "connecting" before the load is answered, when there is no connection to
// follow yet.
void TestLiveCallHandling::statusFollowsTheConnection() {
    LiveFixture f;
    QCOMPARE(f.status(), QStringLiteral("connecting"));
    f.answerLoad(42, 0);
    QStringList seen;
    // This listener is added after the connection began connecting, so the first entry in the list
    // is "online". It reads the status during the state change, which means the status must
    // already be up to date when the listener runs.
    f.live->broadcast().connection()->onStateChange(
        [&](ConnectionState, ConnectionState) { seen << f.status(); });
    QCOMPARE(f.status(), QStringLiteral("connecting")); // connecting
    f.connectAndConfirm();                              // connected
    f.sockets.last().drop();                            // reconnects after 1 s
    f.scheduler.advance(1000);                          // connecting
    // Ten seconds without an established socket turn connecting into unavailable. Both read as
    // "connecting", which is why that word stands twice in a row below.
    f.scheduler.advance(10000);                         // unavailable
    f.sockets.last().establish();                       // connected
    f.scheduler.flush();
    // In the Pusher protocol, close codes from 4000 to 4099 tell the client not to reconnect. The
    // state therefore ends at disconnected, whereas the dropped socket above led to a new attempt.
    f.sockets.last().close(4001, QStringLiteral("over quota")); // disconnected
    f.scheduler.flush();
    QCOMPARE(seen, (QStringList{"online", "connecting", "connecting", "online", "offline"}));
}

// When the new token loads the same unit id, the subscription is left alone. The single subscribe
// frame is the one from start-up, so there is no gap in which a call could be missed.
void TestLiveCallHandling::tokenChangeToTheSameUnitKeepsTheChannel() {
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.storage.values.insert(DeviceTokenStore::kKey, "tok2");
    f.controller().changeToken(QStringLiteral("tok2"));
    f.scheduler.flush();
    f.answerLoad(42, 1);
    QCOMPARE(f.sentFrames("pusher:unsubscribe").size(), 0);
    QCOMPARE(f.sentFrames("pusher:subscribe").size(), 1);
    QCOMPARE(f.live->channelName().value_or(QString()), QStringLiteral("panel.42"));
    f.call(LiveFixture::ticket("A3"));
    QCOMPARE(f.currentLabel(), QStringLiteral("A3"));
}

// A different unit id swaps channels on the open socket: the old one is unsubscribed, the new one
// subscribed, and the socket count stays at one.
void TestLiveCallHandling::tokenChangeToAnotherUnitMovesToItsChannelOnTheSameConnection() {
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.storage.values.insert(DeviceTokenStore::kKey, "tok7");
    f.controller().changeToken(QStringLiteral("tok7"));
    f.scheduler.flush();
    // A unit id may be text as well as a number: "a7" gives panel.a7 just as 42 gives panel.42.
    f.answerLoad(QStringLiteral("a7"), 0);
    f.confirmSubscriptions();
    QCOMPARE(f.sockets.count(), 1);
    QCOMPARE(f.sentFrames("pusher:unsubscribe"),
             QStringList{R"({"event":"pusher:unsubscribe","data":{"channel":"panel.42"}})"});
    QCOMPARE(
        f.sentFrames("pusher:subscribe").last(),
        QStringLiteral(R"({"event":"pusher:subscribe","data":{"auth":"","channel":"panel.a7"}})"));
    // A call still arriving on the channel just left must be dropped, or the new unit's panel
    // would show another unit's ticket.
    f.call(LiveFixture::ticket("OLD"), QStringLiteral("panel.42"));
    QVERIFY(f.controller().calls()->list().isEmpty());
    f.call(LiveFixture::ticket("NEW"), QStringLiteral("panel.a7"));
    QCOMPARE(f.currentLabel(), QStringLiteral("NEW"));
}

namespace {
// The ways a panel gets a fresh card while a call is still showing. The table carries the value as
// an int and the test casts it back.
enum class UnitChange { TokenChange, CallWhileReloading, Restart };
}

void TestLiveCallHandling::newUnitCardHoldsNoCallOfThePreviousOne_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QJsonValue>("newUnitId");
    QTest::addColumn<QString>("newChannel");
    QTest::newRow("token change to another unit")
        << int(UnitChange::TokenChange) << QJsonValue(QStringLiteral("a7")) << "panel.a7";
    QTest::newRow("token change, old unit calls while the new one loads")
        << int(UnitChange::CallWhileReloading) << QJsonValue(QStringLiteral("a7")) << "panel.a7";
    // The unit and the channel stay the same here, so filtering by channel cannot explain an empty
    // card. The restart itself has to drop the old call.
    QTest::newRow("Recarregar, same unit")
        << int(UnitChange::Restart) << QJsonValue(42) << "panel.42";
}

void TestLiveCallHandling::newUnitCardHoldsNoCallOfThePreviousOne() {
    QFETCH(int, change);
    QFETCH(QJsonValue, newUnitId);
    QFETCH(QString, newChannel);
    const auto how = UnitChange(change);
    // Restarting goes through f.app, so that case needs the App host. The token changes run on the
    // Session host.
    LiveFixture f(QStringLiteral("tok"),
                  how == UnitChange::Restart ? LiveFixture::Host::App : LiveFixture::Host::Session);
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.call(LiveFixture::ticket("A1")); // t = 0: its card would be cleared at 12000
    f.scheduler.advance(2000);

    if (how == UnitChange::Restart) {
        f.app->restart();
        f.scheduler.flush();
    } else {
        f.storage.values.insert(DeviceTokenStore::kKey, "tok7");
        f.controller().changeToken(QStringLiteral("tok7"));
        f.scheduler.flush();
    }
    // The old card goes as soon as the change is made, before the new load has been answered.
    QVERIFY(!f.controller().calls()->currentTicket());
    if (how == UnitChange::CallWhileReloading) {
        // The old unit is still live until the new load ends (t = 2000: cleared at 14000).
        f.call(LiveFixture::ticket("A2"));
        QCOMPARE(f.currentLabel(), QStringLiteral("A2"));
    }
    f.answerLoad(newUnitId, 0);
    if (how == UnitChange::Restart)
        f.connectAndConfirm(); // the new session's own connection
    else
        f.confirmSubscriptions();
    // The new load's answer clears the card again. In the reloading case this removes A2, which
    // was shown after the first clearing.
    QVERIFY(!f.controller().calls()->currentTicket());

    f.scheduler.advance(3000); // t = 5000
    // B1 is called at 5000 and is due to clear at 17000. A timer left over from A1 or A2 would
    // empty the card early, at 12000 or 14000.
    f.call(LiveFixture::ticket("B1"), newChannel);
    f.scheduler.advance(11999); // past 12000 and 14000, where the old calls' timers were due
    QCOMPARE(f.currentLabel(), QStringLiteral("B1"));
    f.scheduler.advance(1);
    QVERIFY(!f.controller().calls()->currentTicket());
}

// Without a stored token there is nothing to load and so no unit to subscribe to: a full minute
// passes with no request and no socket.
void TestLiveCallHandling::noStoredTokenMeansNoConnection() {
    LiveFixture f(QString{});
    f.scheduler.advance(60000);
    QCOMPARE(f.sockets.count(), 0);
    QCOMPARE(f.http.count(), 0);
    QVERIFY(!f.live->broadcast().started());
    QCOMPARE(f.status(), QStringLiteral("connecting"));
}

// The old channel is given up when a new load succeeds, not when the token changes. A rejected
// token brings up the entry screen, yet calls of the old unit are still shown and spoken.
void TestLiveCallHandling::oldUnitIsStillLiveAfterAFailedLoadThatFollowedATokenChange() {
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.storage.values.insert(DeviceTokenStore::kKey, "wrong");
    f.controller().changeToken(QStringLiteral("wrong"));
    f.scheduler.flush();
    f.http.replyTo(QStringLiteral("/panel/wrong"), 404);
    f.scheduler.flush();
    QCOMPARE(f.controller().screen(), PanelController::TokenEntryScreen);
    f.call(LiveFixture::ticket("A9"));
    QCOMPARE(f.currentLabel(), QStringLiteral("A9"));
    f.scheduler.advance(320);
    QCOMPARE(f.speech.saidTexts(), QStringList{CallAnnouncer::sentence("A9", "Guichê 3")});
}

void TestLiveCallHandling::sentenceIsQueued320msAfterTheCall() {
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.call(LiveFixture::ticket("P004", QStringLiteral("Guichê 12")));
    QCOMPARE(f.audio.output()->scheduled().size(), 1); // the chime starts at once
    f.scheduler.advance(319);
    QVERIFY(f.speech.saidTexts().isEmpty());
    f.scheduler.advance(1);
    // The window text goes into the sentence unchanged. The sentence has its own "guichê", so the
    // word appears twice when the window's name begins with it.
    QCOMPARE(f.speech.saidTexts(),
             QStringList{QStringLiteral("Senha P004, dirija-se ao guichê Guichê 12.")});
    QCOMPARE(f.speech.said().first().language, QStringLiteral("pt-BR"));
}

// Pointer and key input each have one listener, which acts on the first press and is then removed.
// That is why the second press of a kind changes nothing and the count ends at zero.
void TestLiveCallHandling::firstInputUnlocksAudioOncePerKind() {
    LiveFixture f;
    QCOMPARE(f.input.listenerCount(), 2); // armed at start-up, on the loading screen already
    f.input.press(InputEventSource::Kind::PointerDown);
    f.input.press(InputEventSource::Kind::PointerDown);
    QCOMPARE(f.audio.calls(), 1);
    QCOMPARE(f.audio.output()->resumeRequests(), 1);
    // Unlocking speech says a single space with no language set, which keeps it apart from
    // announcements, whose language is pt-BR.
    QCOMPARE(f.speech.saidTexts(), QStringList{QStringLiteral(" ")});
    QVERIFY(f.speech.said().first().language.isEmpty());
    f.speech.finishSpeaking();
    f.input.press(InputEventSource::Kind::KeyDown);
    f.input.press(InputEventSource::Kind::KeyDown);
    QCOMPARE(f.audio.output()->resumeRequests(), 2);
    QCOMPARE(f.speech.saidTexts(), (QStringList{" ", " "}));
    QCOMPARE(f.input.listenerCount(), 0);
}

// Stopping removes the input listeners even though no input has come, and leaves the channel, so
// the later call finds no one to take it in.
void TestLiveCallHandling::guardStopsTheFeedAndTheListeners() {
    LiveFixture f;
    f.answerLoad(42, 0);
    f.connectAndConfirm();
    f.session->controller().stop();
    f.scheduler.flush();
    QCOMPARE(f.input.listenerCount(), 0);
    QCOMPARE(f.sentFrames("pusher:unsubscribe").size(), 1);
    QVERIFY(!f.live->channelName());
    // The connection itself stays open.
    QCOMPARE(f.live->broadcast().connection()->state(), ConnectionState::Connected);
    f.call(LiveFixture::ticket("A1"));
    QVERIFY(f.controller().calls()->list().isEmpty());
}

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLiveCallHandling)
#include "tst_livecallhandling.moc"
