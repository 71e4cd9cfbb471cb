#pragma once

#include "core/ticket.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zentrova {

// The current call and the recent calls, and the rules that change them: a call becomes current
// and goes first, the list never holds more than `kept` calls, a status update changes every
// entry with its label, and every ticket is marked priority for the unit shown. The recent calls
// are a list model so that a view redraws only the rows a change touches: a call inserts one row
// (and drops the oldest), a status update changes rows in place; only a new list resets it.
// Signals come only when what is shown changes.
class RecentCalls : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant current READ current NOTIFY currentChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int kept = 5;

    // What a row shows, named as the Ticket's properties.
    enum Role { LabelRole = Qt::UserRole + 1, ServiceRole, WindowRole, StatusRole, PriorityRole };
    Q_ENUM(Role)

    explicit RecentCalls(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_tickets.size()); }

    // For QML: the current call as a Ticket, or null.
    QVariant current() const;

    const std::optional<Ticket> &currentTicket() const { return m_current; }
    // The rows, newest first.
    const QList<Ticket> &list() const { return m_tickets; }

    // The ticket is called now: it becomes current and the head of the list, as called.
    void call(Ticket ticket);
    // Every entry labelled `label` takes `status`; the current call keeps the status it has.
    void updateStatus(const QString &label, TicketStatus::Value status);
    void clearCurrent();
    // The list as loaded, up to `kept` of its first tickets; the current call stays.
    void load(QList<Ticket> tickets);
    // No current call and an empty list.
    void clear();
    // The unit shown changed its least weight that is not priority: every ticket is marked again.
    void setMinPriorityWeight(std::optional<double> weight);
    std::optional<double> minPriorityWeight() const { return m_minPriorityWeight; }

    // For a screen shown without a controller (the gallery, screen tests, benchmarks): the rows
    // become these tickets as given, already marked for the unit shown, newest first, up to
    // `kept`. Each is a Ticket or an object with a Ticket's properties (status a TicketStatus).
    Q_INVOKABLE void showTickets(const QVariantList &tickets);

signals:
    void currentChanged();
    void countChanged();

private:
    Ticket marked(Ticket ticket) const;
    void setCurrent(std::optional<Ticket> ticket);
    // Replaces the rows (cut to `kept`); a different list resets the model.
    void setList(QList<Ticket> tickets);
    // Applies `change` to every row and reports the rows it changed, for `roles` only.
    void changeRows(const std::function<void(Ticket &)> &change, const QList<int> &roles);

    std::optional<Ticket> m_current;
    QList<Ticket> m_tickets;
    std::optional<double> m_minPriorityWeight;
};

} // namespace zentrova
