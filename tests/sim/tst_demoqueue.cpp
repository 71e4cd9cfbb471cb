/*
 * Exercises DemoQueue by itself, with no server and no timer. Tests put tickets in with
 * recordCall, age them with progress and read the list back through tickets(). Time is an argument
 * of statsBody, in milliseconds, so an hour of statistics takes no waiting.
 */
#include "tools/sim/demoqueue.h"

#include <QtTest>

#include <cmath>

using zentrova::sim::DemoQueue;

namespace {

// Gives an empty string for a label that is not listed, so a ticket that dropped out fails the
// comparison with a real status.
QString statusOf(const DemoQueue &queue, const QString &label) {
    for (const QJsonObject &ticket : queue.tickets()) {
        if (ticket.value("label").toString() == label)
            return ticket.value("status").toString();
    }
    return {};
}

// Has no status on purpose: recordCall has to set "called" itself.
QJsonObject ticket(const QString &label) {
    return QJsonObject{{"label", label}, {"service", "Cadastro Único"}, {"window", "Guichê 1"}};
}

} // namespace

class TestDemoQueue : public QObject {
    Q_OBJECT

private slots:
    void generatedTickets() {
        DemoQueue queue;
        for (int i = 0; i < 8; ++i) {
            const QJsonObject next = queue.nextTicket();
            // A weight equal to the minimum is not priority; it has to be greater. The letter of
            // the label must agree with the weight.
            const bool priority =
                next.value("priority_weight").toInt() > DemoQueue::minPriorityWeight;
            QVERIFY2(QRegularExpression(priority ? "^P\\d{3}$" : "^A\\d{3}$")
                         .match(next.value("label").toString())
                         .hasMatch(),
                     qPrintable(next.value("label").toString()));
            QCOMPARE(next.value("status").toString(), QStringLiteral("called"));
            QVERIFY(next.value("window").toString().startsWith(QStringLiteral("Guichê ")));
            QVERIFY(!next.value("service").toString().isEmpty());
        }
    }

    void callsGoInFrontAndTheListIsCut() {
        DemoQueue queue;
        queue.recordCall(ticket("X001"));
        queue.recordCall(ticket("X002"));
        queue.recordCall(ticket("X001")); // called again: moves to the front, listed once
        QCOMPARE(queue.tickets().at(0).value("label").toString(), QStringLiteral("X001"));
        QCOMPARE(queue.tickets().at(1).value("label").toString(), QStringLiteral("X002"));
        QCOMPARE(queue.tickets().at(0).value("status").toString(), QStringLiteral("called"));
        // Enough calls to overflow the list, which must then hold exactly its maximum.
        for (int i = 0; i < 20; ++i)
            queue.recordCall(queue.nextTicket());
        QCOMPARE(queue.tickets().size(), DemoQueue::maxListedTickets);
    }

    void progressMovesEarlierTicketsOn() {
        DemoQueue queue;
        queue.recordCall(ticket("X001"));
        queue.progress(); // settles the warm-up history: served, then done
        queue.progress();
        queue.recordCall(ticket("X002"));

        // X001 stayed called through the two earlier steps because it was the newest. With the
        // history settled, it is the one ticket that can change now, hence a single reported
        // change.
        const QList<DemoQueue::StatusChange> first = queue.progress();
        QCOMPARE(statusOf(queue, "X002"), QStringLiteral("called")); // the newest is still called
        // Either outcome is allowed, so the next step is checked against the one that occurred:
        // serving goes on to done, skipped is final.
        const QString next = statusOf(queue, "X001");
        QVERIFY2(next == "serving" || next == "skipped", qPrintable(next));
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.at(0).label, QStringLiteral("X001"));

        queue.progress();
        QCOMPARE(statusOf(queue, "X001"), next == "serving" ? QStringLiteral("done") : next);
        QCOMPARE(statusOf(queue, "X002"), QStringLiteral("called"));
        // A label that is not listed is reported with false.
        QVERIFY(!queue.recordStatus("none", "done"));
    }

    void statsMoveOncePerMinute() {
        DemoQueue queue;
        const QJsonObject start = queue.statsBody(0);
        // 59999 ms still belongs to minute 0, so the body must be identical; 60000 ms starts
        // minute 1.
        QCOMPARE(queue.statsBody(59999), start);
        bool moved = false;
        QJsonObject before = start;
        for (int minute = 1; minute <= 60; ++minute) {
            const QJsonObject now = queue.statsBody(minute * 60000);
            const int waiting = now.value("waiting_count").toInt();
            const double wait = now.value("avg_wait_minutes").toDouble();
            QVERIFY(waiting >= 2 && waiting <= 40);
            QVERIFY(wait >= 2.0 && wait <= 30.0);
            // The steps are measured from the previous minute and not from the start: at most 2
            // people and 1.0 minute at a time.
            QVERIFY(std::abs(waiting - before.value("waiting_count").toInt()) <= 2);
            QVERIFY(std::abs(wait - before.value("avg_wait_minutes").toDouble()) <= 1.0);
            // A single minute may repeat the figures, so a change is required just once within the
            // hour.
            moved = moved || now != before;
            before = now;
        }
        QVERIFY(moved);
    }
};

QTEST_GUILESS_MAIN(TestDemoQueue)
#include "tst_demoqueue.moc"
