#include "core/recentcalls.h"

#include "core/records.h"

namespace zentrova {

RecentCalls::RecentCalls(QObject *parent)
    : QObject(parent) {}

QVariant RecentCalls::current() const {
    return m_current ? QVariant::fromValue(*m_current) : QVariant::fromValue(nullptr);
}

QVariantList RecentCalls::tickets() const {
    QVariantList out;
    out.reserve(m_tickets.size());
    for (const Ticket &ticket : m_tickets)
        out.append(QVariant::fromValue(ticket));
    return out;
}

Ticket RecentCalls::marked(Ticket ticket) const {
    ticket.priority = records::isPriority(ticket.priorityWeight, m_minPriorityWeight);
    return ticket;
}

void RecentCalls::call(Ticket ticket) {
    ticket.status = TicketStatus::Called;
    ticket = marked(std::move(ticket));
    setCurrent(ticket);
    QList<Ticket> tickets = m_tickets;
    tickets.prepend(std::move(ticket));
    if (tickets.size() > kept)
        tickets.resize(kept);
    setList(std::move(tickets));
}

void RecentCalls::updateStatus(const QString &label, TicketStatus::Value status) {
    QList<Ticket> tickets = m_tickets;
    for (Ticket &entry : tickets) {
        if (entry.label == label)
            entry.status = status;
    }
    setList(std::move(tickets));
}

void RecentCalls::clearCurrent() {
    setCurrent(std::nullopt);
}

void RecentCalls::load(QList<Ticket> tickets) {
    for (Ticket &ticket : tickets)
        ticket = marked(std::move(ticket));
    setList(std::move(tickets));
}

void RecentCalls::clear() {
    setCurrent(std::nullopt);
    setList({});
}

void RecentCalls::setMinPriorityWeight(std::optional<double> weight) {
    m_minPriorityWeight = weight;
    if (m_current)
        setCurrent(marked(*m_current));
    load(m_tickets);
}

void RecentCalls::setCurrent(std::optional<Ticket> ticket) {
    if (ticket == m_current)
        return;
    m_current = std::move(ticket);
    emit currentChanged();
}

void RecentCalls::setList(QList<Ticket> tickets) {
    if (tickets == m_tickets)
        return;
    m_tickets = std::move(tickets);
    emit ticketsChanged();
}

} // namespace zentrova
