/*
 * Checks how addresses for the panel service are built from a base address, a token and an
 * operation. Each slot with a _data partner runs once per row of that partner's table: first the
 * percent-encoding of a single segment, then whole addresses, then inputs that must give no URL at
 * all. The address check calls the segment encoder again to find the token inside the finished
 * URL, so the two tables hold each other to the same encoding. Comparisons are made on bytes,
 * because the encoded form is what a server receives.
 */
#include "core/requesturl.h"

#include <QTest>

using namespace zentrova;
using requesturl::Operation;

// Lets Operation be stored in a QVariant, which the test table's column and QFETCH rely on. It
// stands at global scope, ahead of the first use in addColumn.
Q_DECLARE_METATYPE(Operation)

class TestRequestUrl : public QObject {
    Q_OBJECT
private slots:
    void encodeSegment_data();
    void encodeSegment();
    void requestUrl_data();
    void requestUrl();
    void invalidUrl_data();
    void invalidUrl();
    void dotsInsideATokenAreKept();
};

void TestRequestUrl::encodeSegment_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");

    // Letters, digits and these four marks are the unreserved characters of RFC 3986; the other
    // characters in this table are percent-encoded.
    QTest::newRow("unreserved kept") << u"AZaz09-._~"_qs << QByteArray("AZaz09-._~");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("slash") << u"a/b"_qs << QByteArray("a%2Fb");
    QTest::newRow("question mark") << u"a?b"_qs << QByteArray("a%3Fb");
    QTest::newRow("hash") << u"a#b"_qs << QByteArray("a%23b");
    QTest::newRow("percent") << u"50%"_qs << QByteArray("50%25");
    // Input is taken as plain text, never as something already encoded: the "%" becomes "%25", so
    // "a%2Fb" gives "a%252Fb" and decoding once returns the original token.
    QTest::newRow("already encoded stays literal") << u"a%2Fb"_qs << QByteArray("a%252Fb");
    QTest::newRow("blank") << u"a b"_qs << QByteArray("a%20b");
    QTest::newRow("plus") << u"a+b"_qs << QByteArray("a%2Bb");
    // A path segment may legally carry these unescaped, but the encoder escapes them too, so "!"
    // (0x21) becomes "%21".
    QTest::newRow("sub-delims and colon/at")
        << u"!$&'()*,;=:@"_qs << QByteArray("%21%24%26%27%28%29%2A%2C%3B%3D%3A%40");
    QTest::newRow("brackets and backslash") << u"[\\]"_qs << QByteArray("%5B%5C%5D");
    // The text is encoded as UTF-8 first: U+00E7 is the two octets C3 A7. The comparison is exact,
    // so lower-case hex digits would fail.
    QTest::newRow("c cedilla, upper-case hex") << u"ç"_qs << QByteArray("%C3%A7");
    QTest::newRow("a tilde") << u"ã"_qs << QByteArray("%C3%A3");
    QTest::newRow("word with accents") << u"ação"_qs << QByteArray("a%C3%A7%C3%A3o");
    // In a QString this is a surrogate pair. The two halves must be joined into one code point
    // before encoding to give these four octets.
    QTest::newRow("emoji, four octets") << u"😀"_qs << QByteArray("%F0%9F%98%80");
    QTest::newRow("control characters") << u"\t\n"_qs << QByteArray("%09%0A");
    QTest::newRow("no-break space") << u"\u00A0"_qs << QByteArray("%C2%A0");
}

void TestRequestUrl::encodeSegment() {
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);
    QCOMPARE(requesturl::encodeSegment(text), encoded);
}

void TestRequestUrl::requestUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("token");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("address");

    const QString base = u"https://api.example.com.br/api"_qs;
    QTest::newRow("panel") << base << u"abc"_qs << Operation::Panel
                           << QByteArray("https://api.example.com.br/api/panel/abc");
    QTest::newRow("tickets") << base << u"abc"_qs << Operation::Tickets
                             << QByteArray("https://api.example.com.br/api/panel/abc/tickets");
    QTest::newRow("stats") << base << u"abc"_qs << Operation::Stats
                           << QByteArray("https://api.example.com.br/api/panel/abc/stats");
    // Slashes at the end of the base are dropped before "/panel" is added, so no empty segment
    // appears, whether the base ends in one or in two.
    QTest::newRow("trailing slash") << base + u"/"_qs << u"abc"_qs << Operation::Stats
                                    << QByteArray("https://api.example.com.br/api/panel/abc/stats");
    QTest::newRow("two trailing slashes")
        << base + u"//"_qs << u"abc"_qs << Operation::Tickets
        << QByteArray("https://api.example.com.br/api/panel/abc/tickets");
    QTest::newRow("slash in token")
        << base << u"a/b"_qs << Operation::Tickets
        << QByteArray("https://api.example.com.br/api/panel/a%2Fb/tickets");
    QTest::newRow("query and fragment marks in token")
        << base << u"a?b#c"_qs << Operation::Stats
        << QByteArray("https://api.example.com.br/api/panel/a%3Fb%23c/stats");
    // Traced by character: "1" stays, "%" becomes "%25", the blank becomes "%20" and "a" stays,
    // giving "1%25%20a".
    QTest::newRow("percent and blank in token")
        << base << u"1% a"_qs << Operation::Panel
        << QByteArray("https://api.example.com.br/api/panel/1%25%20a");
    QTest::newRow("non-ASCII token") << base << u"çã😀"_qs << Operation::Panel
                                     << QByteArray("https://api.example.com.br/api/panel/"
                                                   "%C3%A7%C3%A3%F0%9F%98%80");
    QTest::newRow("port kept") << u"https://127.0.0.1:8443/api/"_qs << u"t"_qs << Operation::Panel
                               << QByteArray("https://127.0.0.1:8443/api/panel/t");
    // Without a path in the base, "panel" becomes the first segment after the host.
    QTest::newRow("base without path") << u"https://h.example/"_qs << u"t"_qs << Operation::Stats
                                       << QByteArray("https://h.example/panel/t/stats");
    // Host and token are encoded by different rules: a non-ASCII host turns into its "xn--" form,
    // whereas a token would be percent-encoded.
    QTest::newRow("international host in ACE form")
        << u"https://zentrová.example/api"_qs << u"t"_qs << Operation::Panel
        << QByteArray("https://xn--zentrov-nwa.example/api/panel/t");
}

void TestRequestUrl::requestUrl() {
    QFETCH(QString, base);
    QFETCH(QString, token);
    QFETCH(Operation, operation);
    QFETCH(QByteArray, address);

    QCOMPARE(requesturl::requestAddress(base, token, operation), address);
    const std::optional<QUrl> url = requesturl::requestUrl(base, token, operation);
    // QVERIFY returns from the slot on failure, so the dereferences below are reached only with a
    // URL present.
    QVERIFY(url.has_value());
    // What goes on the wire: the encoded form, unchanged by QUrl.
    QCOMPARE(url->toEncoded(), address);
    // The token stays one segment right after "panel".
    const QList<QByteArray> segments = url->path(QUrl::FullyEncoded).toUtf8().split('/');
    // The path starts with a slash, so segment 0 is empty and a match must lie above 0.
    // "/api/panel/abc" splits into "", "api", "panel", "abc" and gives 2.
    const qsizetype panel = segments.indexOf("panel");
    QVERIFY(panel > 0);
    QCOMPARE(segments.value(panel + 1), requesturl::encodeSegment(token));
    const int expectedAfter = operation == Operation::Panel ? 0 : 1;
    // Counts what follows the token. "/api/panel/abc/stats" has 5 segments with "panel" at 2, so 5
    // - 2 - 2 leaves 1, the operation's name; the Panel operation leaves 0.
    QCOMPARE(segments.size() - panel - 2, expectedAfter);
    QVERIFY(!url->hasQuery());
    QVERIFY(!url->hasFragment());
}

void TestRequestUrl::invalidUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("token");
    const QString base = u"https://h.example/api"_qs;
    QTest::newRow("empty base") << QString() << u"abc"_qs;
    QTest::newRow("no scheme") << u"api.example.com/api"_qs << u"abc"_qs;
    QTest::newRow("relative path") << u"/api"_qs << u"abc"_qs;
    QTest::newRow("no host") << u"https:///api"_qs << u"abc"_qs;
    QTest::newRow("query in base") << u"https://h.example/api?x=1"_qs << u"abc"_qs;
    QTest::newRow("fragment in base") << u"https://h.example/api#top"_qs << u"abc"_qs;
    // Port numbers end at 65535.
    QTest::newRow("bad port") << u"https://h.example:99999/api"_qs << u"abc"_qs;
    // The network layer would resolve these and leave /panel.
    QTest::newRow("token is a dot") << base << u"."_qs;
    QTest::newRow("token is two dots") << base << u".."_qs;
}

void TestRequestUrl::invalidUrl() {
    QFETCH(QString, base);
    QFETCH(QString, token);
    // The token is the last segment for Panel and an inner one for the other two, so a bad input
    // has to be refused in both positions.
    for (const Operation operation : {Operation::Panel, Operation::Tickets, Operation::Stats})
        QVERIFY(!requesturl::requestUrl(base, token, operation).has_value());
}

// Only a segment of exactly one or two dots has a special meaning in a path. Three dots are an
// ordinary name, so refusing tokens made of dots in general would be too strict.
void TestRequestUrl::dotsInsideATokenAreKept() {
    const std::optional<QUrl> url =
        requesturl::requestUrl(u"https://h.example/api"_qs, u"..."_qs, Operation::Stats);
    QVERIFY(url.has_value());
    QCOMPARE(url->toEncoded(), QByteArray("https://h.example/api/panel/.../stats"));
}

QTEST_GUILESS_MAIN(TestRequestUrl)
#include "tst_requesturl.moc"
