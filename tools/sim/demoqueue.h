#pragma once

#include <QJsonObject>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <optional>

namespace zentrova::sim {

// The simulated queue of one unit: the records its REST interface answers with and the tickets
// its calls carry. Pure state, no I/O and no clock: the caller passes the time.
class DemoQueue {
public:
    static constexpr int unitId = 42;
    static constexpr int minPriorityWeight = 5;
    static constexpr int priorityWeight = 10;
    static constexpr int maxListedTickets = 12;

    explicit DemoQueue(quint32 seed = 1);

    QString channel() const; // panel.42

    QJsonObject panelBody() const;
    QJsonObject ticketsBody() const;         // {"tickets":[…]}, newest first
    QJsonObject statsBody(qint64 elapsedMs); // moves the figures on once per minute
    QList<QJsonObject> tickets() const { return m_tickets; }

    // A fresh ticket for the next call (not yet listed), status called.
    QJsonObject nextTicket();
    // Puts a called ticket in front of the list (a label listed before moves to the front).
    void recordCall(const QJsonObject &ticket);
    // Changes a listed ticket's status; the updated ticket, or nullopt when the label is unknown.
    std::optional<QJsonObject> recordStatus(const QString &label, const QString &status);

    struct StatusChange {
        QString label;
        QString status;
    };
    // Earlier calls move on: serving ones are done, called ones (all but the newest) are served,
    // or skipped when the person never came. Applied to the list and returned.
    QList<StatusChange> progress();

private:
    QList<QJsonObject> m_tickets;
    QRandomGenerator m_random;
    int m_generalCount = 0;
    int m_priorityCount = 0;
    int m_calls = 0;
    int m_waiting = 14;
    double m_avgWaitMinutes = 7.5;
    qint64 m_statsMinute = 0;
};

} // namespace zentrova::sim
