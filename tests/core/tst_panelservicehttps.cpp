/*
 * Sends the panel client's requests over real TLS connections to a local test server and checks
 * both what the server receives and what the caller is told. Most tests build a Stack on the
 * server's origin, call run() and read last(), while the requests the server recorded show what
 * went over the wire. Tests of the transport alone call get() with a lambda that stores the
 * response. Waiting means running the event loop until a signal comes or ioTimeoutMs has passed.
 * Servers start listening before their origin goes into an address.
 */
#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/panelserviceclient.h"
#include "core/qthttptransport.h"
#include "testing/tlshttptestserver.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace zentrova;
using Kind = ServiceFailure::Kind;
using Server = test::TlsHttpTestServer;

namespace {

// Names the client call that Stack::fetch() makes, so that a data row can choose it.
enum class Op { Panel, Tickets, Stats };

constexpr int ioTimeoutMs = 30000; // generous: the machine is shared and loaded

// The path is compiled in through a macro. A file that cannot be opened gives an empty array, the
// same value Stack passes when the test CA is not to be trusted, so a missing file shows up as
// failed exchanges and not here.
QByteArray testCa() {
    QFile file(QStringLiteral(ZENTROVA_TEST_CA));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Outcomes of real requests arrive as a signal, so a test waits on real I/O only.
class Outcomes : public QObject {
    Q_OBJECT
public:
    QList<ServiceResult> results;
    // The callback holds this object's address, so it must not run after the object is gone. The
    // result is appended before the signal goes out, so whoever wakes on arrived() already finds
    // it in the list.
    PanelServiceClient::Callback callback() {
        return [this](const ServiceResult &r) {
            results.append(r);
            emit arrived();
        };
    }
signals:
    void arrived();
};

// The real stack: Qt scheduler, Qt transport trusting the test run's CA (or not), the client.
struct Stack {
    // Members are built in this order: the transport is constructed with the scheduler, and the
    // client with both. Moving one of them up would hand over an object that is not built yet.
    QtScheduler scheduler;
    QtHttpTransport transport;
    PanelServiceClient client;
    const QString deviceToken;
    Outcomes outcomes;

    // The base carries the path prefix, such as /api, as well as the origin. With trustTestCa
    // false the TLS configuration gets an empty CA array, which is what makes the server's
    // certificate fail in untrustedCertificate().
    Stack(const QByteArray &base, bool trustTestCa = true, const QString &token = u"tok"_qs)
        : transport(scheduler, tlsConfiguration(trustTestCa ? testCa() : QByteArray()))
        , client(scheduler, transport, QString::fromUtf8(base))
        , deviceToken(token) {}

    void fetch(Op op) {
        switch (op) {
        case Op::Panel:
            client.fetchPanel(deviceToken, outcomes.callback());
            break;
        case Op::Tickets:
            client.fetchTickets(deviceToken, outcomes.callback());
            break;
        case Op::Stats:
            client.fetchStats(deviceToken, outcomes.callback());
            break;
        }
    }

    // Runs one request and waits for its outcome.
    bool run(Op op) {
        // The spy stands before fetch(), since it would miss a signal emitted from inside that
        // call.
        QSignalSpy spy(&outcomes, &Outcomes::arrived);
        // Results pile up over several runs, so success is measured against the count before: with
        // 2 held, exactly 3 must be there afterwards.
        const qsizetype before = outcomes.results.size();
        fetch(op);
        // An outcome that came inside fetch() makes waiting needless, and waiting for another
        // signal would time out. The last comparison also fails the run when one request has
        // reported twice by then.
        return (outcomes.results.size() > before || spy.wait(ioTimeoutMs)) &&
               outcomes.results.size() == before + 1;
    }
    // Needs at least one result, because QList::last() may not be called on an empty list. Tests
    // check run() first.
    const ServiceResult &last() const { return outcomes.results.last(); }
};

} // namespace

// Lets a QVariant carry the type, which the test table's columns need. The macro has to stand
// outside the namespaces, after the type is defined.
Q_DECLARE_METATYPE(Op)

class TestPanelServiceHttps : public QObject {
    Q_OBJECT
private slots:
    // QTest runs a slot once for each row of the slot with the same name plus _data; a slot
    // without such a partner runs once.
    void requestOnTheWire_data();
    void requestOnTheWire();
    void noCookieAfterSetCookie();
    void outcome_data();
    void outcome();
    void statusOutsideHttpIsNoAnswer_data();
    void statusOutsideHttpIsNoAnswer();
    void dotSegmentTokenIsNeverSent_data();
    void dotSegmentTokenIsNeverSent();
    void refusedConnection();
    void untrustedCertificate();
    void redirectToHttpIsNotFollowed();
    void redirectToHttpsIsFollowed();
    void endlessRedirectIsNoAnswer();
    void oversizedBody();
    void unsupportedScheme();
    void abortedRequestNeverCompletes();
    void destroyedTransportNeverCompletes();
};

void TestPanelServiceHttps::requestOnTheWire_data() {
    QTest::addColumn<QByteArray>("baseSuffix");
    QTest::addColumn<QString>("token");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("panel") << QByteArray("/api") << u"abc"_qs << Op::Panel
                           << QByteArray("/api/panel/abc");
    // Slashes at the end of the base must not double up: /api/ and /api// both lead to
    // /api/panel/abc and its sub-paths.
    QTest::newRow("trailing slash")
        << QByteArray("/api/") << u"abc"_qs << Op::Tickets << QByteArray("/api/panel/abc/tickets");
    QTest::newRow("two trailing slashes")
        << QByteArray("/api//") << u"abc"_qs << Op::Stats << QByteArray("/api/panel/abc/stats");
    // The token has to stay one path segment. Sent as it is, a/b would become two segments, and
    // the question mark or hash in the next rows would end the path early.
    QTest::newRow("slash") << QByteArray("/api") << u"a/b"_qs << Op::Tickets
                           << QByteArray("/api/panel/a%2Fb/tickets");
    QTest::newRow("question mark")
        << QByteArray("/api") << u"a?b"_qs << Op::Stats << QByteArray("/api/panel/a%3Fb/stats");
    QTest::newRow("hash") << QByteArray("/api") << u"a#b"_qs << Op::Panel
                          << QByteArray("/api/panel/a%23b");
    // The token's own percent sign is escaped to %25, so 50%2F goes out as 50%252F. Decoded once
    // it is the token again; sent unescaped it would be read as 50/.
    QTest::newRow("percent") << QByteArray("/api") << u"50%2F"_qs << Op::Tickets
                             << QByteArray("/api/panel/50%252F/tickets");
    QTest::newRow("blank") << QByteArray("/api") << u"a b"_qs << Op::Stats
                           << QByteArray("/api/panel/a%20b/stats");
    // Letters outside ASCII go out as their UTF-8 bytes, here two each: C3 A7 and C3 A3.
    QTest::newRow("c cedilla and a tilde")
        << QByteArray("/api") << u"ação"_qs << Op::Panel << QByteArray("/api/panel/a%C3%A7%C3%A3o");
    // QString holds this character as a surrogate pair, but it must be encoded as one code point
    // of four bytes, not as two halves.
    QTest::newRow("emoji") << QByteArray("/api") << u"😀"_qs << Op::Stats
                           << QByteArray("/api/panel/%F0%9F%98%80/stats");
    // A path segment may hold these characters unescaped, yet the expected target escapes each of
    // the thirteen, so the encoding leaves no special cases.
    QTest::newRow("sub-delims") << QByteArray("/api") << u"!$&'()*+,;=:@"_qs << Op::Tickets
                                << QByteArray("/api/panel/"
                                              "%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40/tickets");
}

void TestPanelServiceHttps::requestOnTheWire() {
    QFETCH(QByteArray, baseSuffix);
    QFETCH(QString, token);
    QFETCH(Op, op);
    QFETCH(QByteArray, target);

    Server server;
    QVERIFY(server.listen());
    server.setResponse({200, {{"Content-Type", "application/json"}}, "{}"});
    Stack stack(server.origin() + baseSuffix, true, token);
    QVERIFY(stack.run(op));
    QVERIFY(stack.last().ok());

    QCOMPARE(server.requests().size(), 1);
    const Server::Request &request = server.requests().first();
    // Compares the raw request line, so a re-encoding by Qt after the client built the address
    // would show here as well.
    QCOMPARE(request.requestLine, "GET " + target + " HTTP/1.1");
    QCOMPARE(request.values("Accept"), QList<QByteArray>{"application/json, text/plain, */*"});
    // The request has no body and carries no credentials, so headers that announce either must be
    // absent. The failure message names the header found.
    for (const QByteArray name :
         {"Cookie", "Authorization", "Content-Type", "Content-Length", "Transfer-Encoding"})
        QVERIFY2(!request.has(name), name.constData());
}

void TestPanelServiceHttps::noCookieAfterSetCookie() {
    Server server;
    QVERIFY(server.listen());
    // Both cookies would match later requests: one covers the whole site over TLS, the other
    // covers /api, under which the three requests go.
    server.setResponse(
        {200,
         {{"Set-Cookie", "sid=1; Path=/; Secure"}, {"Set-Cookie", "other=2; Path=/api"}},
         "{}"});
    // One Stack makes the three requests, so a cookie kept from the first answer would turn up in
    // the second. A new Stack for each would hide that.
    Stack stack(server.origin() + "/api");
    QVERIFY(stack.run(Op::Panel));
    QVERIFY(stack.run(Op::Tickets));
    QVERIFY(stack.run(Op::Stats));
    QCOMPARE(server.requests().size(), 3);
    for (const Server::Request &request : server.requests())
        QVERIFY2(!request.has("Cookie"), request.requestLine.constData());
}

// The failureStatus column counts only in rows with ok false and value only in rows with ok true;
// otherwise they hold fillers.
void TestPanelServiceHttps::outcome_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<Server::Headers>("headers");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("failureStatus");
    QTest::addColumn<QJsonValue>("value");

    const Server::Headers json{{"Content-Type", "application/json"}};
    QTest::newRow("404") << 404 << json << QByteArray(R"({"message": "no"})") << false << 404
                         << QJsonValue();
    QTest::newRow("500") << 500 << Server::Headers{} << QByteArray("oops") << false << 500
                         << QJsonValue();
    // The challenge must end as an ordinary status failure. Since outcome() expects a single
    // request, a second attempt with credentials would fail this row.
    QTest::newRow("401 asking for credentials")
        << 401 << Server::Headers{{"WWW-Authenticate", "Basic realm=\"x\""}} << QByteArray()
        << false << 401 << QJsonValue();
    // A success without a body reads as an empty string and not as JSON null, which has a row of
    // its own below.
    QTest::newRow("204 empty") << 204 << Server::Headers{} << QByteArray() << true << 0
                               << QJsonValue(QString());
    // Text that does not parse as JSON is passed on as a string and is no failure.
    QTest::newRow("200 not JSON") << 200 << Server::Headers{{"Content-Type", "text/plain"}}
                                  << QByteArray("Bem-vindo") << true << 0
                                  << QJsonValue(u"Bem-vindo"_qs);
    QTest::newRow("200 JSON null")
        << 200 << json << QByteArray("null") << true << 0 << QJsonValue(QJsonValue::Null);
    QTest::newRow("200 object") << 200 << json << QByteArray(R"({"unit": {"id": 3}})") << true << 0
                                << QJsonValue(QJsonObject{{"unit", QJsonObject{{"id", 3}}}});
}

void TestPanelServiceHttps::outcome() {
    QFETCH(int, status);
    QFETCH(Server::Headers, headers);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(int, failureStatus);
    QFETCH(QJsonValue, value);

    Server server;
    QVERIFY(server.listen());
    server.setResponse({status, headers, body});
    Stack stack(server.origin() + "/api");
    QVERIFY(stack.run(Op::Panel));
    // The reference points into the list of results, so no further run() may happen while it is in
    // use: appending can move the elements.
    const ServiceResult &result = stack.last();
    QCOMPARE(result.ok(), ok);
    if (ok) {
        QCOMPARE(result.body, value);
    } else {
        QCOMPARE(result.failure->kind, Kind::Status);
        QCOMPARE(result.failure->status, failureStatus);
    }
    QCOMPARE(server.requests().size(), 1);
}

void TestPanelServiceHttps::statusOutsideHttpIsNoAnswer_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("answered");
    // The rows put the upper edge between 599 and 600. The lower one lies above 20 and no higher
    // than 404.
    QTest::newRow("20") << 20 << false;
    QTest::newRow("404") << 404 << true;
    QTest::newRow("599") << 599 << true;
    QTest::newRow("600") << 600 << false;
    QTest::newRow("1000") << 1000 << false;
    QTest::newRow("99999") << 99999 << false;
}

void TestPanelServiceHttps::statusOutsideHttpIsNoAnswer() {
    // Qt takes any number from the status line.
    QFETCH(int, status);
    QFETCH(bool, answered);
    Server server;
    QVERIFY(server.listen());
    server.setResponse({status, {}, "x"});
    // The transport is used without the client, so that answered and status are read directly from
    // HttpResponse, before they are turned into a ServiceResult.
    QtScheduler scheduler;
    QtHttpTransport transport(scheduler, tlsConfiguration(testCa()));
    Outcomes outcomes;
    QSignalSpy spy(&outcomes, &Outcomes::arrived);
    std::optional<HttpResponse> response;
    transport.get(QUrl(QString::fromUtf8(server.origin() + "/api/panel/tok")), {},
                  [&](const HttpResponse &r) {
                      response = r;
                      emit outcomes.arrived();
                  });
    QVERIFY(response || spy.wait(ioTimeoutMs));
    QCOMPARE(response->answered, answered);
    // A number out of range is not passed on: for 600 the response has answered false and status
    // 0.
    QCOMPARE(response->status, answered ? status : 0);
}

void TestPanelServiceHttps::dotSegmentTokenIsNeverSent_data() {
    QTest::addColumn<QString>("token");
    // Escaping would not help for these tokens, because %2E counts as a dot when dot segments are
    // resolved. The request has to be refused before it is sent.
    QTest::newRow("dot") << u"."_qs;
    QTest::newRow("two dots") << u".."_qs;
}

void TestPanelServiceHttps::dotSegmentTokenIsNeverSent() {
    // Qt's HTTP stack resolves dot segments, so "/panel/../stats" would reach "/stats".
    QFETCH(QString, token);
    Server server;
    QVERIFY(server.listen());
    server.setResponse({200, {}, "{}"});
    Stack stack(server.origin() + "/api", true, token);
    // Tries the token both as the last segment and, for the statistics, with another segment after
    // it.
    QVERIFY(stack.run(Op::Panel));
    QVERIFY(stack.run(Op::Stats));
    QCOMPARE(stack.outcomes.results.size(), 2);
    for (const ServiceResult &result : stack.outcomes.results) {
        QVERIFY(result.failure.has_value());
        // Not Kind::Exchange, which stands for a request that got no answer: here none was
        // attempted, as the empty request list below confirms.
        QCOMPARE(result.failure->kind, Kind::Other);
    }
    QVERIFY(server.requests().isEmpty());
}

void TestPanelServiceHttps::refusedConnection() {
    // A port that was just free: nothing listens there any more.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The number must be read before close(), since a
    // server that does not listen reports 0.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();

    Stack stack("https://127.0.0.1:" + QByteArray::number(port) + "/api");
    QVERIFY(stack.run(Op::Panel));
    QVERIFY(!stack.last().ok());
    QCOMPARE(stack.last().failure->kind, Kind::Exchange);
    QCOMPARE(stack.last().failure->status, 0);
}

void TestPanelServiceHttps::untrustedCertificate() {
    Server server;
    QVERIFY(server.listen());
    // The server is ready to answer 200, so the failure below comes from the handshake and not
    // from the answer.
    server.setResponse({200, {}, "{}"});
    Stack stack(server.origin() + "/api", /*trustTestCa=*/false);
    QVERIFY(stack.run(Op::Panel));
    QVERIFY(!stack.last().ok());
    QCOMPARE(stack.last().failure->kind, Kind::Exchange);
    QVERIFY(server.requests().isEmpty()); // the token never left the client
}

void TestPanelServiceHttps::redirectToHttpIsNotFollowed() {
    // The plain server would answer with success. Following the redirect would therefore make the
    // run succeed and leave the token, sent unencrypted, in that server's list.
    Server plain(Server::Security::Plain);
    QVERIFY(plain.listen());
    plain.setResponse({200, {}, "{}"});
    Server server;
    QVERIFY(server.listen());
    server.setResponse({302, {{"Location", plain.origin() + "/api/panel/tok"}}, {}});

    Stack stack(server.origin() + "/api");
    QVERIFY(stack.run(Op::Panel));
    QVERIFY(!stack.last().ok());
    QCOMPARE(stack.last().failure->kind, Kind::Exchange);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(plain.requests().isEmpty());
}

void TestPanelServiceHttps::redirectToHttpsIsFollowed() {
    Server target;
    QVERIFY(target.listen());
    target.setResponse({200, {{"Content-Type", "application/json"}}, R"({"moved": true})"});
    Server server;
    QVERIFY(server.listen());
    // The encoded slash in the location must reach the second server as %2F. Decoding it on the
    // way would split the token tok/1 into two segments.
    server.setResponse({307, {{"Location", target.origin() + "/v2/panel/tok%2F1"}}, {}});

    Stack stack(server.origin() + "/api", true, u"tok/1"_qs);
    QVERIFY(stack.run(Op::Panel));
    QVERIFY(stack.last().ok());
    QCOMPARE(stack.last().body, QJsonValue(QJsonObject{{"moved", true}}));
    QCOMPARE(server.requests().first().target, QByteArray("/api/panel/tok%2F1"));
    QCOMPARE(target.requests().size(), 1);
    QCOMPARE(target.requests().first().target, QByteArray("/v2/panel/tok%2F1"));
    QVERIFY(!target.requests().first().has("Cookie"));
}

void TestPanelServiceHttps::endlessRedirectIsNoAnswer() {
    Server server;
    QVERIFY(server.listen());
    // This is the very address the client asks for, given the default token tok, so each hop gets
    // the same redirect again.
    const QByteArray self = server.origin() + "/api/panel/tok";
    server.setResponse({302, {{"Location", self}}, {}});
    Stack stack(server.origin() + "/api");
    QVERIFY(stack.run(Op::Panel));
    QVERIFY(!stack.last().ok());
    QCOMPARE(stack.last().failure->kind, Kind::Exchange);
    QVERIFY(server.requests().size() > 1); // it did follow, up to the limit
}

void TestPanelServiceHttps::oversizedBody() {
    Server server;
    QVERIFY(server.listen());
    // One byte above the limit: the response fails as a whole despite its status 200, and no
    // shortened body is passed on.
    server.setResponse({200, {}, QByteArray(QtHttpTransport::maxBodyBytes + 1, 'x')});
    Stack stack(server.origin() + "/api");
    QVERIFY(stack.run(Op::Tickets));
    QVERIFY(!stack.last().ok());
    QCOMPARE(stack.last().failure->kind, Kind::Exchange);

    // A body right at the limit is still taken.
    server.setResponse({200, {}, QByteArray(QtHttpTransport::maxBodyBytes, 'y')});
    // Uses the same Stack, so this also shows that the refused body did not spoil the transport
    // for later requests.
    QVERIFY(stack.run(Op::Tickets));
    QVERIFY(stack.last().ok());
    // The body is not JSON and arrives as a string with one character for each byte, which is why
    // the length can be compared with the byte limit.
    QCOMPARE(stack.last().body.toString().size(), QtHttpTransport::maxBodyBytes);
}

void TestPanelServiceHttps::unsupportedScheme() {
    QtScheduler scheduler;
    QtHttpTransport transport(scheduler, tlsConfiguration(testCa()));
    Outcomes outcomes;
    QList<HttpResponse> responses;
    transport.get(QUrl(u"ftp://127.0.0.1/api/panel/tok"_qs), {}, [&](const HttpResponse &r) {
        responses.append(r);
        emit outcomes.arrived();
    });
    QVERIFY(responses.isEmpty()); // an event of its own, never inside get()
    // Starting to listen only now misses nothing: the check above shows that the outcome is still
    // to come, and no event loop has run since.
    QSignalSpy spy(&outcomes, &Outcomes::arrived);
    QVERIFY(spy.wait(ioTimeoutMs));
    QCOMPARE(responses.size(), 1);
    QVERIFY(!responses.first().answered);

    // Through the client: an exchange failure, as for any request that gets no answer.
    Stack stack("ftp://127.0.0.1/api");
    QVERIFY(stack.run(Op::Stats));
    QCOMPARE(stack.last().failure->kind, Kind::Exchange);
}

void TestPanelServiceHttps::abortedRequestNeverCompletes() {
    Server server;
    QVERIFY(server.listen());
    // The path decides: only the target ending in /held waits for releaseHeld(), so the second
    // request can finish after the first was aborted.
    server.setHandler([](const Server::Request &request) {
        Server::Response response{200, {}, "{}"};
        response.hold = request.target.endsWith("/held");
        return response;
    });

    QtScheduler scheduler;
    QtHttpTransport transport(scheduler, tlsConfiguration(testCa()));
    Outcomes outcomes;
    int abortedCompletions = 0;
    // Watches the server's side, so that the abort comes after the request has arrived. An earlier
    // abort might cancel it unsent, and no late answer would be tested.
    QSignalSpy received(&server, &Server::requestReceived);
    const HttpTransport::RequestId id =
        transport.get(QUrl::fromEncoded(server.origin() + "/api/held"), {},
                      [&](const HttpResponse &) { ++abortedCompletions; });
    QVERIFY(received.wait(ioTimeoutMs));

    transport.abort(id);
    QCOMPARE(abortedCompletions, 0);
    // The answer still comes over the wire, and a later request completes after it was sent:
    // the aborted one must stay silent throughout.
    server.releaseHeld({200, {}, R"({"late": true})"});
    QSignalSpy arrived(&outcomes, &Outcomes::arrived);
    QList<HttpResponse> later;
    transport.get(QUrl::fromEncoded(server.origin() + "/api/next"), {}, [&](const HttpResponse &r) {
        later.append(r);
        emit outcomes.arrived();
    });
    QVERIFY(arrived.wait(ioTimeoutMs));
    // Gives a stray callback of the aborted request one more chance to run before the counter is
    // read.
    QCoreApplication::processEvents();
    QCOMPARE(later.size(), 1);
    QVERIFY(later.first().answered);
    QCOMPARE(later.first().status, 200);
    QCOMPARE(abortedCompletions, 0);
    transport.abort(id); // harmless a second time
}

void TestPanelServiceHttps::destroyedTransportNeverCompletes() {
    Server server;
    QVERIFY(server.listen());
    Server::Response held;
    // Keeps the first request open, so that the transport is destroyed with a request in flight.
    held.hold = true;
    server.setResponse(held);

    QtScheduler scheduler;
    // Owned by pointer so that the test can destroy the transport while the scheduler, the server
    // and the counter live on.
    auto transport = std::make_unique<QtHttpTransport>(scheduler, tlsConfiguration(testCa()));
    int completions = 0;
    QSignalSpy received(&server, &Server::requestReceived);
    transport->get(QUrl::fromEncoded(server.origin() + "/api/panel/a"), {},
                   [&](const HttpResponse &) { ++completions; });
    QVERIFY(received.wait(ioTimeoutMs));
    // Refused before sending: its outcome waits in the scheduler.
    transport->get(QUrl(u"ftp://127.0.0.1/x"_qs), {}, [&](const HttpResponse &) { ++completions; });

    // Two outcomes are pending here: one depends on the network, the other is already queued in
    // the scheduler, which outlives the transport. Neither may call back.
    transport.reset();
    // The server sees the connection go once the transport and its connections are gone.
    QSignalSpy closed(&server, &Server::connectionClosed);
    server.releaseHeld({200, {}, "{}"});
    QVERIFY(closed.count() > 0 || closed.wait(ioTimeoutMs));
    // Runs whatever is still queued. Without this the zero below could merely mean that the queued
    // outcome had not had its turn.
    QCoreApplication::processEvents();
    QCOMPARE(completions, 0);
}

QTEST_GUILESS_MAIN(TestPanelServiceHttps)
#include "tst_panelservicehttps.moc"
