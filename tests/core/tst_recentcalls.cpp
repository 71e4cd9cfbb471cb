#include "core/recentcalls.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

using namespace zentrova;

namespace {

Ticket ticket(const QString &label, std::optional<double> weight = std::nullopt,
              TicketStatus::Value status = TicketStatus::Done) {
    Ticket t;
    t.label = label;
    t.window = QStringLiteral("Guichê 1");
    t.status = status;
    t.priorityWeight = weight;
    return t;
}

QString statusName(TicketStatus::Value status) {
    return QString::fromLatin1(QMetaEnum::fromType<TicketStatus::Value>().valueToKey(status))
        .toLower();
}

// The list as "label status" entries, with a "!" after a ticket marked priority.
QStringList shown(const QList<Ticket> &tickets) {
    QStringList out;
    for (const Ticket &t : tickets)
        out << t.labelText() + QLatin1Char(' ') + statusName(t.status) +
                   (t.priority ? QStringLiteral("!") : QString());
    return out;
}

// One step of a script: "call A1 [weight]", "status A1 serving", "clear", "reset", "load A B",
// "weight 2" or "weight none".
void apply(RecentCalls &calls, const QString &step) {
    const QStringList words = step.split(QLatin1Char(' '));
    const QString &verb = words.first();
    if (verb == QLatin1String("call")) {
        calls.call(ticket(words.at(1),
                          words.size() > 2 ? std::optional(words.at(2).toDouble()) : std::nullopt));
    } else if (verb == QLatin1String("status")) {
        const QMetaEnum statuses = QMetaEnum::fromType<TicketStatus::Value>();
        QString key = words.at(2);
        key[0] = key[0].toUpper();
        calls.updateStatus(words.at(1),
                           TicketStatus::Value(statuses.keyToValue(key.toLatin1().constData())));
    } else if (verb == QLatin1String("clear")) {
        calls.clearCurrent();
    } else if (verb == QLatin1String("reset")) {
        calls.clear();
    } else if (verb == QLatin1String("load")) {
        QList<Ticket> list;
        for (const QString &label : words.mid(1))
            list << ticket(label, 3);
        calls.load(list);
    } else if (verb == QLatin1String("weight")) {
        calls.setMinPriorityWeight(words.at(1) == QLatin1String("none")
                                       ? std::nullopt
                                       : std::optional(words.at(1).toDouble()));
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

class TestRecentCalls : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void qmlSeesTicketsOrNull();
};

// Starting from an empty owner: the steps, then the list, the current call's label, and how
// often each change signal came. A step that changes nothing shown signals nothing.
void TestRecentCalls::rules_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("listChanges");
    QTest::addColumn<int>("currentChanges");

    QTest::newRow("a call is current and first, as called")
        << QStringList{"load L0 L1", "call A1"} << QStringList{"A1 called", "L0 done", "L1 done"}
        << "A1" << 2 << 1;
    QTest::newRow("a load is kept whole; a call cuts to five")
        << QStringList{"load L0 L1 L2 L3 L4 L5 L6", "call A1"}
        << QStringList{"A1 called", "L0 done", "L1 done", "L2 done", "L3 done"} << "A1" << 2 << 1;
    QTest::newRow("the same ticket twice stands twice")
        << QStringList{"call A7", "call A7"} << QStringList{"A7 called", "A7 called"} << "A7" << 2
        << 1;
    QTest::newRow("a status update changes every row with its label")
        << QStringList{"call A1", "call B2", "call A1", "status A1 serving"}
        << QStringList{"A1 serving", "B2 called", "A1 serving"} << "A1" << 4 << 3;
    QTest::newRow("a status update of an unknown label changes nothing")
        << QStringList{"call A1", "status Z9 serving"} << QStringList{"A1 called"} << "A1" << 1
        << 1;
    QTest::newRow("a status update to the status held changes nothing")
        << QStringList{"call A1", "status A1 called"} << QStringList{"A1 called"} << "A1" << 1 << 1;
    QTest::newRow("clearing the card keeps the list")
        << QStringList{"call A1", "clear", "clear"} << QStringList{"A1 called"} << "" << 1 << 2;
    QTest::newRow("a new load keeps the card")
        << QStringList{"call A1", "load L0"} << QStringList{"L0 done"} << "A1" << 2 << 1;
    QTest::newRow("a reset empties both")
        << QStringList{"load L0", "call A1", "reset", "reset"} << QStringList{} << "" << 3 << 2;
    QTest::newRow("priority follows the unit's weight")
        << QStringList{"weight 2", "load L0", "call A1 1", "call P1 5"}
        << QStringList{"P1 called!", "A1 called", "L0 done!"} << "P1" << 3 << 2;
    QTest::newRow("a new weight marks every ticket again")
        << QStringList{"load L0", "call P1 5", "weight 4"} << QStringList{"P1 called!", "L0 done"}
        << "P1" << 3 << 2;
    QTest::newRow("a weight that changes no marking signals nothing")
        << QStringList{"weight 9", "load L0", "call P1 5", "weight 8", "weight none"}
        << QStringList{"P1 called", "L0 done"} << "P1" << 2 << 1;
}

void TestRecentCalls::rules() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, list);
    QFETCH(QString, current);
    QFETCH(int, listChanges);
    QFETCH(int, currentChanges);

    RecentCalls calls;
    QSignalSpy listSpy(&calls, &RecentCalls::ticketsChanged);
    QSignalSpy currentSpy(&calls, &RecentCalls::currentChanged);
    for (const QString &step : steps)
        apply(calls, step);

    QCOMPARE(shown(calls.list()), list);
    QCOMPARE(calls.currentTicket() ? calls.currentTicket()->labelText() : QString(), current);
    QCOMPARE(listSpy.count(), listChanges);
    QCOMPARE(currentSpy.count(), currentChanges);
}

// What the screens read: Ticket values, newest first, and null for no current call.
void TestRecentCalls::qmlSeesTicketsOrNull() {
    RecentCalls calls;
    QCOMPARE(calls.current(), QVariant::fromValue(nullptr));
    QVERIFY(calls.tickets().isEmpty());
    calls.load({ticket(QStringLiteral("L0"))});
    calls.call(ticket(QStringLiteral("A1")));
    const QVariantList tickets = calls.tickets();
    QCOMPARE(tickets.size(), 2);
    QCOMPARE(tickets.at(0).value<Ticket>(), calls.list().at(0));
    QCOMPARE(tickets.at(1).value<Ticket>().labelText(), QStringLiteral("L0"));
    QCOMPARE(calls.current().value<Ticket>(), *calls.currentTicket());
}

QTEST_GUILESS_MAIN(TestRecentCalls)
#include "tst_recentcalls.moc"
