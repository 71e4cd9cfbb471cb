// Texts from the service and the broadcast server are bounded where they enter the panel: what
// the screens draw and the speech engine reads is at most 200 characters, free of control and
// bidirectional-override characters, whichever way the record came in.
#include "core/ticket.h"
#include "testing/livefixture.h"

#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

namespace {

const QString emoji = QStringLiteral("\U0001F600"); // one character, two UTF-16 units

QString repeated(const QString &piece, int times) {
    return piece.repeated(times);
}

QByteArray compact(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The id goes out as a JSON number; restRecords() expects it back as the string "42".
QByteArray panelBodyNamed(const QString &unitName, const QString &workspaceName) {
    return compact(QJsonObject{{"unit", QJsonObject{{"id", 42}, {"name", unitName}}},
                               {"workspace", QJsonObject{{"name", workspaceName}}}});
}

// Status and weight are fixed so that the tests can tell whether bounding the three texts disturbs
// the rest of the record.
QJsonObject ticketWithTexts(const QString &label, const QString &service, const QString &window) {
    return QJsonObject{{"label", label},
                       {"service", service},
                       {"window", window},
                       {"status", "done"},
                       {"priority_weight", 3}};
}

QByteArray ticketListOf(const QList<QJsonObject> &tickets) {
    QJsonArray list;
    for (const QJsonObject &t : tickets)
        list.append(t);
    return compact(QJsonObject{{"tickets", list}});
}

// A fixture whose panel loaded over the fake service with the given bodies and whose broadcast
// connection is up with the unit's channel confirmed.
void loadAndConnect(LiveFixture &f, const QByteArray &panel, const QByteArray &tickets) {
    // Each reply is followed by a flush, so that its handling has run before the next step builds
    // on it. The broadcast connection is brought up only after the panel screen is showing.
    QVERIFY(f.http.replyTo(QStringLiteral("/panel/tok"), 200, panel));
    f.scheduler.flush();
    QVERIFY(f.http.replyTo(QStringLiteral("/tickets"), 200, tickets));
    f.scheduler.flush();
    QCOMPARE(f.controller().screen(), PanelController::PanelScreen);
    f.connectAndConfirm();
}

// The announcement the speech engine is expected to get, with label and window inserted as shown:
// "A12" in both places gives "Senha A12, dirija-se ao guichê A12."
QString sentence(const QString &label, const QString &window) {
    return QStringLiteral("Senha ") + label + QStringLiteral(", dirija-se ao guichê ") + window +
           QStringLiteral(".");
}

} // namespace

// The same table of texts is sent through both ways into the panel, the REST records and the
// broadcast call, so a bound applied on only one of them fails. The third test covers what
// bounding could break: matching an update to its row.
class TestTextBounds : public QObject {
    Q_OBJECT

private slots:
    void restRecords_data();
    void restRecords();
    void broadcastCall_data();
    void broadcastCall();
    void statusUpdateFindsItsRow_data();
    void statusUpdateFindsItsRow();

private:
    // Not a slot, so Qt Test does not run it as a test of its own; the two _data functions call it
    // to fill their tables.
    void texts();
};

// Each row: a text as it came over the wire, and as the panel then shows and speaks it.
void TestTextBounds::texts() {
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("shown");

    const QString x200 = repeated(QStringLiteral("x"), 200);
    QTest::newRow("short") << QStringLiteral("A12") << QStringLiteral("A12");
    QTest::newRow("accents and blanks kept")
        << QStringLiteral(" Guichê  Ação ") << QStringLiteral(" Guichê  Ação ");
    QTest::newRow("exactly 200") << x200 << x200;
    // The differing last character shows which end is cut: the first 200 characters stay.
    QTest::newRow("201 cut to 200") << x200 + QStringLiteral("y") << x200;
    QTest::newRow("400,000 characters") << repeated(QStringLiteral("x"), 400000) << x200;
    // The limit counts characters, not UTF-16 units. 199 letters and one emoji are 200 characters
    // but 201 units, so a cut at 200 units would leave half a surrogate pair at the end.
    QTest::newRow("pair at the cut stays whole")
        << repeated(QStringLiteral("x"), 199) + emoji + emoji
        << repeated(QStringLiteral("x"), 199) + emoji;
    // The result is 400 UTF-16 units long, so its size() may exceed 200 without breaking the
    // limit.
    QTest::newRow("200 pairs are 200 characters") << repeated(emoji, 300) << repeated(emoji, 200);
    // QStringLiteral takes its length from the array, so the embedded NUL does not end the text.
    // Removed characters leave no blank behind.
    QTest::newRow("C0 controls removed")
        << QStringLiteral("A\u0000B\tC\nD\rE\u001F") << QStringLiteral("ABCDE");
    QTest::newRow("DEL and C1 controls removed")
        << QStringLiteral("A\u007FB\u0080C\u0085D\u009F") << QStringLiteral("ABCD");
    QTest::newRow("bidi embeddings and overrides removed")
        << QStringLiteral("\u202AA\u202B1\u202C2\u202D3\u202E") << QStringLiteral("A123");
    QTest::newRow("bidi isolates removed")
        << QStringLiteral("\u2066A\u2067B\u2068C\u2069") << QStringLiteral("ABC");
    QTest::newRow("Arabic letter mark, LRM and RLM removed")
        << QStringLiteral("\u061CA\u200EB\u200FC") << QStringLiteral("ABC");
    QTest::newRow("zero-width space, joiners and word joiner removed")
        << QStringLiteral("A\u200BB\u200CC\u200DD\u2060E") << QStringLiteral("ABCDE");
    QTest::newRow("line and paragraph separators removed")
        << QStringLiteral("A\u2028B\u2029C") << QStringLiteral("ABC");
    QTest::newRow("byte order mark removed")
        << QStringLiteral("\uFEFFA12\uFEFF") << QStringLiteral("A12");
    QTest::newRow("interlinear annotation marks removed")
        << QStringLiteral("A\uFFF9B\uFFFAC\uFFFB") << QStringLiteral("ABC");
    // These sit directly beside removed characters and must survive, which pins both ends of the
    // ranges: U+061B and U+061D enclose the removed U+061C, U+200A comes just before U+200B, and
    // U+2010 just after U+200F. Widening a range by one character fails here.
    QTest::newRow("neighbours of the ranges kept")
        << QStringLiteral("\u0020\u00A0\u061B\u061D\u200A\u2010\u2027\u202F\u205F\u2061"
                          "\u2065\u206A\u2070\uFEFE\uFFF8\uFFFC")
        << QStringLiteral("\u0020\u00A0\u061B\u061D\u200A\u2010\u2027\u202F\u205F\u2061"
                          "\u2065\u206A\u2070\uFEFE\uFFF8\uFFFC");
    // Cutting first would keep 200 override characters and then remove them all, leaving an empty
    // text instead of 200 letters.
    QTest::newRow("removal comes before the cut")
        << repeated(QStringLiteral("\u202E"), 300) + repeated(QStringLiteral("x"), 250) << x200;
    // Removal leaves 100 a's and 150 b's; the cut to 200 then keeps all the a's and the first 100
    // b's.
    QTest::newRow("controls inside a long text")
        << repeated(QStringLiteral("a"), 100) + repeated(QStringLiteral("\u0000"), 200) +
               repeated(QStringLiteral("b"), 150)
        << repeated(QStringLiteral("a"), 100) + repeated(QStringLiteral("b"), 100);
    // The text may end up empty, but its record is not dropped: both tests still expect the ticket
    // in the list.
    QTest::newRow("nothing but controls") << QStringLiteral("\u0000\u202E\u2066") << QString();
}

void TestTextBounds::restRecords_data() {
    texts();
}

// The ticket list and the panel record, through the real service client and controller.
void TestTextBounds::restRecords() {
    QFETCH(QString, received);
    QFETCH(QString, shown);
    LiveFixture f;
    // One row's text fills the unit and workspace names as well as the ticket's label, service and
    // window, so each field is bounded separately by the same rule.
    loadAndConnect(f, panelBodyNamed(received, received),
                   ticketListOf({ticketWithTexts(received, received, received)}));

    QCOMPARE(f.session->unitStore().unitName(), shown);
    QCOMPARE(f.session->unitStore().workspaceName(), shown);
    QCOMPARE(f.session->unitStore().unit()->name, shown);
    QCOMPARE(f.session->unitStore().unit()->id, QStringLiteral("42"));

    QCOMPARE(f.controller().calls()->list().size(), 1);
    const Ticket row = f.controller().calls()->list().first();
    QCOMPARE(row.labelText(), shown);
    QCOMPARE(row.service, shown);
    QCOMPARE(row.window, shown);
    // Everything else of the record as received.
    QCOMPARE(row.status, TicketStatus::Done);
    QCOMPARE(row.priorityWeight, std::optional<double>(3));
}

void TestTextBounds::broadcastCall_data() {
    texts();
}

// A TicketCalled frame through the connection's and the feed's decoding: the card, the head of
// the list and the spoken sentence.
void TestTextBounds::broadcastCall() {
    QFETCH(QString, received);
    QFETCH(QString, shown);
    LiveFixture f;
    // Two tickets are loaded beforehand, so the call must bring the list to three.
    loadAndConnect(f, LiveFixture::panelBody(42), LiveFixture::ticketsBody(2));

    f.call(ticketWithTexts(received, received, received));
    QVERIFY(f.controller().calls()->currentTicket().has_value());
    const Ticket card = f.controller().calls()->current().value<Ticket>();
    QCOMPARE(card.labelText(), shown);
    QCOMPARE(card.service, shown);
    QCOMPARE(card.window, shown);
    // The record built for this call says "done", yet a called ticket shows as Called: here the
    // status follows from the event and not from the record.
    QCOMPARE(card.status, TicketStatus::Called);
    QCOMPARE(card.priorityWeight, std::optional<double>(3));
    QVERIFY(f.controller().calls()->list().first() == card);
    QCOMPARE(f.controller().calls()->list().size(), 3);

    // Speech comes after a delay on the virtual clock. Comparing the whole list also checks that
    // the call is spoken only once.
    f.scheduler.advance(320);
    QCOMPARE(f.speech.saidTexts(), QStringList{sentence(shown, shown)});
}

// A status update names its ticket by the label as the service sent it; the row holds the
// bounded label. Both sides are bounded alike, so the update still finds its row.
void TestTextBounds::statusUpdateFindsItsRow_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("calledLive");
    QTest::addColumn<QString>("updateLabel");
    QTest::addColumn<QString>("statusAfter");

    const QString longLabel = repeated(QStringLiteral("A"), 5000);
    const QString bidiLabel = QStringLiteral("\u202EP004\u202C");
    // Cut to 200 characters this is 199 nines and one whole emoji. Splitting the pair on one side
    // only would make the labels differ and lose the update.
    const QString pairLabel = repeated(QStringLiteral("9"), 199) + emoji + emoji;
    // Every label is tried both for a ticket from the initial list and for one that arrived as a
    // call, since the two take different ways into the list.
    for (const bool live : {false, true}) {
        const char *way = live ? "called live" : "loaded";
        // The status a row has before the update: a loaded ticket keeps the record's "done", a
        // called one has become "called".
        const QString unchanged = live ? QStringLiteral("called") : QStringLiteral("done");
        QTest::addRow("%s, short", way) << "A1" << live << "A1"
                                        << "serving";
        QTest::addRow("%s, long", way) << longLabel << live << longLabel << "serving";
        QTest::addRow("%s, bidi override", way) << bidiLabel << live << bidiLabel << "serving";
        QTest::addRow("%s, pair at the cut", way) << pairLabel << live << pairLabel << "serving";
        // Both labels are cut to 200 characters, but to different ones, so the update must not
        // touch the row.
        QTest::addRow("%s, another long label", way)
            << longLabel << live << repeated(QStringLiteral("B"), 5000) << unchanged;
    }
}

void TestTextBounds::statusUpdateFindsItsRow() {
    QFETCH(QString, label);
    QFETCH(bool, calledLive);
    QFETCH(QString, updateLabel);
    QFETCH(QString, statusAfter);
    LiveFixture f;
    const QJsonObject record = ticketWithTexts(label, QStringLiteral("Geral"), QStringLiteral("1"));
    // Either the record is in the first ticket list, or that list is empty and the call brings it.
    // Both ways leave exactly one row before the update.
    loadAndConnect(f, LiveFixture::panelBody(42),
                   ticketListOf(calledLive ? QList<QJsonObject>{} : QList<QJsonObject>{record}));
    if (calledLive)
        f.call(record);
    QCOMPARE(f.controller().calls()->list().size(), 1);

    // The update carries the full label as received, so the match depends on bounding it by the
    // same rule as the row.
    f.statusUpdate(updateLabel, QStringLiteral("serving"));
    // An update whose label matches nothing must not add a row either.
    QCOMPARE(f.controller().calls()->list().size(), 1);
    QCOMPARE(f.ticketStatuses().first(), statusAfter);
}

QTEST_GUILESS_MAIN(TestTextBounds)
#include "tst_textbounds.moc"
