/*
 * Produces a repeatable stream of tickets and keeps the list of recent ones as they move through
 * their states. nextTicket() makes a ticket without listing it, recordCall() puts it in front of
 * the list, and progress() later moves the older ones on through recordStatus(). The list is kept
 * newest first with each label once, and progress() depends on that order to recognise the latest
 * call. Services, windows, absences and statistics all draw from one seeded generator, so the same
 * seed and the same sequence of calls give the same day.
 */
#include "tools/sim/demoqueue.h"

#include <QJsonArray>

#include <algorithm>
#include <array>

namespace zentrova::sim {

namespace {

const std::array<const char *, 6> services = {
    "Atendimento Geral", "Emissão de RG",       "Carteira de Trabalho",
    "Cadastro Único",    "Segunda via de IPTU", "Alvarás e Licenças",
};
constexpr int windowCount = 6;
constexpr int warmUpCalls = 7;

} // namespace

DemoQueue::DemoQueue(quint32 seed)
    : m_random(seed) {
    // Open the day with some history, so the first load already shows calls in every state.
    for (int i = 0; i < warmUpCalls; ++i) {
        // Older tickets move on before the new one is listed. After the seven calls A006 and A005
        // are still called, A004 is serving or skipped, and P001 before it is done or skipped.
        progress();
        recordCall(nextTicket());
    }
}

QString DemoQueue::channel() const {
    return QStringLiteral("panel.%1").arg(unitId);
}

// The minimum weight announced here is 5: priority tickets carry 10 and reach it, ordinary ones
// carry 0 and do not.
QJsonObject DemoQueue::panelBody() const {
    return QJsonObject{
        {QStringLiteral("unit"),
         QJsonObject{{QStringLiteral("id"), unitId},
                     {QStringLiteral("name"), QStringLiteral("Central do Cidadão – Centro")},
                     {QStringLiteral("min_priority_weight"), minPriorityWeight}}},
        {QStringLiteral("workspace"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("Prefeitura de Vale Verde")}}},
    };
}

QJsonObject DemoQueue::ticketsBody() const {
    QJsonArray list;
    for (const QJsonObject &ticket : m_tickets)
        list.append(ticket);
    return QJsonObject{{QStringLiteral("tickets"), list}};
}

QJsonObject DemoQueue::statsBody(qint64 elapsedMs) {
    const qint64 minute = std::max<qint64>(0, elapsedMs / 60000);
    // Takes one random step for each minute not yet accounted for. At 150000 ms the minute is 2,
    // so a first request steps twice, and further requests before 180000 ms repeat the same
    // figures. An earlier time leaves them unchanged.
    for (; m_statsMinute < minute; ++m_statsMinute) {
        // bounded(5) gives 0 to 4, so the count moves by -2 to +2 and the wait by -1.0 to +1.0 in
        // halves; the clamps keep both within their limits.
        m_waiting = std::clamp(m_waiting + int(m_random.bounded(5)) - 2, 2, 40);
        m_avgWaitMinutes =
            std::clamp(m_avgWaitMinutes + (int(m_random.bounded(5)) - 2) * 0.5, 2.0, 30.0);
    }
    return QJsonObject{{QStringLiteral("waiting_count"), m_waiting},
                       {QStringLiteral("avg_wait_minutes"), m_avgWaitMinutes}};
}

QJsonObject DemoQueue::nextTicket() {
    ++m_calls;
    // Every fourth call is a priority one, and each kind has its own numbering: A001, A002, A003,
    // P001, A004. Numbers are padded to three digits.
    const bool priority = m_calls % 4 == 0;
    const int number = priority ? ++m_priorityCount : ++m_generalCount;
    const QString label = QStringLiteral("%1%2")
                              .arg(QChar(priority ? u'P' : u'A'))
                              .arg(number, 3, 10, QLatin1Char('0'));
    // Braced initialisers are evaluated left to right, so the service is drawn before the window.
    // Swapping the two would change the tickets a given seed produces.
    return QJsonObject{
        {QStringLiteral("label"), label},
        {QStringLiteral("service"),
         QString::fromUtf8(services[m_random.bounded(int(services.size()))])},
        {QStringLiteral("window"),
         QStringLiteral("Guichê %1").arg(int(m_random.bounded(windowCount)) + 1)},
        {QStringLiteral("status"), QStringLiteral("called")},
        {QStringLiteral("priority_weight"), priority ? priorityWeight : 0},
    };
}

void DemoQueue::recordCall(const QJsonObject &ticket) {
    QJsonObject called = ticket;
    called.insert(QStringLiteral("status"), QStringLiteral("called"));
    const QString label = called.value(QLatin1String("label")).toString();
    // Removing the old entry first keeps labels unique, which recordStatus() needs because it
    // stops at the first match.
    m_tickets.removeIf([&](const QJsonObject &listed) {
        return listed.value(QLatin1String("label")).toString() == label;
    });
    m_tickets.prepend(called);
    while (m_tickets.size() > maxListedTickets)
        m_tickets.removeLast();
}

std::optional<QJsonObject> DemoQueue::recordStatus(const QString &label, const QString &status) {
    // The loop variable is a reference so that the listed ticket itself changes; the caller gets a
    // copy.
    for (QJsonObject &ticket : m_tickets) {
        if (ticket.value(QLatin1String("label")).toString() == label) {
            ticket.insert(QStringLiteral("status"), status);
            return ticket;
        }
    }
    return std::nullopt;
}

QList<DemoQueue::StatusChange> DemoQueue::progress() {
    // Changes are collected first and applied after the loop, so a ticket moves one step per call:
    // called to serving now, serving to done the next time.
    QList<StatusChange> changes;
    for (qsizetype i = 0; i < m_tickets.size(); ++i) {
        const QJsonObject &ticket = m_tickets.at(i);
        const QString label = ticket.value(QLatin1String("label")).toString();
        const QString status = ticket.value(QLatin1String("status")).toString();
        if (status == QLatin1String("serving")) {
            // Serving tickets finish wherever they stand in the list, whereas a called one has to
            // be behind the newest to move.
            changes.append({label, QStringLiteral("done")});
        } else if (status == QLatin1String("called") && i > 0) {
            // About one person in five does not show up when called.
            const bool absent = m_random.bounded(5) == 0;
            changes.append({label, absent ? QStringLiteral("skipped") : QStringLiteral("serving")});
        }
    }
    for (const StatusChange &change : changes)
        recordStatus(change.label, change.status);
    return changes;
}

} // namespace zentrova::sim
