/*
 * Runs the list of recent calls through short scripts and compares its rows, its current call and
 * its notifications with a table. For each script, apply() turns a step into a method call,
 * recordChanges() writes the model's signals down as text in the order they come, and shown()
 * renders the tickets in the same short form as the table. Two more tests read the model through
 * its roles, as a view does, and hand it finished tickets through showTickets().
 */
#include "core/recentcalls.h"

#include <QAbstractItemModelTester>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace zentrova;

namespace {

// The status is done unless given, yet the table expects "called" after a call: setting that
// status is the work of call(), not of the ticket passed in.
Ticket ticket(const QString &label, std::optional<double> weight = std::nullopt,
              TicketStatus::Value status = TicketStatus::Done) {
    Ticket t;
    t.label = label;
    t.window = QStringLiteral("Guichê 1");
    t.status = status;
    t.priorityWeight = weight;
    return t;
}

// Lower case matches the way the scripts write a status. A value that is not in the enum has no
// key and gives an empty name.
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
    // Splits at single spaces, so labels cannot contain one. The words a verb needs must be there,
    // because at() does not allow an index past the end.
    const QStringList words = step.split(QLatin1Char(' '));
    const QString &verb = words.first();
    if (verb == QLatin1String("call")) {
        // Without a third word the ticket has no weight at all, which is not the same as a weight
        // of 0.
        calls.call(ticket(words.at(1),
                          words.size() > 2 ? std::optional(words.at(2).toDouble()) : std::nullopt));
    } else if (verb == QLatin1String("status")) {
        const QMetaEnum statuses = QMetaEnum::fromType<TicketStatus::Value>();
        // The enum's keys begin with a capital, so "serving" has to become "Serving" before the
        // lookup.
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
        // Loaded tickets weigh 3. That is why a minimum of 2 marks them as priority and a minimum
        // of 4 or 9 does not.
        for (const QString &label : words.mid(1))
            list << ticket(label, 3);
        calls.load(list);
    } else if (verb == QLatin1String("weight")) {
        calls.setMinPriorityWeight(words.at(1) == QLatin1String("none")
                                       ? std::nullopt
                                       : std::optional(words.at(1).toDouble()));
    } else {
        // QFAIL leaves only this function, so rules() has to ask after each step whether the test
        // has failed.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// Records the model's notifications in order: "reset", "insert 0-0", "remove 4-4",
// "data 2-2 status".
void recordChanges(RecentCalls &calls, QStringList &out) {
    const QHash<int, QByteArray> names = calls.roleNames();
    // The lambdas keep a reference to the list, which therefore has to exist for as long as the
    // model signals.
    QObject::connect(&calls, &QAbstractItemModel::modelReset, [&out] { out << "reset"; });
    QObject::connect(&calls, &QAbstractItemModel::rowsInserted,
                     [&out](const QModelIndex &, int first, int last) {
                         out << QStringLiteral("insert %1-%2").arg(first).arg(last);
                     });
    QObject::connect(&calls, &QAbstractItemModel::rowsRemoved,
                     [&out](const QModelIndex &, int first, int last) {
                         out << QStringLiteral("remove %1-%2").arg(first).arg(last);
                     });
    // No row of the table expects a move or a layout change. They are recorded so that one would
    // appear as an extra entry and fail the comparison.
    QObject::connect(&calls, &QAbstractItemModel::rowsMoved, [&out] { out << "move"; });
    QObject::connect(&calls, &QAbstractItemModel::layoutChanged, [&out] { out << "layout"; });
    QObject::connect(
        &calls, &QAbstractItemModel::dataChanged,
        [&out, names](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
            // The roles become part of the text, so an update that named both status and priority
            // would read "data 0-0 status,priority" and not pass for "data 0-0 status".
            QStringList roleNames;
            for (int role : roles)
                roleNames << QString::fromLatin1(names.value(role, "?"));
            out << QStringLiteral("data %1-%2 %3")
                       .arg(from.row())
                       .arg(to.row())
                       .arg(roleNames.join(QLatin1Char(',')));
        });
}

} // namespace

class TestRecentCalls : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void rowsReadAsTheScreensReadThem();
    void shownTickets_data();
    void shownTickets();
};

// Starting from an empty owner: the steps, then the list, the current call, the model's
// notifications in order and how often the current call signalled. Rows change in place where
// they can: a call inserts the new row (after removing the oldest when five are held), a status
// update or a new marking changes the rows it touches, and only a new list resets. A step that
// changes nothing shown signals nothing.
void TestRecentCalls::rules_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("currentChanges");

    QTest::newRow("a call is current and first, as called")
        << QStringList{"load L0 L1", "call A1"} << QStringList{"A1 called", "L0 done", "L1 done"}
        << "A1 called" << QStringList{"reset", "insert 0-0"} << 1;
    // Of seven tickets L0 to L4 are kept. The call removes row 4 before it inserts at 0, so the
    // count goes 5, 4, 5 and does not reach six in between.
    QTest::newRow("a load keeps its first five; a call cuts to five")
        << QStringList{"load L0 L1 L2 L3 L4 L5 L6", "call A1"}
        << QStringList{"A1 called", "L0 done", "L1 done", "L2 done", "L3 done"} << "A1 called"
        << QStringList{"reset", "remove 4-4", "insert 0-0"} << 1;
    // The first five calls only insert. The sixth and the seventh each remove row 4 first, which
    // drops A1 and then A2.
    QTest::newRow("calls stand newest first, five of them")
        << QStringList{"call A1", "call A2", "call A3", "call A4", "call A5", "call A6", "call A7"}
        << QStringList{"A7 called", "A6 called", "A5 called", "A4 called", "A3 called"}
        << "A7 called"
        << QStringList{"insert 0-0", "insert 0-0", "insert 0-0", "insert 0-0", "insert 0-0",
                       "remove 4-4", "insert 0-0", "remove 4-4", "insert 0-0"}
        << 7;
    // The second call adds a row, but the card shows the same ticket as before, so the current
    // call signals once and not twice.
    QTest::newRow("the same ticket twice stands twice")
        << QStringList{"call A7", "call A7"} << QStringList{"A7 called", "A7 called"} << "A7 called"
        << QStringList{"insert 0-0", "insert 0-0"} << 1;
    // Six calls, five inserts: at the sixth, dropping the oldest row and adding an equal one would
    // leave the same five rows, so nothing is signalled.
    QTest::newRow("calling the ticket every row holds changes nothing")
        << QStringList{"call A7", "call A7", "call A7", "call A7", "call A7", "call A7"}
        << QStringList(5, "A7 called") << "A7 called" << QStringList(5, "insert 0-0") << 1;
    // Rows 0 and 2 signal separately because row 1 between them stays as it is. The three signals
    // of the current call come from the three calls; the update adds none.
    QTest::newRow("a status update changes every row with its label, not the card")
        << QStringList{"call A1", "call B2", "call A1", "status A1 serving"}
        << QStringList{"A1 serving", "B2 called", "A1 serving"} << "A1 called"
        << QStringList{"insert 0-0", "insert 0-0", "insert 0-0", "data 0-0 status",
                       "data 2-2 status"}
        << 3;
    QTest::newRow("a status update of a loaded row changes that row")
        << QStringList{"load L0 L1 L2", "status L1 skipped"}
        << QStringList{"L0 done", "L1 skipped", "L2 done"} << ""
        << QStringList{"reset", "data 1-1 status"} << 0;
    QTest::newRow("a status update of an unknown label changes nothing")
        << QStringList{"call A1", "status Z9 serving"} << QStringList{"A1 called"} << "A1 called"
        << QStringList{"insert 0-0"} << 1;
    QTest::newRow("a status update to the status held changes nothing")
        << QStringList{"call A1", "status A1 called"} << QStringList{"A1 called"} << "A1 called"
        << QStringList{"insert 0-0"} << 1;
    // One signal for the call and one for the first clear. The second clear finds the card already
    // empty.
    QTest::newRow("clearing the card keeps the list")
        << QStringList{"call A1", "clear", "clear"} << QStringList{"A1 called"} << ""
        << QStringList{"insert 0-0"} << 2;
    QTest::newRow("a new load keeps the card")
        << QStringList{"call A1", "load L0"} << QStringList{"L0 done"} << "A1 called"
        << QStringList{"insert 0-0", "reset"} << 1;
    QTest::newRow("a load of the list held changes nothing")
        << QStringList{"load L0 L1", "load L0 L1"} << QStringList{"L0 done", "L1 done"} << ""
        << QStringList{"reset"} << 0;
    // The first "reset" entry comes from the load, the other from the first reset step. The second
    // such step finds nothing left to empty.
    QTest::newRow("a reset empties both")
        << QStringList{"load L0", "call A1", "reset", "reset"} << QStringList{} << ""
        << QStringList{"reset", "insert 0-0", "reset"} << 2;
    // Setting the minimum on an empty list signals nothing. With a minimum of 2 the weights 3 and
    // 5 are marked and 1 is not.
    QTest::newRow("priority follows the unit's weight")
        << QStringList{"weight 2", "load L0", "call A1 1", "call P1 5"}
        << QStringList{"P1 called!", "A1 called", "L0 done!"} << "P1 called!"
        << QStringList{"reset", "insert 0-0", "insert 0-0"} << 2;
    // Nothing is marked while there is no minimum. With 4, P1 at weight 5 becomes priority and L0
    // at 3 does not, so only row 0 signals. The card shows P1 too, hence its second signal.
    QTest::newRow("a new weight marks every ticket again, in place")
        << QStringList{"load L0", "call P1 5", "weight 4"} << QStringList{"P1 called!", "L0 done"}
        << "P1 called!" << QStringList{"reset", "insert 0-0", "data 0-0 priority"} << 2;
    // The weights 3 and 5 lie below both 9 and 8, and without a minimum nothing is marked either,
    // so the marking stays the same throughout.
    QTest::newRow("a weight that changes no marking signals nothing")
        << QStringList{"weight 9", "load L0", "call P1 5", "weight 8", "weight none"}
        << QStringList{"P1 called", "L0 done"} << "P1 called" << QStringList{"reset", "insert 0-0"}
        << 1;
}

void TestRecentCalls::rules() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, list);
    QFETCH(QString, current);
    QFETCH(QStringList, changes);
    QFETCH(int, currentChanges);

    RecentCalls calls;
    // Checks every notification against the rows before and after it.
    QAbstractItemModelTester tester(&calls, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Recording begins before the first step, so the list holds all that the script causes.
    QStringList changed;
    recordChanges(calls, changed);
    QSignalSpy currentSpy(&calls, &RecentCalls::currentChanged);
    // Starts with the 0 of the empty list, so that the first signal is also compared with the
    // count before it.
    QList<int> counts{0};
    connect(&calls, &RecentCalls::countChanged, [&] { counts << calls.count(); });
    for (const QString &step : steps) {
        apply(calls, step);
        if (QTest::currentTestFailed())
            return;
        // Asked after each step and not only at the end, since a later step could cut an overlong
        // list again.
        QVERIFY(calls.count() <= RecentCalls::kept);
    }

    QCOMPARE(shown(calls.list()), list);
    QCOMPARE(calls.rowCount(), list.size());
    // No current call compares as an empty string, which is how the table writes it.
    QCOMPARE(calls.currentTicket() ? shown({*calls.currentTicket()}).first() : QString(), current);
    QCOMPARE(changed, changes);
    QCOMPARE(currentSpy.count(), currentChanges);
    // The count signals each change of the row count, and only those.
    QVERIFY(std::adjacent_find(counts.cbegin(), counts.cend()) == counts.cend());
    // Together with the check above: two equal neighbours would mean a signal without a change,
    // and a wrong last value a change without a signal.
    QCOMPARE(counts.last(), list.size());
}

// What the screens read: each row's roles, newest first, and the current call as a Ticket or
// null.
void TestRecentCalls::rowsReadAsTheScreensReadThem() {
    RecentCalls calls;
    // The variant holds a null pointer and is not itself invalid. QML reads the first as null and
    // the second as undefined.
    QCOMPARE(calls.current(), QVariant::fromValue(nullptr));
    QCOMPARE(calls.rowCount(), 0);
    const QHash<int, QByteArray> roles = calls.roleNames();
    // Delegates find a role by its name at run time, so a renamed role would break them without
    // any error in the C++ code.
    QCOMPARE(roles.value(RecentCalls::LabelRole), "label");
    QCOMPARE(roles.value(RecentCalls::ServiceRole), "service");
    QCOMPARE(roles.value(RecentCalls::WindowRole), "window");
    QCOMPARE(roles.value(RecentCalls::StatusRole), "status");
    QCOMPARE(roles.value(RecentCalls::PriorityRole), "priority");

    // Set before the tickets arrive, so that L0 with weight 3 is marked as it is loaded, while A1
    // without a weight is not.
    calls.setMinPriorityWeight(2);
    Ticket listed = ticket(QStringLiteral("L0"), 3, TicketStatus::Skipped);
    listed.service = QStringLiteral("Caixa");
    listed.window = QStringLiteral("Guichê 5");
    calls.load({listed});
    calls.call(ticket(QStringLiteral("A1")));
    QCOMPARE(calls.rowCount(), 2);
    const auto read = [&](int row, RecentCalls::Role role) {
        return calls.data(calls.index(row), role);
    };
    QCOMPARE(read(0, RecentCalls::LabelRole), QVariant(QStringLiteral("A1")));
    QCOMPARE(read(0, RecentCalls::StatusRole), QVariant(int(TicketStatus::Called)));
    QCOMPARE(read(0, RecentCalls::PriorityRole), QVariant(false));
    QCOMPARE(read(1, RecentCalls::LabelRole), QVariant(QStringLiteral("L0")));
    QCOMPARE(read(1, RecentCalls::ServiceRole), QVariant(QStringLiteral("Caixa")));
    QCOMPARE(read(1, RecentCalls::WindowRole), QVariant(QStringLiteral("Guichê 5")));
    QCOMPARE(read(1, RecentCalls::StatusRole), QVariant(int(TicketStatus::Skipped)));
    QCOMPARE(read(1, RecentCalls::PriorityRole), QVariant(true));
    // Row 2 is one past the last. The answer has to be an invalid variant, which differs from the
    // empty text of a ticket without a label.
    QVERIFY(!read(2, RecentCalls::LabelRole).isValid());
    QCOMPARE(calls.current().value<Ticket>(), *calls.currentTicket());

    // A ticket the service sent without a label reads as an empty one.
    Ticket unlabelled = ticket(QString());
    // The helper has set an empty label; this takes it away, so that the optional holds nothing.
    unlabelled.label.reset();
    calls.load({unlabelled});
    QCOMPARE(read(0, RecentCalls::LabelRole), QVariant(QString()));
}

// Tickets given as shown, as the gallery, the screen tests and the benchmarks give them: as they
// are, priority included, cut to five.
void TestRecentCalls::shownTickets_data() {
    QTest::addColumn<QVariantList>("given");
    QTest::addColumn<QStringList>("list");

    // Marked without having a weight, while L0 below weighs 9 and is not marked: showTickets() has
    // to keep both as given and not work the mark out anew.
    Ticket marked = ticket(QStringLiteral("P1"), std::nullopt, TicketStatus::Serving);
    marked.priority = true;
    QTest::newRow("Ticket values, priority as given")
        << QVariantList{QVariant::fromValue(marked),
                        QVariant::fromValue(ticket(QStringLiteral("L0"), 9))}
        << QStringList{"P1 serving!", "L0 done"};
    // Statuses come as plain numbers, as a script would give them: 2 is serving, and 4.0 is
    // skipped although it is a double. A3 names no status and becomes unknown.
    QTest::newRow("objects with a Ticket's properties")
        << QVariantList{QVariantMap{{"label", "A1"}, {"status", 2}, {"priority", true}},
                        QVariantMap{{"label", "A2"}, {"status", 4.0}}, QVariantMap{{"label", "A3"}}}
        << QStringList{"A1 serving!", "A2 skipped", "A3 unknown"};
    // Covers a number above the range, one below it and a text. The text is not looked up as a
    // name, so even "called" is unknown.
    QTest::newRow("a status that is none of the statuses is unknown")
        << QVariantList{QVariantMap{{"label", "A1"}, {"status", 9}},
                        QVariantMap{{"label", "A2"}, {"status", -1}},
                        QVariantMap{{"label", "A3"}, {"status", "called"}}}
        << QStringList{"A1 unknown", "A2 unknown", "A3 unknown"};
    // S0 to S6 are given with status 3, which is done. The cut takes S5 and S6 from the end.
    QVariantList seven;
    for (int i = 0; i < 7; ++i)
        seven << QVariantMap{{"label", QStringLiteral("S%1").arg(i)}, {"status", 3}};
    QTest::newRow("seven: the first five")
        << seven << QStringList{"S0 done", "S1 done", "S2 done", "S3 done", "S4 done"};
    QTest::newRow("none") << QVariantList{} << QStringList{};
}

void TestRecentCalls::shownTickets() {
    QFETCH(QVariantList, given);
    QFETCH(QStringList, list);
    RecentCalls calls;
    calls.showTickets(given);
    QCOMPARE(shown(calls.list()), list);
    QCOMPARE(calls.rowCount(), list.size());
}

// A model without a view needs no display, so the test runs with a QCoreApplication only.
QTEST_GUILESS_MAIN(TestRecentCalls)
#include "tst_recentcalls.moc"
