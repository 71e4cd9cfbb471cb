/*
 * Checks the rules of the Pusher protocol that need no socket: the connection URL, the text of
 * outgoing frames, the reading of incoming ones, the meaning of close and error codes, and the
 * activity timeout. The tests are tables: a function ending in _data fills the rows, and the
 * function of the same name without that ending runs once per row. The class has no fields, so no
 * row depends on another. Many rows sit on the edge of a range or on a value of the wrong type,
 * where a small change in the rules shows first.
 */
#include "feedrig.h"

#include "feed/broadcastsettings.h"
#include "feed/pusherprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>
#include <tuple>

using namespace zentrova;
using namespace zentrova::pusher;
using namespace zentrova::test;

// Lets the test columns carry these types in a QVariant. The macro belongs at global scope and
// before the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(zentrova::pusher::Reaction)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestPusherProtocol : public QObject {
    Q_OBJECT

private slots:
    void connectionUrl_data();
    void connectionUrl();
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void notAMessage_data();
    void notAMessage();
    void reaction_data();
    void reaction();
    void codeClass_data();
    void codeClass();
    void errorCode_data();
    void errorCode();
    void activityTimeout_data();
    void activityTimeout();
};

void TestPusherProtocol::connectionUrl_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("expected");
    const QString query =
        QStringLiteral("?protocol=7&client=zentrova-painel&version=0.1.0&flash=false");
    // 443 is the default port of wss, yet the expected URL spells it out, so a builder that leaves
    // out default ports fails here.
    QTest::newRow("port 443 still written")
        << "api.zentrova.com.br" << 443
        << "wss://api.zentrova.com.br:443/app/5f1c7e2a9b3d4c6e8a0b1d2f3e4c5a6b" + query;
    QTest::newRow("local port") << "localhost" << 40123
                                << "wss://localhost:40123/app/5f1c7e2a9b3d4c6e8a0b1d2f3e4c5a6b" +
                                       query;
}

void TestPusherProtocol::connectionUrl() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, expected);
    BroadcastSettings settings;
    settings.key = QStringLiteral("5f1c7e2a9b3d4c6e8a0b1d2f3e4c5a6b");
    settings.wsHost = host;
    settings.wssPort = port;
    settings.clientVersion = QStringLiteral("0.1.0");
    // Compared in fully encoded form, so escaping differences count too.
    QCOMPARE(pusher::connectionUrl(settings).toString(QUrl::FullyEncoded), expected);
}

// The expected bytes are exact, order included: event, then data, then channel, with no spaces
// between them.
void TestPusherProtocol::encode_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<QString>("channel"); // empty: none
    QTest::addColumn<QByteArray>("expected");

    // QJsonObject keeps its keys sorted, so "auth" comes out before "channel" although the channel
    // is given first here.
    QTest::newRow("subscribe") << "pusher:subscribe"
                               << QJsonValue(QJsonObject{{"channel", "panel.42"}, {"auth", ""}})
                               << QString()
                               << QByteArray(R"({"event":"pusher:subscribe","data":{"auth":"",)"
                                             R"("channel":"panel.42"}})");
    QTest::newRow("unsubscribe") << "pusher:unsubscribe"
                                 << QJsonValue(QJsonObject{{"channel", "panel.a1"}}) << QString()
                                 << QByteArray(R"({"event":"pusher:unsubscribe",)"
                                               R"("data":{"channel":"panel.a1"}})");
    // Empty data is still written as {}; only undefined data makes the member disappear.
    QTest::newRow("ping") << "pusher:ping" << QJsonValue(QJsonObject{}) << QString()
                          << QByteArray(R"({"event":"pusher:ping","data":{}})");
    QTest::newRow("pong") << "pusher:pong" << QJsonValue(QJsonObject{}) << QString()
                          << QByteArray(R"({"event":"pusher:pong","data":{}})");
    QTest::newRow("channel last") << "client-x" << QJsonValue(QJsonObject{{"a", 1}}) << "panel.42"
                                  << QByteArray(R"({"event":"client-x","data":{"a":1},)"
                                                R"("channel":"panel.42"})");
    // Undefined is the mark for "no data": the member is left out and not written as null.
    QTest::newRow("absent data left out") << "x" << QJsonValue(QJsonValue::Undefined) << "c"
                                          << QByteArray(R"({"event":"x","channel":"c"})");
    // The quote and the line break are escaped, while the letter ã goes out as its two UTF-8
    // bytes, C3 A3.
    QTest::newRow("escaped texts")
        << "q\"uote" << QJsonValue(QJsonObject{{"t", "ã\n"}}) << QString()
        << QByteArray("{\"event\":\"q\\\"uote\",\"data\":{\"t\":\"\xc3\xa3"
                      "\\n\"}}");
}

void TestPusherProtocol::encode() {
    QFETCH(QString, event);
    QFETCH(QJsonValue, data);
    QFETCH(QString, channel);
    QFETCH(QByteArray, expected);
    // An empty text in the column means no channel, so this table cannot express a channel whose
    // name is empty.
    const std::optional<QString> ch = channel.isEmpty() ? std::nullopt : std::optional(channel);
    QCOMPARE(encodeMessage(event, data, ch).toUtf8(), expected);
}

// Data that is a text is parsed as JSON once more, and the text itself is kept when that fails.
// Data of another type is taken as it is.
void TestPusherProtocol::decode_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("channel"); // "-" for absent
    QTest::addColumn<QJsonValue>("data");

    const QJsonObject payload{{"ticket", QJsonObject{{"label", "A001"}, {"window", "3"}}}};
    // This row and the next expect the same payload, so a receiver need not know whether the data
    // came as a text or as an object.
    QTest::newRow("data as text holding JSON")
        << textDataFrame("TicketCalled", "panel.42", R"({"ticket":{"label":"A001","window":"3"}})")
        << "TicketCalled"
        << "panel.42" << QJsonValue(payload);
    QTest::newRow("data as object")
        << R"({"event":"TicketCalled","channel":"panel.42","data":{"ticket":{"label":"A001","window":"3"}}})"
        << "TicketCalled"
        << "panel.42" << QJsonValue(payload);
    QTest::newRow("text that is no JSON stays text") << R"({"event":"e","data":"not {json"})"
                                                     << "e"
                                                     << "-" << QJsonValue("not {json");
    // Parsing must use up the whole text: "1,2" begins with a valid 1 but stays the text "1,2".
    QTest::newRow("text holding two values stays text") << R"({"event":"e","data":"1,2"})"
                                                        << "e"
                                                        << "-" << QJsonValue("1,2");
    QTest::newRow("empty text stays text") << R"({"event":"e","data":""})"
                                           << "e"
                                           << "-" << QJsonValue("");
    // The result is the number 42, no longer a text; a receiver that expects a text has to allow
    // for this.
    QTest::newRow("text holding a number") << R"({"event":"e","data":"42"})"
                                           << "e"
                                           << "-" << QJsonValue(42);
    // Only one layer is taken off: the data is the text "x" with its quotes, and the result is x
    // without them.
    QTest::newRow("text holding a string") << textDataFrame("e", {}, R"("x")") << "e"
                                           << "-" << QJsonValue("x");
    // Missing data reads as undefined, whereas an explicit null, as in the last row, stays null.
    QTest::newRow("no data") << R"({"event":"pusher:pong"})"
                             << "pusher:pong"
                             << "-" << QJsonValue(QJsonValue::Undefined);
    // A channel of the wrong type does not spoil the message; an event of the wrong type does, as
    // notAMessage shows.
    QTest::newRow("channel of another type is absent") << R"({"event":"e","channel":7,"data":{}})"
                                                       << "e"
                                                       << "-" << QJsonValue(QJsonObject{});
    QTest::newRow("user_id and unknown members ignored")
        << R"({"user_id":"u","x":[1],"event":"e","data":null})"
        << "e"
        << "-" << QJsonValue(QJsonValue::Null);
}

void TestPusherProtocol::decode() {
    QFETCH(QString, frame);
    QFETCH(QString, event);
    QFETCH(QString, channel);
    QFETCH(QJsonValue, data);
    const DecodeResult result = decodeFrame(frame);
    QVERIFY(result.message.has_value());
    QCOMPARE(result.message->event, event);
    // The dash stands in for an absent channel, so a channel really named "-" would look the same
    // here.
    QCOMPARE(result.message->channel.value_or(QStringLiteral("-")), channel);
    QCOMPARE(result.message->data, data);
}

// A frame is refused when it is no JSON, when its top level is no object, or when it has no event
// that is a text.
void TestPusherProtocol::notAMessage_data() {
    QTest::addColumn<QString>("frame");
    QTest::newRow("no JSON") << "hello";
    QTest::newRow("empty") << "";
    QTest::newRow("truncated") << R"({"event":"e","data":)";
    QTest::newRow("array") << R"([{"event":"e"}])";
    QTest::newRow("number") << "5";
    QTest::newRow("event not a text") << R"({"event":5,"data":{}})";
    QTest::newRow("event missing") << R"({"data":{}})";
    // The leading object would be a valid message by itself, but what follows it makes the whole
    // frame invalid.
    QTest::newRow("garbage after object") << R"({"event":"e"} x)";
    // The brackets balance, so depth is the difficulty here; the decoder has to return an error
    // and not recurse until the stack runs out.
    QTest::newRow("nested too deep")
        << QString(5000, QLatin1Char('[')) + QString(5000, QLatin1Char(']'));
}

void TestPusherProtocol::notAMessage() {
    QFETCH(QString, frame);
    const DecodeResult result = decodeFrame(frame);
    QVERIFY(!result.message.has_value());
    // A failed decode also has to say why, so an empty error text fails the row.
    QVERIFY(!result.error.isEmpty());
}

void TestPusherProtocol::reaction_data() {
    QTest::addColumn<std::optional<int>>("code");
    QTest::addColumn<Reaction>("reaction");
    // The rows mark the edges of the ranges. Below 4000 only 1002 to 1004 lead to Backoff and the
    // others shown to None. Then 4000 is TlsOnly, 4001 to 4099 Refused, 4100 to 4199 Backoff, 4200
    // to 4299 Retry, and from 4300 on Refused again. An error without a code counts as Refused,
    // unlike code 0, which gives None.
    const std::pair<std::optional<int>, Reaction> rows[] = {
        {1000, Reaction::None},     {1001, Reaction::None},
        {1002, Reaction::Backoff},  {1003, Reaction::Backoff},
        {1004, Reaction::Backoff},  {1005, Reaction::None},
        {1006, Reaction::None},     {3999, Reaction::None},
        {0, Reaction::None},        {-1, Reaction::None},
        {4000, Reaction::TlsOnly},  {4001, Reaction::Refused},
        {4099, Reaction::Refused},  {4100, Reaction::Backoff},
        {4199, Reaction::Backoff},  {4200, Reaction::Retry},
        {4299, Reaction::Retry},    {4300, Reaction::Refused},
        {65535, Reaction::Refused}, {std::nullopt, Reaction::Refused},
    };
    for (const auto &[code, reaction] : rows) {
        // A row without a code has no number to be named after, so it gets a text of its own.
        const QByteArray name =
            code ? QByteArray::number(*code) : QByteArray("pusher:error without code");
        QTest::newRow(name.constData()) << code << reaction;
    }
}

void TestPusherProtocol::reaction() {
    QFETCH(std::optional<int>, code);
    QFETCH(Reaction, reaction);
    // The names are compared, not the values, so two reactions sharing a name would pass as equal.
    QCOMPARE(reactionName(reactionForCode(code)), reactionName(reaction));
}

void TestPusherProtocol::codeClass_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("normal");
    QTest::addColumn<bool>("pusherCode");
    QTest::addColumn<bool>("content");
    // No row sets more than one flag, and some set none. The classes are a separate rule from the
    // reactions: 1004 leads to Backoff like 1002 and 1003, but is not a content close.
    const std::tuple<int, bool, bool, bool> rows[] = {
        {999, false, false, false},  {1000, true, false, false},  {1001, true, false, false},
        {1002, false, false, true},  {1003, false, false, true},  {1004, false, false, false},
        {1006, false, false, false}, {3999, false, false, false}, {4000, false, true, false},
        {4001, false, true, false},  {4200, false, true, false},
    };
    for (const auto &[code, normal, pusherCode, content] : rows)
        QTest::newRow(QByteArray::number(code).constData())
            << code << normal << pusherCode << content;
}

void TestPusherProtocol::codeClass() {
    QFETCH(int, code);
    QFETCH(bool, normal);
    QFETCH(bool, pusherCode);
    QFETCH(bool, content);
    QCOMPARE(isNormalClose(code), normal);
    QCOMPARE(isPusherCode(code), pusherCode);
    QCOMPARE(isContentClose(code), content);
}

void TestPusherProtocol::errorCode_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<std::optional<int>>("code");
    QTest::newRow("integer") << R"({"code":4001,"message":"x"})" << std::optional<int>(4001);
    QTest::newRow("null") << R"({"code":null})" << std::optional<int>();
    QTest::newRow("missing") << R"({"message":"x"})" << std::optional<int>();
    // Digits in a text are not converted: "4200" counts as no code, which reactionForCode answers
    // with Refused and not with Retry.
    QTest::newRow("text") << R"({"code":"4200"})" << std::optional<int>();
    // A fraction is not rounded to 4200 either; it counts as no code.
    QTest::newRow("fraction") << R"({"code":4200.5})" << std::optional<int>();
    // A whole number too large for an int is clamped to INT_MAX and still counts as a code.
    QTest::newRow("huge") << R"({"code":1e300})" << std::optional<int>(INT_MAX);
    QTest::newRow("data not an object") << R"([4001])" << std::optional<int>();
}

void TestPusherProtocol::errorCode() {
    QFETCH(QString, data);
    QFETCH(std::optional<int>, code);
    const QJsonDocument doc = QJsonDocument::fromJson(data.toUtf8());
    // QJsonValue cannot be built from a document directly, so the top level is unpacked first; the
    // array row thereby reaches errorCode as an array.
    const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    QCOMPARE(pusher::errorCode(value), code);
}

// The value is in seconds, the result in milliseconds. Absent, null and zero are faults; anything
// else gives a timeout of at least 1000, even when it is no usable number.
void TestPusherProtocol::activityTimeout_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<std::optional<qint64>>("ms"); // none: a handshake fault
    const std::optional<qint64> fault;
    const std::optional<qint64> floor(1000);
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << fault;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << fault;
    QTest::newRow("0") << QJsonValue(0) << fault;
    // Minus zero equals zero in floating point, so it is a fault as well and not a negative number
    // raised to the floor.
    QTest::newRow("-0") << QJsonValue(-0.0) << fault;
    QTest::newRow("120") << QJsonValue(120) << std::optional<qint64>(120000);
    QTest::newRow("1") << QJsonValue(1) << floor;
    // Fractions survive the conversion: 1.5 seconds become 1500 ms, while 0.999 would be 999 and
    // is raised to 1000.
    QTest::newRow("1.5") << QJsonValue(1.5) << std::optional<qint64>(1500);
    QTest::newRow("0.999") << QJsonValue(0.999) << floor;
    QTest::newRow("0.0001") << QJsonValue(0.0001) << floor;
    // The smallest positive double is still not zero, so it gets the floor. A test for zero made
    // after rounding to milliseconds would wrongly call it a fault.
    QTest::newRow("smallest double") << QJsonValue(5e-324) << floor;
    QTest::newRow("negative") << QJsonValue(-5) << floor;
    // Infinity falls to the floor and not to the upper limit: only finite numbers count as large.
    QTest::newRow("infinite") << QJsonValue(std::numeric_limits<double>::infinity()) << floor;
    QTest::newRow("minus infinite")
        << QJsonValue(-std::numeric_limits<double>::infinity()) << floor;
    QTest::newRow("NaN") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << floor;
    // 1e300 seconds would not fit a qint64 in milliseconds, so the result is held at 1e12.
    QTest::newRow("huge") << QJsonValue(1e300) << std::optional<qint64>(qint64(1e12));
    // The text is not read as a number, which would give 30000.
    QTest::newRow("text holding a number") << QJsonValue(QStringLiteral("30")) << floor;
    // Only the number 0 is a fault; the text "0" and false, two rows down, get the floor.
    QTest::newRow("text 0") << QJsonValue(QStringLiteral("0")) << floor;
    QTest::newRow("true") << QJsonValue(true) << floor;
    QTest::newRow("false") << QJsonValue(false) << floor;
    QTest::newRow("object") << QJsonValue(QJsonObject{{"s", 30}}) << floor;
    QTest::newRow("array") << QJsonValue(QJsonArray{30}) << floor;
}

void TestPusherProtocol::activityTimeout() {
    QFETCH(QJsonValue, value);
    QFETCH(std::optional<qint64>, ms);
    // Optionals are compared, so a fault cannot pass for a timeout of 0.
    QCOMPARE(pusher::activityTimeoutMs(value), ms);
}

QTEST_GUILESS_MAIN(TestPusherProtocol)
#include "tst_pusherprotocol.moc"
