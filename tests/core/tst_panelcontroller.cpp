/*
 * Checks the panel controller from start-up through loading, retrying, polling and token changes,
 * along with the retry rules and record decoders it rests on. The session tests build a rig over a
 * fake transport, fake storage and a hand-driven scheduler, so a request stays open until the test
 * answers it and time moves just when the test advances it. With a token stored, building the rig
 * sends the panel request; a usable answer leads to the ticket request, and a usable answer to
 * that shows the panel and, if the unit has an id, starts the activities and the stats poll. Tests
 * then flush posted work and compare screen, stored token, activity log and request counts.
 * Request counts include answered requests, so they grow through a test and show when a retry or
 * tick went out.
 */
#include "controllerrig.h"

#include "core/loadretry.h"
#include "core/records.h"
#include "core/statspoll.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace zentrova;
using namespace zentrova::test;

// Data columns pass through Qt's meta-type system, so a column type of the test's own choosing is
// declared first. The macro specialises a template and has to stand at global scope, ahead of the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// How a test answers one request: a status with a body, or no answer at all.
struct Answer {
    // The default of 200 means that an Answer left untouched is a success with an empty body, not
    // a failure; a lost connection has to be asked for with 0.
    int status = 200; // 0: the exchange ends without an answer
    // Left unused when the status is 0, since the exchange is then failed by its id alone.
    QByteArray body;
};

// Answers the first pending request whose encoded path ends with the suffix. "/panel/tok"
// therefore finds the panel request but not one whose path ends in "/tok/stats", and a short
// suffix such as "/stats" fits the poll of whichever token is in use.
void answer(SessionRig &rig, const QString &suffix, const Answer &a) {
    for (auto *r : rig.http.pending()) {
        // The path is compared in its encoded form, so a suffix has to be given as it appears on
        // the wire.
        if (!r->url.path(QUrl::FullyEncoded).endsWith(suffix))
            continue;
        // A failed exchange and an answer with an error status reach the controller by different
        // ways: the first has no status at all, the second carries one that the retry rules can
        // judge.
        if (a.status == 0)
            rig.http.fail(r->id);
        else
            rig.http.reply(r->id, a.status, a.body);
        // One call answers one request. Leaving here also means the loop does not go on after a
        // reply that may itself have made the controller send the next request.
        return;
    }
    // Reaching this point means the controller did not send what the test expected. QFAIL returns
    // from the function it stands in, which is why this helper returns void; the calling test then
    // goes on with its own next line.
    QFAIL(qPrintable(QStringLiteral("no pending request for ") + suffix));
}

} // namespace

// Declared here and not with the others because Answer has to be complete first, and outside the
// unnamed namespace because the macro needs global scope.
Q_DECLARE_METATYPE(Answer)

class TestPanelController : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one named the same plus _data: the data slot fills a table,
    // then the test runs once for each row, with QFETCH reading that row's columns by name. The
    // names and types in addColumn and QFETCH must match, or the fetch fails at run time.
    void loadVerdicts_data();
    void loadVerdicts();
    void retryDelays();

    void startUp_data();
    void startUp();
    void loadOutcome_data();
    void loadOutcome();
    void startUpLoadKeepsTokenUnlessUnknown_data();
    void startUpLoadKeepsTokenUnlessUnknown();
    void retriesUntilLoaded_data();
    void retriesUntilLoaded();
    void retryEndsWhenTokenRejected();
    void ticketListGoneDuringDeployKeepsToken();
    void refusalShownUntilLoaded_data();
    void refusalShownUntilLoaded();
    void dialogDuringRefusalClosesWhenTokenForgotten();
    void changeTokenCancelsRetry();
    void supersededLoadIsDropped_data();
    void supersededLoadIsDropped();
    void ticketListKeptInOrder_data();
    void ticketListKeptInOrder();
    void failedLoadAfterTokenChangeKeepsUnit();

    void pollRhythm();
    void pollOverlapLaterAnswerWins();
    void pollResultsAfterStopDropped();
    void pollFailuresIgnored();
    void tokenChangeSameUnit();
    void tokenChangeOtherUnit();

    void unitIdDigits_data();
    void unitIdDigits();
    void unitStoreReadsDefensively_data();
    void unitStoreReadsDefensively();
    void statsValuesForQml_data();
    void statsValuesForQml();
    void plausibleCounts_data();
    void plausibleCounts();
    void dialogValidationChangesTokenAndCloses();
};

// One row expects a rejection: 404 in answer to the panel request. The same 404 to the ticket list
// does not count against the token, and neither does another 4xx, a 5xx, a redirect-class status
// or a failure without a status.
void TestPanelController::loadVerdicts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<bool>("ticketStep");
    // The failure kind travels as an int, so the enum needs no meta-type declaration; the test
    // casts it back.
    const int status = int(ServiceFailure::Kind::Status);
    QTest::newRow("404") << status << 404 << true << false;
    QTest::newRow("404 to the ticket list") << status << 404 << false << true;
    QTest::newRow("500 to the ticket list") << status << 500 << false << true;
    QTest::newRow("400") << status << 400 << false << false;
    QTest::newRow("401") << status << 401 << false << false;
    QTest::newRow("403") << status << 403 << false << false;
    QTest::newRow("405") << status << 405 << false << false;
    QTest::newRow("410") << status << 410 << false << false;
    QTest::newRow("499") << status << 499 << false << false;
    QTest::newRow("408 timeout") << status << 408 << false << false;
    QTest::newRow("429 rate limit") << status << 429 << false << false;
    QTest::newRow("500") << status << 500 << false << false;
    QTest::newRow("503") << status << 503 << false << false;
    QTest::newRow("304") << status << 304 << false << false;
    // Failures other than Status have no HTTP status to carry, so 0 fills the column.
    QTest::newRow("exchange") << int(ServiceFailure::Kind::Exchange) << 0 << false << false;
    QTest::newRow("other") << int(ServiceFailure::Kind::Other) << 0 << false << false;
}

// Compares just whether the verdict is TokenRejected, because that is the one that costs the
// stored token. A row expecting false passes with whichever other verdict is returned; the status
// shown for a refusal is checked in refusalShownUntilLoaded.
void TestPanelController::loadVerdicts() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(bool, rejected);
    QFETCH(bool, ticketStep);
    const auto verdict =
        loadretry::verdictFor(ServiceFailure{ServiceFailure::Kind(kind), status},
                              ticketStep ? loadretry::Step::Tickets : loadretry::Step::Panel);
    QCOMPARE(verdict == loadretry::Verdict::TokenRejected, rejected);
}

// The wait doubles from 2 s and is capped at 30 s: the fourth attempt waits 16000 ms, the fifth
// would wait 32000 and gets 30000, and later ones stay there.
void TestPanelController::retryDelays() {
    const QList<qint64> expected{2000, 4000, 8000, 16000, 30000, 30000, 30000};
    // Attempts count from one, so index 0 of the list is the delay after the first failure.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(loadretry::delayMs(i + 1), expected.at(i));
    using loadretry::Step;
    // A JSON null in place of the panel record means the same as a 404: the token is not known.
    QCOMPARE(loadretry::verdictForBody(QJsonValue(QJsonValue::Null), Step::Panel),
             std::optional(loadretry::Verdict::TokenRejected));
    // The same null from the ticket list says nothing about the token, since the panel record has
    // accepted it by then.
    QCOMPARE(loadretry::verdictForBody(QJsonValue(QJsonValue::Null), Step::Tickets),
             std::optional(loadretry::Verdict::Transient));
    // A text value stands for a page that is not the service's JSON. It is worth another try and
    // must not cost the token.
    QCOMPARE(loadretry::verdictForBody(QStringLiteral("<html>"), Step::Panel),
             std::optional(loadretry::Verdict::Transient));
    // The list is expected inside an object, so even an empty bare array is not a usable ticket
    // answer.
    QCOMPARE(loadretry::verdictForBody(QJsonArray{}, Step::Tickets),
             std::optional(loadretry::Verdict::Transient));
    // No verdict means the body is usable. An object without a ticket list is enough, which is why
    // loadOutcome expects "{}" to load.
    QVERIFY(!loadretry::verdictForBody(QJsonObject{}, Step::Tickets).has_value());
}

// The requests column serves for both the total and the panel path, so a row with 1 also proves
// that nothing else was sent at start-up.
void TestPanelController::startUp_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<int>("screen");
    QTest::addColumn<int>("requests");
    QTest::newRow("no token") << std::optional<QString>() << int(PanelController::TokenEntryScreen)
                              << 0;
    // A stored but empty value is treated like no token: the entry screen appears and no request
    // goes out with an empty token in its path.
    QTest::newRow("empty value") << std::optional<QString>(QString())
                                 << int(PanelController::TokenEntryScreen) << 0;
    QTest::newRow("token") << std::optional<QString>(QStringLiteral("tok"))
                           << int(PanelController::LoadingScreen) << 1;
}

// Nothing is answered here, so the checks see the state straight after building: a session with a
// token waits on the loading screen with its connection status still Connecting.
void TestPanelController::startUp() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(int, screen);
    QFETCH(int, requests);
    SessionRig rig(stored);
    rig.build();
    QCOMPARE(int(rig.controller().screen()), screen);
    QCOMPARE(rig.http.count(), requests);
    QCOMPARE(rig.requests(QStringLiteral("/panel/tok")), requests);
    QCOMPARE(rig.session->statusStore().status(), ConnectionStatus::Connecting);
    // The first-input listeners are armed at start-up either way; no unit, no activity.
    QCOMPARE(rig.log, (QStringList{"live:controllerStarted", "extra:controllerStarted"}));
    // Start-up only reads the storage. The empty value, too, is left as it was found and not
    // cleared.
    QCOMPARE(rig.stored(), stored);
}

// Each row scripts the panel answer, and the ticket answer if the load gets that far, then gives
// the state expected afterwards. Three outcomes occur: loaded, token forgotten with the entry
// screen, or token kept with a retry waiting on the loading screen.
void TestPanelController::loadOutcome_data() {
    QTest::addColumn<Answer>("panel");
    QTest::addColumn<bool>("ticketsAsked");
    QTest::addColumn<Answer>("tickets");
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("tokenKept");
    QTest::addColumn<bool>("retrying");
    QTest::addColumn<QStringList>("activity");

    const Answer okPanel{200, panelBody(7)};
    const Answer okTickets{200, ticketsBody(2)};
    // Fills the tickets column in rows where ticketsAsked is false. It is not sent there, so its
    // default status of 200 has no effect.
    const Answer none{};
    // Plain ints, because the screen column is an int and the enum values would not stream into it
    // as such.
    const int entry = PanelController::TokenEntryScreen;
    const int loading = PanelController::LoadingScreen;
    const int panel = PanelController::PanelScreen;
    const QStringList started{"live:start:7", "extra:start:7"};

    QTest::newRow("loaded") << okPanel << true << okTickets << panel << true << false << started;
    QTest::newRow("404 panel") << Answer{404, {}} << false << none << entry << false << false
                               << QStringList();
    QTest::newRow("401 panel") << Answer{401, {}} << false << none << loading << true << true
                               << QStringList();
    // The status is a success here, so it is the body alone that makes the controller forget the
    // token.
    QTest::newRow("null panel body")
        << Answer{200, "null"} << false << none << entry << false << false << QStringList();
    // The panel record accepted the token just before: the service is in passing trouble.
    QTest::newRow("404 tickets") << okPanel << true << Answer{404, {}} << loading << true << true
                                 << QStringList();
    QTest::newRow("null tickets body")
        << okPanel << true << Answer{200, "null"} << loading << true << true << QStringList();
    QTest::newRow("503 panel") << Answer{503, {}} << false << none << loading << true << true
                               << QStringList();
    QTest::newRow("429 panel") << Answer{429, {}} << false << none << loading << true << true
                               << QStringList();
    QTest::newRow("408 panel") << Answer{408, {}} << false << none << loading << true << true
                               << QStringList();
    QTest::newRow("no answer panel")
        << Answer{0, {}} << false << none << loading << true << true << QStringList();
    // A 200 whose body is a web page, as a network's sign-in portal may send, is retried like an
    // outage.
    QTest::newRow("html panel body") << Answer{200, "<html>portal</html>"} << false << none
                                     << loading << true << true << QStringList();
    QTest::newRow("500 tickets") << okPanel << true << Answer{500, {}} << loading << true << true
                                 << QStringList();
    // A ticket answer that is an object without the list counts as an empty list, and the unit's
    // activities start as usual.
    QTest::newRow("tickets body without list")
        << okPanel << true << Answer{200, "{}"} << panel << true << false << started;
    // The panel appears without a unit, but activities need a unit id, so none starts and no stats
    // request is sent.
    QTest::newRow("panel without unit")
        << Answer{200, json(QJsonObject{{"workspace", QJsonObject{{"name", "W"}}}})} << true
        << okTickets << panel << true << false << QStringList();
    // An id of 0 is read as no id, so the outcome is the same as for a panel without a unit: the
    // screen is shown and nothing starts.
    QTest::newRow("unit id zero") << Answer{200, panelBody(0)} << true << okTickets << panel << true
                                  << false << QStringList();
}

// Feeds the scripted answers through one load and compares the whole visible result, so a change
// that mends one part of the state and forgets another shows up in the same row.
void TestPanelController::loadOutcome() {
    QFETCH(Answer, panel);
    QFETCH(bool, ticketsAsked);
    QFETCH(Answer, tickets);
    QFETCH(int, screen);
    QFETCH(bool, tokenKept);
    QFETCH(bool, retrying);
    QFETCH(QStringList, activity);

    SessionRig rig;
    rig.build();
    // Drops the two controllerStarted entries written while building, so that the log can be
    // compared with the activity column as a whole.
    rig.log.clear();
    // Connected after the build, so it counts just the changes caused by the answers.
    QSignalSpy screens(&rig.controller(), &PanelController::screenChanged);
    answer(rig, QStringLiteral("/panel/tok"), panel);
    // Checked before any flush: the ticket request goes out while the panel answer is being
    // handled, and a failed panel answer sends none.
    QCOMPARE(rig.requests(QStringLiteral("/tickets")), ticketsAsked ? 1 : 0);
    if (ticketsAsked)
        answer(rig, QStringLiteral("/tickets"), tickets);
    rig.scheduler.flush();

    QCOMPARE(int(rig.controller().screen()), screen);
    // The screen changes straight from loading to its final value. A load that will be retried
    // stays on the loading screen and signals nothing.
    QCOMPARE(screens.count(), screen == PanelController::LoadingScreen ? 0 : 1);
    QCOMPARE(rig.stored(), tokenKept ? std::optional<QString>("tok") : std::nullopt);
    QCOMPARE(rig.controller().hasToken(), tokenKept);
    // Retrying and keeping the token are separate columns because a finished load keeps the token
    // without a retry.
    QCOMPARE(rig.controller().retryPending(), retrying);
    QCOMPARE(rig.log, activity);
    // The poll starts with the activities and asks at once.
    QCOMPARE(rig.requests(QStringLiteral("/stats")), activity.isEmpty() ? 0 : 1);
    if (screen == PanelController::PanelScreen) {
        QCOMPARE(rig.session->unitStore().workspaceName().isEmpty(), false);
        // Loading fills the list but makes no ticket the current one, even in rows with two
        // tickets.
        QCOMPARE(rig.controller().calls()->current(), QVariant::fromValue(nullptr));
    } else {
        // Rows whose panel answer carried a unit end here too when the ticket answer failed: the
        // unit is not published until both answers are in.
        QVERIFY(!rig.session->unitStore().unit().has_value());
    }
}

// Sends each sample answer at both steps of the load, giving two rows per sample. atLoad is the
// result expected at the panel step.
void TestPanelController::startUpLoadKeepsTokenUnlessUnknown_data() {
    QTest::addColumn<bool>("ticketStep");
    QTest::addColumn<Answer>("reply");
    QTest::addColumn<int>("load");
    for (const WireAnswer &a : answersOnTheWay()) {
        QTest::addRow("panel, %s", a.name) << false << Answer{a.status, a.body} << int(a.atLoad);
        // Only the panel record speaks for the token.
        const WireAnswer::Load atTickets =
            a.atLoad == WireAnswer::Forgets ? WireAnswer::KeepsAndRetries : a.atLoad;
        // A sample that makes the panel step forget the token, such as a 404, is expected here to
        // keep it and retry; the other expectations carry over unchanged.
        QTest::addRow("tickets, %s", a.name) << true << Answer{a.status, a.body} << int(atTickets);
    }
}

// Checks what follows the outcome as well as the outcome itself: a forgotten token is never asked
// for again, a kept one is retried on time and can still load.
void TestPanelController::startUpLoadKeepsTokenUnlessUnknown() {
    QFETCH(bool, ticketStep);
    QFETCH(Answer, reply);
    QFETCH(int, load);
    SessionRig rig;
    rig.build();
    const QString panelPath = QStringLiteral("/panel/tok");
    // The ticket request does not exist until the panel request has had a good answer, so rows for
    // that step supply one first.
    if (ticketStep) {
        answer(rig, panelPath, Answer{200, panelBody(7)});
        rig.scheduler.flush();
    }
    answer(rig, ticketStep ? QStringLiteral("/tickets") : panelPath, reply);
    rig.scheduler.flush();

    switch (WireAnswer::Load(load)) {
    case WireAnswer::Forgets:
        QCOMPARE(rig.controller().screen(), PanelController::TokenEntryScreen);
        QCOMPARE(rig.stored(), std::nullopt);
        QVERIFY(!rig.controller().retryPending());
        // 60 s is twice the longest retry delay, so a retry left armed by mistake would have fired
        // by now.
        rig.scheduler.advance(60000);
        QCOMPARE(rig.requests(panelPath), 1);
        break;
    case WireAnswer::KeepsAndRetries:
        QCOMPARE(rig.controller().screen(), PanelController::LoadingScreen);
        QCOMPARE(rig.stored(), std::optional<QString>("tok"));
        QVERIFY(rig.controller().retryPending());
        // Holds at the ticket step too, where the record for unit 7 had already arrived.
        QVERIFY(!rig.session->unitStore().unit().has_value());
        // Both sides of the 2000 ms delay are tested: nothing at 1999 ms, the second panel request
        // one millisecond later.
        rig.scheduler.advance(1999);
        QCOMPARE(rig.requests(panelPath), 1);
        rig.scheduler.advance(1);
        QCOMPARE(rig.requests(panelPath), 2);
        // A retry starts the load over from the panel request, whichever step failed, so both
        // answers are given again.
        rig.loadOk(QStringLiteral("tok"), 7, 1);
        QCOMPARE(rig.controller().screen(), PanelController::PanelScreen);
        break;
    case WireAnswer::Usable:
        // A usable panel answer is half a load and the ticket list is still to be answered; at the
        // ticket step the load is already complete.
        if (!ticketStep) {
            QCOMPARE(rig.requests(QStringLiteral("/tickets")), 1);
            answer(rig, QStringLiteral("/tickets"), Answer{200, ticketsBody(1)});
            rig.scheduler.flush();
        }
        QCOMPARE(rig.controller().screen(), PanelController::PanelScreen);
        QCOMPARE(rig.stored(), std::optional<QString>("tok"));
        QVERIFY(!rig.controller().retryPending());
        break;
    }
}

// A lost connection, an unavailable service and a rate limit follow the same delays, so one loop
// serves for them.
void TestPanelController::retriesUntilLoaded_data() {
    QTest::addColumn<Answer>("failure");
    QTest::newRow("no answer") << Answer{0, {}};
    QTest::newRow("503") << Answer{503, {}};
    QTest::newRow("429") << Answer{429, {}};
}

// Fails six loads in a row and then lets the seventh succeed, checking the exact moment of each
// retry.
void TestPanelController::retriesUntilLoaded() {
    QFETCH(Answer, failure);
    SessionRig rig;
    rig.build();
    const QString panelPath = QStringLiteral("/panel/tok");
    const QList<qint64> delays{2000, 4000, 8000, 16000, 30000, 30000};
    for (int i = 0; i < delays.size(); ++i) {
        answer(rig, panelPath, failure);
        rig.scheduler.flush();
        QCOMPARE(rig.controller().screen(), PanelController::LoadingScreen);
        QCOMPARE(rig.stored(), std::optional<QString>("tok"));
        rig.scheduler.advance(delays.at(i) - 1);
        // Round i starts with i + 1 panel requests sent. In round 0 that is the start-up request
        // alone until 1999 ms, and 2 requests at 2000 ms.
        QCOMPARE(rig.requests(panelPath), i + 1);
        rig.scheduler.advance(1);
        QCOMPARE(rig.requests(panelPath), i + 2);
    }
    // Answers the seventh request, the one sent at the end of the last round. Earlier failures
    // leave no mark on the loaded panel.
    rig.loadOk(QStringLiteral("tok"), 7, 3);
    QCOMPARE(rig.controller().screen(), PanelController::PanelScreen);
    QCOMPARE(rig.controller().calls()->list().size(), 3);
    QVERIFY(!rig.controller().retryPending());
    // Nothing is retried after the success: the next request is the poll's tick.
    const int sent = rig.http.count();
    // Stops one millisecond short of the poll's period, because the tick itself would add a
    // request and hide what is being tested.
    rig.scheduler.advance(StatsPoll::periodMs - 1);
    QCOMPARE(rig.http.count(), sent);
}

// A retry can end in rejection as well as success: the first answer keeps the token, the second
// gives it up.
void TestPanelController::retryEndsWhenTokenRejected() {
    SessionRig rig;
    rig.build();
    answer(rig, QStringLiteral("/panel/tok"), Answer{503, {}});
    // Runs the posted work and the 2 s wait together, so no flush is needed before it.
    rig.scheduler.advance(2000);
    answer(rig, QStringLiteral("/panel/tok"), Answer{404, {}});
    rig.scheduler.flush();
    QCOMPARE(rig.controller().screen(), PanelController::TokenEntryScreen);
    QCOMPARE(rig.stored(), std::nullopt);
    QVERIFY(!rig.controller().retryPending());
    // With no retry waiting and no unit ever loaded, neither a load timer nor a poll timer may
    // remain.
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

// A good panel record does not reset the retry count: it arrives in both rounds, yet the wait
// grows from 2 s to 4 s, since it is the whole load that has to succeed.
void TestPanelController::ticketListGoneDuringDeployKeepsToken() {
    SessionRig rig;
    rig.build();
    const QString panelPath = QStringLiteral("/panel/tok");
    // Two loads meet the deploy: the record is there, the list is not; then all is back.
    const QList<Answer> listAnswers{Answer{404, {}}, Answer{200, "null"}};
    // The delays after the first and second failed load, paired by index with the ticket answers
    // above.
    const QList<qint64> delays{2000, 4000};
    for (int i = 0; i < listAnswers.size(); ++i) {
        answer(rig, panelPath, Answer{200, panelBody(7)});
        rig.scheduler.flush();
        answer(rig, QStringLiteral("/tickets"), listAnswers.at(i));
        rig.scheduler.flush();
        QCOMPARE(rig.controller().screen(), PanelController::LoadingScreen);
        QCOMPARE(rig.stored(), std::optional<QString>("tok"));
        // The countdown for the screen is in whole seconds, read here before time moves: 2 in the
        // first round, 4 in the second.
        QCOMPARE(rig.controller().retryInSeconds(), int(delays.at(i) / 1000));
        rig.scheduler.advance(delays.at(i) - 1);
        QCOMPARE(rig.requests(panelPath), i + 1);
        rig.scheduler.advance(1);
        QCOMPARE(rig.requests(panelPath), i + 2);
    }
    rig.loadOk(QStringLiteral("tok"), 7, 2);
    QCOMPARE(rig.controller().screen(), PanelController::PanelScreen);
    QCOMPARE(rig.stored(), std::optional<QString>("tok"));
    QVERIFY(!rig.controller().retryPending());
}

// The shown column is the status put before the user, with 0 for none. Statuses 401, 403 and 410
// to the panel request are shown; a server error, a rate limit, a lost connection or a wrong body
// is not, and neither is a 403 to the ticket list.
void TestPanelController::refusalShownUntilLoaded_data() {
    QTest::addColumn<bool>("ticketStep");
    QTest::addColumn<Answer>("reply");
    QTest::addColumn<int>("shown");
    QTest::newRow("panel 401") << false << Answer{401, {}} << 401;
    // The status decides, not the body: a refusal with a web page in it is still a refusal.
    QTest::newRow("panel 403") << false << Answer{403, "<html>proxy</html>"} << 403;
    QTest::newRow("panel 410") << false << Answer{410, {}} << 410;
    QTest::newRow("panel 500") << false << Answer{500, {}} << 0;
    QTest::newRow("panel 429") << false << Answer{429, {}} << 0;
    QTest::newRow("panel no answer") << false << Answer{0, {}} << 0;
    QTest::newRow("panel html page") << false << Answer{200, "<html></html>"} << 0;
    QTest::newRow("tickets 403") << true << Answer{403, {}} << 0;
}

// A refusal is shown with its status while the load goes on being retried; the next failure
// of another kind, a success and a new token each take it away.
void TestPanelController::refusalShownUntilLoaded() {
    QFETCH(bool, ticketStep);
    QFETCH(Answer, reply);
    QFETCH(int, shown);
    SessionRig rig;
    rig.build();
    // A shorter name for the same controller; it lives in the rig's session and stays valid to the
    // end of the test.
    PanelController &c = rig.controller();
    QSignalSpy changes(&c, &PanelController::refusedStatusChanged);
    const QString panelPath = QStringLiteral("/panel/tok");
    QCOMPARE(c.refusedStatus(), 0);
    if (ticketStep) {
        answer(rig, panelPath, Answer{200, panelBody(7)});
        rig.scheduler.flush();
    }
    answer(rig, ticketStep ? QStringLiteral("/tickets") : panelPath, reply);
    rig.scheduler.flush();
    QCOMPARE(c.refusedStatus(), shown);
    // Rows expecting 0 see no signal at all, since the value was 0 before the failure as well.
    QCOMPARE(changes.count(), shown ? 1 : 0);
    QCOMPARE(c.screen(), PanelController::LoadingScreen);
    QCOMPARE(rig.stored(), std::optional<QString>("tok"));
    // A refusal waits as long as another first failure does, so this holds in each row.
    QCOMPARE(c.retryInSeconds(), 2);

    // The retry is refused: the newest status is shown.
    rig.scheduler.advance(2000);
    // Goes to the panel path in the ticket row too, since the retry begins the load afresh.
    answer(rig, panelPath, Answer{401, {}});
    rig.scheduler.flush();
    QCOMPARE(c.refusedStatus(), 401);
    // A network failure says nothing of a refusal.
    rig.scheduler.advance(4000);
    answer(rig, panelPath, Answer{0, {}});
    rig.scheduler.flush();
    QCOMPARE(c.refusedStatus(), 0);
    // The delays go on doubling across failures of different kinds: 2 s, 4 s after the 401, 8 s
    // after the lost connection and 16 s after the 403.
    rig.scheduler.advance(8000);
    answer(rig, panelPath, Answer{403, {}});
    rig.scheduler.flush();
    QCOMPARE(c.refusedStatus(), 403);
    rig.scheduler.advance(16000);
    rig.loadOk(QStringLiteral("tok"), 7, 1);
    QCOMPARE(c.screen(), PanelController::PanelScreen);
    QCOMPARE(c.refusedStatus(), 0);
}

// The dialog opened from a refused loading screen pairs again; should the service then say it
// does not know the token, the token screen takes over and no dialog is left open behind it.
void TestPanelController::dialogDuringRefusalClosesWhenTokenForgotten() {
    // Needs a refusal first, so that the dialog opens over a loading screen whose retry is still
    // waiting.
    SessionRig rig;
    rig.build();
    PanelController &c = rig.controller();
    const QString panelPath = QStringLiteral("/panel/tok");
    answer(rig, panelPath, Answer{403, {}});
    rig.scheduler.flush();
    // Opening the dialog does not stop the retry: the panel request answered below is the one sent
    // when the 2 s run out.
    c.openSettings();
    rig.scheduler.flush();
    QVERIFY(c.dialogOpen());
    rig.scheduler.advance(2000);
    answer(rig, panelPath, Answer{404, {}});
    rig.scheduler.flush();
    QCOMPARE(c.screen(), PanelController::TokenEntryScreen);
    QCOMPARE(c.refusedStatus(), 0);
    QVERIFY(!c.dialogOpen());
}

// Two seconds were due after the failure and one has passed, so the old retry is still armed when
// the new token comes in.
void TestPanelController::changeTokenCancelsRetry() {
    SessionRig rig;
    rig.build();
    answer(rig, QStringLiteral("/panel/tok"), Answer{0, {}});
    // True without a flush: the wait is armed while the failure is being handled.
    QVERIFY(rig.controller().retryPending());
    rig.scheduler.advance(1000);
    // changeToken does not write the storage. The test puts the new value there first, as a
    // successful validation does, so that storage and controller agree.
    rig.storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("new"));
    rig.controller().changeToken(QStringLiteral("new"));
    QCOMPARE(rig.requests(QStringLiteral("/panel/new")), 1);
    // Goes 28 s past the moment the old retry was due, while the new load is left unanswered.
    rig.scheduler.advance(29000);
    // Only the new load's request went out; the old retry never fired.
    QCOMPARE(rig.requests(QStringLiteral("/panel/tok")), 1);
    QCOMPARE(rig.requests(QStringLiteral("/panel/new")), 1);
}

// Each stale answer would do visible harm if it were taken: the success would ask for the ticket
// list, the 404 would forget the new token, and the 503 would arm a retry.
void TestPanelController::supersededLoadIsDropped_data() {
    QTest::addColumn<Answer>("stale");
    QTest::newRow("stale success") << Answer{200, panelBody(1)};
    QTest::newRow("stale 404") << Answer{404, {}};
    QTest::newRow("stale 503") << Answer{503, {}};
}

// A load belongs to the token it was started with. Once changeToken starts another, answers to the
// earlier one must change nothing.
void TestPanelController::supersededLoadIsDropped() {
    QFETCH(Answer, stale);
    SessionRig rig;
    rig.build();
    // The start-up load is still in flight when a validated token arrives.
    rig.storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("new"));
    rig.controller().changeToken(QStringLiteral("new"));
    // The old request is still pending and can be answered, so it is ignoring the late answer that
    // protects the new load, not aborting the request.
    answer(rig, QStringLiteral("/panel/tok"), stale);
    rig.scheduler.flush();
    // None of the three effects may show: no ticket request, no change of screen or stored token,
    // no retry.
    QCOMPARE(rig.requests(QStringLiteral("/tickets")), 0);
    QCOMPARE(rig.controller().screen(), PanelController::LoadingScreen);
    QCOMPARE(rig.stored(), std::optional<QString>("new"));
    QVERIFY(!rig.controller().retryPending());

    rig.loadOk(QStringLiteral("new"), 2);
    QCOMPARE(rig.controller().screen(), PanelController::PanelScreen);
    // Skips the two controllerStarted entries from the build. Unit 2 comes from the new token's
    // answer; the stale success named unit 1.
    QCOMPARE(rig.log.mid(2), (QStringList{"live:start:2", "extra:start:2"}));
}

// The list keeps the service's order and is cut after five, so eight tickets give A1 to A5.
void TestPanelController::ticketListKeptInOrder_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("eight: the first five")
        << ticketsBody(8) << QStringList{"A1", "A2", "A3", "A4", "A5"};
    QTest::newRow("empty") << ticketsBody(0) << QStringList();
    // Entries that are not objects, here a number, a text and a null, are left out without failing
    // the load, and the ones around them keep their order.
    QTest::newRow("odd entries dropped")
        << json(QJsonObject{{"tickets", QJsonArray{ticket(1), 5, "x", QJsonValue(), ticket(2)}}})
        << QStringList{"A1", "A2"};
    // A text where the array should be reads as an empty list, not as a list with one entry.
    QTest::newRow("not an array") << json(QJsonObject{{"tickets", "A1"}}) << QStringList();
}

// Reads the list through its model, comparing the labels and the row count so that the two cannot
// drift apart.
void TestPanelController::ticketListKeptInOrder() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, labels);
    SessionRig rig;
    rig.build();
    rig.replyPanel(QStringLiteral("tok"), 200, panelBody(7));
    QVERIFY(rig.http.replyTo(QStringLiteral("/tickets"), 200, body));
    rig.scheduler.flush();
    QStringList got;
    for (const Ticket &t : rig.controller().calls()->list())
        got.append(t.labelText());
    QCOMPARE(got, labels);
    QCOMPARE(rig.controller().calls()->rowCount(), labels.size());
    QCOMPARE(rig.controller().calls()->current(), QVariant::fromValue(nullptr));
}

// A change of token clears some state at once and keeps the rest: the ticket list goes, while the
// unit and its running activities stay until another load succeeds, even when the new token is
// rejected.
void TestPanelController::failedLoadAfterTokenChangeKeepsUnit() {
    SessionRig rig;
    rig.build();
    rig.loadOk(QStringLiteral("tok"), 7, 2);
    rig.storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("bad"));
    rig.controller().changeToken(QStringLiteral("bad"));
    // Emptied by changeToken itself, before the new load has any answer.
    QCOMPARE(rig.controller().calls()->list().size(), 0);
    QCOMPARE(rig.controller().screen(), PanelController::LoadingScreen);
    rig.replyPanel(QStringLiteral("bad"), 404, {});
    rig.scheduler.flush();

    QCOMPARE(rig.controller().screen(), PanelController::TokenEntryScreen);
    // The rejected token is removed, and the earlier one does not come back; the device now has no
    // token.
    QCOMPARE(rig.stored(), std::nullopt);
    QCOMPARE(rig.session->unitStore().unitName(), QStringLiteral("Centro"));
    // The last unit's activities go on: nothing was stopped and the poll keeps ticking; with no
    // token its ticks send nothing, not even the forgotten token.
    QCOMPARE(rig.log.mid(2), (QStringList{"live:start:7", "extra:start:7"}));
    QVERIFY(rig.session->statsPoll().isRunning());
    const int sent = rig.http.count();
    rig.scheduler.advance(StatsPoll::periodMs);
    QCOMPARE(rig.http.count(), sent);
    // A token validated on the entry screen is what the ticks carry from then on.
    rig.storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("typed"));
    // The new load is left unanswered on purpose: the next tick already carries the new token,
    // because the poll takes the token at each tick and not when it starts.
    rig.controller().changeToken(QStringLiteral("typed"));
    rig.scheduler.advance(StatsPoll::periodMs);
    QCOMPARE(rig.requests(QStringLiteral("/typed/stats")), 1);
}

// The first request goes out with the load and later ones follow a full period apart, whether or
// not an answer came in between.
void TestPanelController::pollRhythm() {
    SessionRig rig;
    rig.build();
    rig.loadOk(QStringLiteral("tok"), 7);
    QCOMPARE(rig.requests(QStringLiteral("/stats")), 1);
    rig.http.replyTo(QStringLiteral("/stats"), 200, statsBody(4, 12));
    QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant(4.0));
    // Tick n starts with n requests sent and ends with n + 1. Using the tick as the waiting count
    // shows that each answer replaces the one before.
    for (int tick = 1; tick <= 3; ++tick) {
        rig.scheduler.advance(StatsPoll::periodMs - 1);
        QCOMPARE(rig.requests(QStringLiteral("/stats")), tick);
        rig.scheduler.advance(1);
        QCOMPARE(rig.requests(QStringLiteral("/stats")), tick + 1);
        rig.http.replyTo(QStringLiteral("/stats"), 200, statsBody(tick, 1));
        QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant(double(tick)));
    }
}

// Polls are not numbered or compared by age: the answer that arrives last is the one kept.
void TestPanelController::pollOverlapLaterAnswerWins() {
    SessionRig rig;
    rig.build();
    rig.loadOk(QStringLiteral("tok"), 7);
    rig.scheduler.advance(StatsPoll::periodMs); // a second poll while the first is unanswered
    // Takes the pending requests in the order they were sent. No filter by path is needed, since
    // the size check below confirms that the two polls are all there is.
    const QList<FakeHttpTransport::Request *> polls = [&] {
        QList<FakeHttpTransport::Request *> out;
        for (auto *r : rig.http.pending())
            out.append(r);
        return out;
    }();
    QCOMPARE(polls.size(), 2);
    // The ids are taken out before the first reply, so the request pointers are not read again
    // after the transport has changed.
    const auto first = polls.at(0)->id;
    const auto second = polls.at(1)->id;
    rig.http.reply(second, 200, statsBody(2, 2));
    QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant(2.0));
    // The one sent first answers last and so stands.
    rig.http.reply(first, 200, statsBody(1, 1));
    QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant(1.0));
}

// Covers two ways a poll is stopped, by another unit replacing the old one and by the controller
// stopping. In both, an answer to a request sent before the stop must not reach the stats.
void TestPanelController::pollResultsAfterStopDropped() {
    SessionRig rig;
    rig.build();
    rig.loadOk(QStringLiteral("tok"), 7);
    QCOMPARE(rig.pending(QStringLiteral("/stats")), 1);
    // Another unit comes in while the old unit's poll is unanswered.
    rig.storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("other"));
    rig.controller().changeToken(QStringLiteral("other"));
    rig.loadOk(QStringLiteral("other"), 8);
    // The old unit's request is still open beside the new unit's: stopping the poll does not abort
    // what it has sent.
    QCOMPARE(rig.pending(QStringLiteral("/stats")), 2);
    rig.http.replyTo(QStringLiteral("/tok/stats"), 200, statsBody(99, 99));
    // Equal to a default Stats, so the 99 was dropped and the old unit's figures are gone as well.
    QVERIFY(rig.controller().stats() == Stats());
    rig.http.replyTo(QStringLiteral("/other/stats"), 200, statsBody(5, 6));
    QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant(5.0));

    // After the controller stops, a late answer is dropped and no tick follows.
    rig.scheduler.advance(StatsPoll::periodMs);
    // The tick just before has sent a request that is now unanswered, which makes the 7 below a
    // late answer and not one without a request.
    rig.controller().stop();
    rig.http.replyTo(QStringLiteral("/stats"), 200, statsBody(7, 7));
    QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant(5.0));
    const int sent = rig.http.count();
    rig.scheduler.advance(StatsPoll::periodMs * 3);
    QCOMPARE(rig.http.count(), sent);
}

// A failed poll keeps the last good figures and the panel screen, unlike a failed load, which is
// retried on its own schedule.
void TestPanelController::pollFailuresIgnored() {
    SessionRig rig;
    rig.build();
    rig.loadOk(QStringLiteral("tok"), 7);
    rig.http.replyTo(QStringLiteral("/stats"), 200, statsBody(3, 4));
    // Created after the first good answer, so a single emission would have to come from one of the
    // two failures.
    QSignalSpy spy(&rig.controller(), &PanelController::statsChanged);
    rig.scheduler.advance(StatsPoll::periodMs);
    rig.http.replyTo(QStringLiteral("/stats"), 500, {});
    rig.scheduler.advance(StatsPoll::periodMs);
    for (auto *r : rig.http.pending())
        rig.http.fail(r->id);
    rig.scheduler.flush();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant(3.0));
    // Not retried before the next tick.
    QCOMPARE(rig.requests(QStringLiteral("/stats")), 3);
    QCOMPARE(rig.controller().screen(), PanelController::PanelScreen);
}

// The same unit under a new token counts as a continuation: activities are not restarted, and just
// the figures fetched with the old token are dropped.
void TestPanelController::tokenChangeSameUnit() {
    SessionRig rig;
    rig.build();
    rig.loadOk(QStringLiteral("tok"), 7);
    rig.http.replyTo(QStringLiteral("/stats"), 200, statsBody(3, 4));
    // Moves into the middle of a period, so that a restarted timer could be told from one that
    // kept running.
    rig.scheduler.advance(5000);

    rig.storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("same"));
    rig.controller().changeToken(QStringLiteral("same"));
    QVERIFY(rig.controller().stats() == Stats());
    // An invalid QVariant, so the screen shows the value as absent and not as zero.
    QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant());
    rig.loadOk(QStringLiteral("same"), 7);
    QCOMPARE(rig.controller().screen(), PanelController::PanelScreen);
    // Nothing restarted: no new poll at once, the old rhythm goes on.
    QCOMPARE(rig.log.mid(2), (QStringList{"live:start:7", "extra:start:7"}));
    QCOMPARE(rig.requests(QStringLiteral("/stats")), 1);
    // The next tick is due a full period after the first poll, and 5000 ms of that are used up. A
    // restarted poll would have asked at once instead.
    rig.scheduler.advance(StatsPoll::periodMs - 5000 - 1);
    QCOMPARE(rig.requests(QStringLiteral("/stats")), 1);
    QVERIFY(rig.controller().stats() == Stats());
    rig.scheduler.advance(1);
    QCOMPARE(rig.requests(QStringLiteral("/same/stats")), 1);
    rig.http.replyTo(QStringLiteral("/same/stats"), 200, statsBody(8, 9));
    QCOMPARE(rig.controller().stats().avgWaitMinutesValue(), QVariant(9.0));
}

// A different unit id restarts the activities, but not before the new unit is known, so the old
// ones run on through the load.
void TestPanelController::tokenChangeOtherUnit() {
    SessionRig rig;
    rig.build();
    rig.loadOk(QStringLiteral("tok"), 7);
    rig.log.clear();
    rig.storage.values.insert(DeviceTokenStore::kKey, QStringLiteral("other"));
    rig.controller().changeToken(QStringLiteral("other"));
    QCOMPARE(rig.log, QStringList()); // nothing changes until the load succeeds
    // Taken before the new load, so that the last check proves exactly one new poll in total and
    // none more for the old token.
    const int polls = rig.requests(QStringLiteral("/stats"));
    // A text id, which has to reach the activities unchanged, as the log entries show.
    rig.loadOk(QStringLiteral("other"), QStringLiteral("u-9"));
    // Every stop before any start, each in the order added.
    QCOMPARE(rig.log,
             (QStringList{"live:stop", "extra:stop", "live:start:u-9", "extra:start:u-9"}));
    // The poll, added last, restarted too and asked at once.
    QCOMPARE(rig.requests(QStringLiteral("/other/stats")), 1);
    QCOMPARE(rig.requests(QStringLiteral("/stats")), polls + 1);
}

// Ids are identifiers, not quantities, so the digits must survive parsing. A double holds integers
// exactly up to 2^53 and would turn 9007199254740993 into 9007199254740992, which could be another
// unit.
void TestPanelController::unitIdDigits_data() {
    QTest::addColumn<QByteArray>("idJson"); // as the service writes it
    QTest::addColumn<std::optional<QString>>("text");
    using T = std::optional<QString>;
    QTest::newRow("small") << QByteArray("42") << T("42");
    QTest::newRow("negative") << QByteArray("-7") << T("-7");
    QTest::newRow("2^53 - 1") << QByteArray("9007199254740991") << T("9007199254740991");
    QTest::newRow("2^53") << QByteArray("9007199254740992") << T("9007199254740992");
    QTest::newRow("2^53 + 1, not a double")
        << QByteArray("9007199254740993") << T("9007199254740993");
    QTest::newRow("10^16") << QByteArray("10000000000000000") << T("10000000000000000");
    // Exponent form is written out in full, so 1e16 and 10000000000000000 name the same unit.
    QTest::newRow("10^16 in exponent form") << QByteArray("1e16") << T("10000000000000000");
    QTest::newRow("2^63 - 1") << QByteArray("9223372036854775807") << T("9223372036854775807");
    // Too large for a 64-bit integer, yet still written out in digits and not in exponent form.
    QTest::newRow("beyond 64 bits") << QByteArray("1e20") << T("100000000000000000000");
    QTest::newRow("integral with a fraction part") << QByteArray("42.0") << T("42");
    QTest::newRow("fraction") << QByteArray("1.5") << T("1.5");
    // Quoted ids are not read as numbers: 0042 keeps its zeros and so differs from 42.
    QTest::newRow("text kept as sent") << QByteArray("\"0042\"") << T("0042");
    // The reason a panel with unit id 0 starts no activity in loadOutcome.
    QTest::newRow("zero is no id") << QByteArray("0") << T();
}

// The id is wrapped in an object because the raw number has to pass through Qt's JSON parser,
// where precision would be lost, and not through a QJsonValue built from a C++ number.
void TestPanelController::unitIdDigits() {
    QFETCH(QByteArray, idJson);
    QFETCH(std::optional<QString>, text);
    // Parsed as the service client parses a body.
    const QJsonDocument doc = QJsonDocument::fromJson("{\"id\":" + idJson + "}");
    QVERIFY(doc.isObject());
    QCOMPARE(records::unitIdText(doc.object().value(QStringLiteral("id"))), text);
}

// The held column says whether a record counts as present. An object does, even without a usable
// name, which then reads as empty; null, text and an array do not.
void TestPanelController::unitStoreReadsDefensively_data() {
    QTest::addColumn<QJsonValue>("unit");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("name");
    QTest::newRow("record") << QJsonValue(QJsonObject{{"id", 1}, {"name", "Centro"}}) << true
                            << QStringLiteral("Centro");
    QTest::newRow("name not text") << QJsonValue(QJsonObject{{"name", 5}}) << true << QString();
    QTest::newRow("no name") << QJsonValue(QJsonObject{}) << true << QString();
    QTest::newRow("null") << QJsonValue() << false << QString();
    QTest::newRow("text") << QJsonValue("Centro") << false << QString();
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << false << QString();
}

// The same value goes through both the unit and the workspace decoder, as the two must treat bad
// input alike.
void TestPanelController::unitStoreReadsDefensively() {
    QFETCH(QJsonValue, unit);
    QFETCH(bool, held);
    QFETCH(QString, name);
    UnitStore store;
    // Puts a unit in place first, so the rows that are not objects prove that the store is cleared
    // and does not keep the earlier name.
    store.setUnit(records::decodeUnit(QJsonObject{{"name", "Antes"}}));
    store.setWorkspace(records::decodeWorkspace(unit));
    store.setUnit(records::decodeUnit(unit));
    QCOMPARE(store.unit().has_value(), held);
    QCOMPARE(store.workspace().has_value(), held);
    QCOMPARE(store.unitName(), name);
    QCOMPARE(store.workspaceName(), name);
}

// Absent values are expected as an invalid QVariant. Zero is a real count and must stay apart from
// absent, as the first row checks.
void TestPanelController::statsValuesForQml_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariant>("waiting");
    QTest::addColumn<QVariant>("minutes");
    QTest::newRow("both") << statsBody(0, 7.5) << QVariant(0.0) << QVariant(7.5);
    QTest::newRow("missing") << QByteArray("{\"waiting_count\":3}") << QVariant(3.0) << QVariant();
    // A number sent as text is not converted: "5" is absent.
    QTest::newRow("null and text")
        << QByteArray("{\"waiting_count\":null,\"avg_wait_minutes\":\"5\"}") << QVariant()
        << QVariant();
    QTest::newRow("not an object") << QByteArray("[1,2]") << QVariant() << QVariant();
    // Implausible counts and estimates are shown as absent, each on its own.
    QTest::newRow("negative") << statsBody(-1, -0.5) << QVariant() << QVariant();
    // Minus zero is not below zero, so it is shown, and it compares equal to 0.0.
    QTest::newRow("negative zero") << statsBody(-0.0, 3) << QVariant(0.0) << QVariant(3.0);
    // The upper bound belongs to the range: 1000000 is shown, while 1000001 and 1000000.5 in the
    // next row are not.
    QTest::newRow("one million") << statsBody(1e6, 1e6) << QVariant(1e6) << QVariant(1e6);
    QTest::newRow("above one million") << statsBody(1000001, 1e6 + 0.5) << QVariant() << QVariant();
    // One bad value does not spoil the other: the count is absent and the 4 minutes are still
    // shown.
    QTest::newRow("huge") << QByteArray("{\"waiting_count\":1e300,\"avg_wait_minutes\":4}")
                          << QVariant() << QVariant(4.0);
    // The JSON reader refuses a number beyond a double: the body reads as text, with no members.
    QTest::newRow("beyond a double")
        << QByteArray("{\"waiting_count\":2,\"avg_wait_minutes\":1e999}") << QVariant()
        << QVariant();
}

// Sends the body through a real poll, so decoding, storing and the values handed to QML are
// checked together.
void TestPanelController::statsValuesForQml() {
    QFETCH(QByteArray, body);
    QFETCH(QVariant, waiting);
    QFETCH(QVariant, minutes);
    SessionRig rig;
    rig.build();
    // Written out by hand to include min_priority_weight, which the controller takes from the unit
    // record and not from the stats.
    rig.replyPanel(QStringLiteral("tok"), 200,
                   json(QJsonObject{{"unit", QJsonObject{{"id", 7}, {"min_priority_weight", 2}}}}));
    rig.http.replyTo(QStringLiteral("/tickets"), 200, ticketsBody(0));
    QCOMPARE(rig.controller().minPriorityWeight(), std::optional<double>(2.0));
    // The first poll is still unanswered, so there is no count yet; the values compared below can
    // come from this row's body alone.
    QCOMPARE(rig.controller().stats().waitingCountValue(), QVariant());
    rig.http.replyTo(QStringLiteral("/stats"), 200, body);
    QCOMPARE(rig.controller().stats().waitingCountValue(), waiting);
    QCOMPARE(rig.controller().stats().avgWaitMinutesValue(), minutes);
}

// Values no JSON body can carry, for the record read by any other way.
void TestPanelController::plausibleCounts_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<std::optional<double>>("shown");
    // JSON has no way to write infinity or NaN, so these rows build the QJsonValue directly in
    // memory.
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("infinite") << QJsonValue(inf) << std::optional<double>();
    QTest::newRow("minus infinite") << QJsonValue(-inf) << std::optional<double>();
    // NaN is neither below zero nor above the limit, so a check that merely rejects values outside
    // the range would let it through.
    QTest::newRow("not a number") << QJsonValue(std::numeric_limits<double>::quiet_NaN())
                                  << std::optional<double>();
    // The smallest positive double lies inside the range and must come back as it is, not rounded
    // to zero or dropped.
    QTest::newRow("smallest above zero")
        << QJsonValue(std::numeric_limits<double>::denorm_min())
        << std::optional<double>(std::numeric_limits<double>::denorm_min());
    QTest::newRow("text") << QJsonValue("3") << std::optional<double>();
}

// Calls the decoder directly, without a session, and expects an empty optional for a value that is
// not plausible.
void TestPanelController::plausibleCounts() {
    QFETCH(QJsonValue, value);
    QFETCH(std::optional<double>, shown);
    QCOMPARE(records::plausibleCount(QJsonObject{{"waiting_count", value}}, "waiting_count"),
             shown);
}

// Follows a new token from the dialog to the reload: the validation asks the service first, and
// its success stores the token, closes the dialog and starts a load.
void TestPanelController::dialogValidationChangesTokenAndCloses() {
    SessionRig rig;
    rig.build();
    rig.loadOk(QStringLiteral("tok"), 7);
    PanelController &c = rig.controller();
    c.openSettings();
    QVERIFY(c.dialogOpen());
    TokenValidation *v = c.createValidation(true);
    QVERIFY(v);
    // The spaces around the value are trimmed before use: the request below goes to the path of
    // "fresh", and that is what gets stored.
    v->setValue(QStringLiteral(" fresh "));
    v->validate();
    QCOMPARE(rig.stored(), std::optional<QString>("tok")); // not before the service accepts it
    // Answers the validation's own request; the load that follows sends another one to the same
    // path.
    rig.replyPanel(QStringLiteral("fresh"), 200, panelBody(7));
    QCOMPARE(rig.stored(), std::optional<QString>("fresh"));
    QVERIFY(!c.dialogOpen());
    // Back to loading although unit 7 was on show, since a changed token always means a new load
    // here, even for the same unit.
    QCOMPARE(c.screen(), PanelController::LoadingScreen);
    // The reload is the controller's own: a second panel request for the new token.
    QCOMPARE(rig.pending(QStringLiteral("/panel/fresh")), 1);
    // Closing a dialog that is already closed has to be harmless, as the screen may still ask for
    // it after the validation has done so.
    c.closeDialog();
    QVERIFY(!c.dialogOpen());
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPanelController)
#include "tst_panelcontroller.moc"
