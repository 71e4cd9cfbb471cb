/*
 * Checks how PanelServiceClient turns a fetch into one HTTP request and that request's end into at
 * most one ServiceResult. Each test builds its own Fixture, starts requests through the client,
 * then answers or fails them in the fake transport or moves the virtual clock to the time limit.
 * Results collect in the fixture, or in a callback the test passes itself, and are compared as
 * text made by describe(). A request that is sent reports inside the transport's reply or the
 * clock's advance; one that can't be sent reports only once the scheduler is flushed. The last
 * tests destroy the client while work is still open.
 */
#include "core/panelserviceclient.h"
#include "testing/fakehttptransport.h"
#include "testing/manualscheduler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace zentrova;
using Kind = ServiceFailure::Kind;

namespace {

// Lets a table row or a test name which of the three fetch calls to make; Fixture::fetch maps it
// to the method.
enum class Op { Panel, Tickets, Stats };

// One client over fakes, in virtual time.
struct Fixture {
    // The client works on the scheduler and the transport, so both are declared before it and
    // outlive it when the fixture is torn down.
    ManualScheduler scheduler;
    test::FakeHttpTransport transport;
    // Held by pointer so that a test can destroy the client while the scheduler and transport live
    // on to be inspected.
    std::unique_ptr<PanelServiceClient> client;
    // Read at the moment of each fetch, so a test may change it between two requests.
    QString token = u"tok"_qs;
    // In order of completion, not of request. Callbacks that a test passes straight to the client
    // do not land here.
    QList<ServiceResult> results;

    explicit Fixture(const QString &base = u"https://api.example.com/api"_qs)
        : client(std::make_unique<PanelServiceClient>(scheduler, transport, base)) {}

    // The callback captures the fixture itself, so the fixture has to stay in place until its
    // requests end or the client is gone.
    void fetch(Op op) {
        auto done = [this](const ServiceResult &r) { results.append(r); };
        switch (op) {
        case Op::Panel:
            client->fetchPanel(token, done);
            break;
        case Op::Tickets:
            client->fetchTickets(token, done);
            break;
        case Op::Stats:
            client->fetchStats(token, done);
            break;
        }
    }
};

// Makes one comparable line of a result. The body is wrapped in an array because a QJsonDocument
// holds only an array or an object at its top: 42 gives "ok [42]", the text 42 gives "ok ["42"]"
// and an empty array gives "ok [[]]".
QString describe(const ServiceResult &r) {
    if (r.ok())
        return u"ok "_qs +
               QString::fromUtf8(QJsonDocument(QJsonArray{r.body}).toJson(QJsonDocument::Compact));
    // With the failure's line for the diagnostics.
    return u"failure %1 %2: %3"_qs.arg(int(r.failure->kind))
        .arg(r.failure->status)
        .arg(zentrova::describe(*r.failure));
}

} // namespace

// The test table stores and fetches Op by its meta type. The macro belongs at global scope, hence
// its place after the unnamed namespace.
Q_DECLARE_METATYPE(Op)

class TestPanelServiceClient : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once per row.
    void requestForm_data();
    void requestForm();
    void eachRequestCarriesItsToken();
    void outcome_data();
    void outcome();
    void outcomeGoesThroughDispatch();
    void noRequestWithoutToken_data();
    void noRequestWithoutToken();
    void invalidBaseIsOtherFailure();
    void timeLimit();
    void answerStopsTheTimeLimit();
    void independentRequests();
    void destroyedWithRequestsInFlight();
    void callbackMayDestroyClient();
};

void TestPanelServiceClient::requestForm_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<QByteArray>("url");
    QTest::newRow("panel") << Op::Panel << QByteArray("https://api.example.com/api/panel/tok");
    QTest::newRow("tickets") << Op::Tickets
                             << QByteArray("https://api.example.com/api/panel/tok/tickets");
    QTest::newRow("stats") << Op::Stats
                           << QByteArray("https://api.example.com/api/panel/tok/stats");
}

// The whole header list is compared, so an added header fails the test as much as a missing one.
// The token shows up in the path alone.
void TestPanelServiceClient::requestForm() {
    QFETCH(Op, op);
    QFETCH(QByteArray, url);
    Fixture f;
    f.fetch(op);
    QCOMPARE(f.transport.count(), 1);
    const auto &request = f.transport.all().first();
    QCOMPARE(request.url.toEncoded(), url);
    const HttpTransport::Headers expected{{"Accept", "application/json, text/plain, */*"}};
    QCOMPARE(request.headers, expected);
}

// The requests are counted without a flush: each goes out inside its fetch call, with the token of
// that moment.
void TestPanelServiceClient::eachRequestCarriesItsToken() {
    // A candidate being checked goes with its own request only; the others keep theirs.
    Fixture f;
    f.fetch(Op::Stats);
    f.token = u"candidate/1"_qs;
    f.fetch(Op::Panel);
    f.token = u"tok"_qs;
    f.fetch(Op::Tickets);
    QCOMPARE(f.transport.count(), 3);
    QCOMPARE(f.transport.all().at(0).url.path(QUrl::FullyEncoded), u"/api/panel/tok/stats"_qs);
    // The slash in the token must become %2F, or "candidate/1" would read as two path segments.
    // Comparing the fully encoded path keeps that difference visible.
    QCOMPARE(f.transport.all().at(1).url.path(QUrl::FullyEncoded), u"/api/panel/candidate%2F1"_qs);
    QCOMPARE(f.transport.all().at(2).url.path(QUrl::FullyEncoded), u"/api/panel/tok/tickets"_qs);
}

void TestPanelServiceClient::outcome_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // Expected values pass through the same describe() as the real ones, so a row checks kind,
    // status and body but does not pin the wording of the failure line.
    auto ok = [](const QJsonValue &v) {
        ServiceResult r;
        r.body = v;
        return describe(r);
    };
    auto failed = [](Kind kind, int status = 0, const QString &detail = {}) {
        ServiceResult r;
        r.failure = ServiceFailure{kind, status, detail};
        return describe(r);
    };

    QTest::newRow("object") << true << 200 << QByteArray(R"({"unit": {"id": 7}})")
                            << ok(QJsonObject{{"unit", QJsonObject{{"id", 7}}}});
    QTest::newRow("array") << true << 200 << QByteArray("[1, \"a\"]") << ok(QJsonArray{1, "a"});
    QTest::newRow("string") << true << 200 << QByteArray(R"("texto")") << ok(u"texto"_qs);
    QTest::newRow("number") << true << 200 << QByteArray("42") << ok(42);
    QTest::newRow("number with blanks") << true << 200 << QByteArray(" -1.5\n") << ok(-1.5);
    QTest::newRow("true") << true << 200 << QByteArray("true") << ok(true);
    QTest::newRow("false") << true << 200 << QByteArray("false") << ok(false);
    QTest::newRow("null") << true << 200 << QByteArray("null") << ok(QJsonValue::Null);
    QTest::newRow("not JSON") << true << 200 << QByteArray("<html>oi</html>")
                              << ok(u"<html>oi</html>"_qs);
    // A body counts as JSON only if it is exactly one value; otherwise its text is handed on
    // unchanged. This row and the next two would slip past a parser that merely puts brackets
    // around the body: "1,2" would become an array of two.
    QTest::newRow("two values") << true << 200 << QByteArray("1,2") << ok(u"1,2"_qs);
    QTest::newRow("value then garbage") << true << 200 << QByteArray("1] [2") << ok(u"1] [2"_qs);
    QTest::newRow("trailing comma") << true << 200 << QByteArray("1,") << ok(u"1,"_qs);
    // The text is not trimmed: two blanks come back as two blanks.
    QTest::newRow("blank body") << true << 200 << QByteArray("  ") << ok(u"  "_qs);
    QTest::newRow("broken object")
        << true << 200 << QByteArray(R"({"unit": )") << ok(u"{\"unit\": "_qs);
    QTest::newRow("UTF-8 text") << true << 200 << QByteArray("ação") << ok(u"ação"_qs);
    // An empty body with a success status is an empty string, neither null nor a failure.
    QTest::newRow("empty 200") << true << 200 << QByteArray() << ok(QString());
    QTest::newRow("empty 204") << true << 204 << QByteArray() << ok(QString());
    // Success spans 200 to 299; 300 and 199 below hold the two edges.
    QTest::newRow("299") << true << 299 << QByteArray("1") << ok(1);
    QTest::newRow("300") << true << 300 << QByteArray("{}") << failed(Kind::Status, 300);
    QTest::newRow("404 body unused")
        << true << 404 << QByteArray(R"({"unit": {}})") << failed(Kind::Status, 404);
    QTest::newRow("500") << true << 500 << QByteArray() << failed(Kind::Status, 500);
    QTest::newRow("199") << true << 199 << QByteArray() << failed(Kind::Status, 199);
    QTest::newRow("no answer") << false << 0 << QByteArray()
                               << failed(Kind::Exchange, 0, u"HostNotFoundError"_qs);
}

void TestPanelServiceClient::outcome() {
    QFETCH(bool, answered);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    Fixture f;
    f.fetch(Op::Panel);
    if (answered)
        f.transport.reply(0, status, body);
    else
        f.transport.fail(0, u"HostNotFoundError"_qs);
    // No flush before this: the result arrives inside reply() or fail().
    QCOMPARE(f.results.size(), 1);
    // The compact JSON form tells a string from a number, null or true.
    QCOMPARE(describe(f.results.first()), expected);
}

// Covers both ways a sent request can end: the first by an answer, the second by its time limit.
void TestPanelServiceClient::outcomeGoesThroughDispatch() {
    // An exception thrown by the caller's callback reaches the scheduler's error handler.
    Fixture f;
    int errors = 0;
    f.scheduler.setErrorHandler([&](std::exception_ptr) { ++errors; });
    f.client->fetchStats(f.token,
                         [](const ServiceResult &) { throw std::runtime_error("caller fault"); });
    f.client->fetchPanel(f.token,
                         [](const ServiceResult &) { throw std::runtime_error("caller fault"); });
    f.transport.reply(0, 200, "{}");
    QCOMPARE(errors, 1);
    // The panel request was sent at time 0 and never answered, so a full limit ends it and its
    // callback throws in turn.
    f.scheduler.advance(PanelServiceClient::requestTimeLimitMs);
    QCOMPARE(errors, 2);
}

void TestPanelServiceClient::noRequestWithoutToken_data() {
    QTest::addColumn<QString>("token");
    QTest::newRow("no token") << QString();
    QTest::newRow("empty text") << u""_qs;
    // The no-break space counts as white space too.
    QTest::newRow("white space only") << u" \u00A0 "_qs;
    QTest::newRow("line breaks and tabs") << u"\t\r\n"_qs;
}

void TestPanelServiceClient::noRequestWithoutToken() {
    QFETCH(QString, token);

    Fixture f;
    f.token = token;

    f.fetch(Op::Stats);
    QVERIFY(f.results.isEmpty()); // never inside the caller's own call
    // The failure was queued in the scheduler; the flush delivers it.
    f.scheduler.flush();
    QCOMPARE(f.transport.count(), 0);
    QCOMPARE(f.results.size(), 1);
    QVERIFY(!f.results.first().ok());
    QCOMPARE(f.results.first().failure->kind, Kind::Other);
    QCOMPARE(zentrova::describe(*f.results.first().failure), u"not sent (no token)"_qs);
    // No time limit is left running for a request that was never sent.
    QCOMPARE(f.scheduler.pendingCount(), 0);
}

void TestPanelServiceClient::invalidBaseIsOtherFailure() {
    // Without a scheme the base is no absolute address. The token is good here, so the failure can
    // only come from the base.
    Fixture f(u"api.example.com/api"_qs);
    f.fetch(Op::Panel);
    f.scheduler.flush();
    QCOMPARE(f.transport.count(), 0);
    QCOMPARE(f.results.size(), 1);
    QCOMPARE(f.results.first().failure->kind, Kind::Other);
    QCOMPARE(zentrova::describe(*f.results.first().failure), u"not sent (no valid address)"_qs);
}

void TestPanelServiceClient::timeLimit() {
    Fixture f;
    f.fetch(Op::Panel);
    // One millisecond short of the limit nothing has happened yet; the next one ends the request,
    // reports it and aborts it in the transport.
    f.scheduler.advance(PanelServiceClient::requestTimeLimitMs - 1);
    QVERIFY(f.results.isEmpty());
    QVERIFY(!f.transport.all().first().aborted);

    f.scheduler.advance(1);
    QCOMPARE(f.results.size(), 1);
    QCOMPARE(f.results.first().failure->kind, Kind::Exchange);
    QCOMPARE(f.results.first().failure->status, 0);
    QCOMPARE(zentrova::describe(*f.results.first().failure), u"no answer (time limit)"_qs);
    QVERIFY(f.transport.all().first().aborted);

    // A transport that answers anyway, late, is ignored.
    const HttpTransport::Done late = f.transport.all().first().done;
    late(HttpResponse{true, 200, "{}"});
    late(HttpResponse{false, 0, {}});
    // Two more full limits show that the timer does not fire again.
    f.scheduler.advance(PanelServiceClient::requestTimeLimitMs * 2);
    QCOMPARE(f.results.size(), 1);
    QCOMPARE(f.scheduler.pendingCount(), 0);
}

void TestPanelServiceClient::answerStopsTheTimeLimit() {
    Fixture f;
    f.fetch(Op::Tickets);
    // The answer comes in the last millisecond before the limit.
    f.scheduler.advance(PanelServiceClient::requestTimeLimitMs - 1);
    f.transport.reply(0, 200, R"({"tickets": []})");
    QCOMPARE(f.results.size(), 1);
    QVERIFY(f.results.first().ok());
    // The timer is cancelled at once, not left to fire with nothing to do.
    QCOMPARE(f.scheduler.pendingCount(), 0);
    f.scheduler.advance(PanelServiceClient::requestTimeLimitMs);
    QCOMPARE(f.results.size(), 1);
    // A request that was answered must not be aborted afterwards.
    QVERIFY(!f.transport.all().first().aborted);
}

void TestPanelServiceClient::independentRequests() {
    // Overlapping requests, each with its own limit, answered out of order.
    Fixture f;
    QList<QString> seen;
    f.client->fetchStats(f.token,
                         [&](const ServiceResult &r) { seen.append(u"stats "_qs + describe(r)); });
    f.scheduler.advance(10000);
    f.client->fetchPanel(f.token,
                         [&](const ServiceResult &r) { seen.append(u"panel "_qs + describe(r)); });
    f.client->fetchTickets(
        f.token, [&](const ServiceResult &r) { seen.append(u"tickets "_qs + describe(r)); });
    QCOMPARE(f.transport.pending().size(), 3);

    // The newest request is answered first; each reply must reach its own callback and leave the
    // stats request open.
    f.transport.reply(f.transport.all().at(2).id, 404);
    f.transport.reply(f.transport.all().at(1).id, 200, "[]");
    QCOMPARE(seen.size(), 2);
    f.scheduler.advance(20000); // stats reaches its limit, the others are done
    // Stats was sent 10000 ms before the others, so it ends at 30000 ms in total. This needs a
    // limit above 10000 and of at most 30000 ms. The 0 and 1 after "failure" are the numeric
    // values of Kind::Status and Kind::Exchange, so reordering that enum changes these strings.
    QCOMPARE(seen, (QList<QString>{u"tickets failure 0 404: HTTP 404"_qs, u"panel ok [[]]"_qs,
                                   u"stats failure 1 0: no answer (time limit)"_qs}));
    QCOMPARE(f.scheduler.pendingCount(), 0);
}

void TestPanelServiceClient::destroyedWithRequestsInFlight() {
    Fixture f;
    f.fetch(Op::Panel);
    f.fetch(Op::Stats);
    f.token.clear();
    f.fetch(Op::Tickets); // its failure waits in the scheduler
    QVERIFY(f.scheduler.pendingCount() > 0);

    // Destruction has to cancel both time limits and the queued failure, and abort both open
    // requests, without calling any callback.
    f.client.reset();
    QCOMPARE(f.scheduler.pendingCount(), 0);
    QVERIFY(f.transport.all().at(0).aborted);
    QVERIFY(f.transport.all().at(1).aborted);
    // Completions that still come from a transport find nothing to call.
    f.transport.all().at(0).done(HttpResponse{true, 200, "{}"});
    f.transport.all().at(1).done(HttpResponse{false, 0, {}});
    f.scheduler.advance(PanelServiceClient::requestTimeLimitMs);
    QVERIFY(f.results.isEmpty());
}

// The client is destroyed from inside its own callback, so after calling it the client must not
// touch its own members.
void TestPanelServiceClient::callbackMayDestroyClient() {
    Fixture f;
    int calls = 0;
    f.client->fetchPanel(f.token, [&](const ServiceResult &) {
        ++calls;
        f.client.reset();
    });
    f.fetch(Op::Stats);
    f.transport.reply(f.transport.all().at(0).id, 200, "{}");
    QCOMPARE(calls, 1);
    QVERIFY(!f.client);
    // The stats request, still open at that moment, is aborted and never reports.
    QVERIFY(f.transport.all().at(1).aborted);
    f.scheduler.advance(PanelServiceClient::requestTimeLimitMs);
    QCOMPARE(calls, 1);
    QVERIFY(f.results.isEmpty());
    QCOMPARE(f.scheduler.pendingCount(), 0);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPanelServiceClient)
#include "tst_panelserviceclient.moc"
