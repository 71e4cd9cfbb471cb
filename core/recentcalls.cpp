/*
 * Keeps the current call and a short list of recent ones, and tells views only about real
 * differences. New tickets pass through marked(), which sets priority from the ticket's weight and
 * the unit's threshold, before they are stored; showTickets() alone skips this and keeps the
 * priority it is given. setCurrent(), setList() and changeRows() compare old and new values first
 * and stay silent when they are equal. The threshold is kept, so a later change of it can mark
 * again what is already held.
 */
#include "core/recentcalls.h"

#include "core/records.h"

#include <algorithm>

namespace zentrova {

namespace {

// A ticket as a screen is given it: a Ticket, or a map (a QML object) with its properties.
Ticket shownTicket(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<Ticket>())
        return value.value<Ticket>();
    const QVariantMap map = value.toMap();
    Ticket ticket;
    if (map.contains(QStringLiteral("label")))
        ticket.label = map.value(QStringLiteral("label")).toString();
    ticket.service = map.value(QStringLiteral("service")).toString();
    ticket.window = map.value(QStringLiteral("window")).toString();
    const int status = map.value(QStringLiteral("status")).toInt();
    // A number outside the enum's range is never cast; the ticket then keeps its default status.
    if (status >= TicketStatus::Unknown && status <= TicketStatus::Skipped)
        ticket.status = TicketStatus::Value(status);
    ticket.priority = map.value(QStringLiteral("priority")).toBool();
    return ticket;
}

} // namespace

RecentCalls::RecentCalls(QObject *parent)
    : QAbstractListModel(parent) {}

// A flat list: rows have no children, so a valid parent has 0.
int RecentCalls::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RecentCalls::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const Ticket &ticket = m_tickets.at(index.row());
    switch (role) {
    case LabelRole:
        return ticket.labelText();
    case ServiceRole:
        return ticket.service;
    case WindowRole:
        return ticket.window;
    case StatusRole:
        return int(ticket.status);
    case PriorityRole:
        return ticket.priority;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentCalls::roleNames() const {
    return {{LabelRole, "label"},
            {ServiceRole, "service"},
            {WindowRole, "window"},
            {StatusRole, "status"},
            {PriorityRole, "priority"}};
}

QVariant RecentCalls::current() const {
    // A variant holding nullptr reaches QML as null; an empty QVariant would arrive as undefined.
    return m_current ? QVariant::fromValue(*m_current) : QVariant::fromValue(nullptr);
}

// Overwrites any mark the ticket came with; without a weight or a threshold the result is false.
Ticket RecentCalls::marked(Ticket ticket) const {
    ticket.priority = records::isPriority(ticket.priorityWeight, m_minPriorityWeight);
    return ticket;
}

void RecentCalls::call(Ticket ticket) {
    ticket.status = TicketStatus::Called;
    ticket = marked(std::move(ticket));
    setCurrent(ticket);
    // Read before the list changes, as it decides both the removal and the signal. With 5 rows,
    // row 4 goes and a new row 0 comes, so the count is 5 again and countChanged is not sent; with
    // 3 rows it becomes 4 and the signal is sent.
    const bool full = count() >= kept;
    // Every row already this very ticket: the call changes nothing shown.
    if (full && std::all_of(m_tickets.cbegin(), m_tickets.cend(),
                            [&](const Ticket &row) { return row == ticket; }))
        return;
    // The oldest row goes before the new one comes, so the list never holds more than `kept`.
    if (full) {
        beginRemoveRows({}, kept - 1, count() - 1);
        m_tickets.resize(kept - 1);
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    m_tickets.prepend(std::move(ticket));
    endInsertRows();
    if (!full)
        emit countChanged();
}

void RecentCalls::updateStatus(const QString &label, TicketStatus::Value status) {
    changeRows(
        [&](Ticket &row) {
            if (row.label == label)
                row.status = status;
        },
        {StatusRole});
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
    changeRows([this](Ticket &row) { row = marked(std::move(row)); }, {PriorityRole});
}

void RecentCalls::showTickets(const QVariantList &tickets) {
    QList<Ticket> rows;
    rows.reserve(tickets.size());
    for (const QVariant &ticket : tickets)
        rows.append(shownTicket(ticket));
    setList(std::move(rows));
}

void RecentCalls::setCurrent(std::optional<Ticket> ticket) {
    if (ticket == m_current)
        return;
    m_current = std::move(ticket);
    emit currentChanged();
}

void RecentCalls::setList(QList<Ticket> tickets) {
    // Cut before comparing: 8 loaded tickets whose first 5 equal the rows shown cause no reset.
    if (tickets.size() > kept)
        tickets.resize(kept);
    if (tickets == m_tickets)
        return;
    const bool countChanges = tickets.size() != m_tickets.size();
    beginResetModel();
    m_tickets = std::move(tickets);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void RecentCalls::changeRows(const std::function<void(Ticket &)> &change, const QList<int> &roles) {
    for (int row = 0; row < count(); ++row) {
        // The change is tried on a copy, so a row it leaves equal sends nothing. If a label sits
        // in rows 0 and 3 and its status is new, dataChanged is sent for those two alone.
        Ticket changed = m_tickets.at(row);
        change(changed);
        if (changed == m_tickets.at(row))
            continue;
        m_tickets[row] = std::move(changed);
        const QModelIndex at = index(row);
        emit dataChanged(at, at, roles);
    }
}

} // namespace zentrova
