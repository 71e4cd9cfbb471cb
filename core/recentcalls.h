#pragma once

#include "core/ticket.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zentrova {

// The current call and the recent calls, and the rules that change them: a call becomes current
// and goes first, the list keeps at most `kept` calls after a call, a status update changes
// every entry with its label, and every ticket is marked priority for the unit shown. Signals
// come only when what is shown changes.
class RecentCalls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the panel controller")
    Q_PROPERTY(QVariant current READ current NOTIFY currentChanged)
    Q_PROPERTY(QVariantList tickets READ tickets NOTIFY ticketsChanged)

public:
    static constexpr int kept = 5;

    explicit RecentCalls(QObject *parent = nullptr);

    // For QML: the current call as a Ticket, or null; the recent calls as Tickets, newest first.
    // A QVariantList reads as a plain array, which the screens and the gallery's scenes share.
    QVariant current() const;
    QVariantList tickets() const;

    const std::optional<Ticket> &currentTicket() const { return m_current; }
    const QList<Ticket> &list() const { return m_tickets; }

    // The ticket is called now: it becomes current and the head of the list, as called.
    void call(Ticket ticket);
    // Every entry labelled `label` takes `status`; the current call keeps the status it has.
    void updateStatus(const QString &label, TicketStatus::Value status);
    void clearCurrent();
    // The list as loaded, whole; the current call stays.
    void load(QList<Ticket> tickets);
    // No current call and an empty list.
    void clear();
    // The unit shown changed its least weight that is not priority: every ticket is marked again.
    void setMinPriorityWeight(std::optional<double> weight);
    std::optional<double> minPriorityWeight() const { return m_minPriorityWeight; }

signals:
    void currentChanged();
    void ticketsChanged();

private:
    Ticket marked(Ticket ticket) const;
    void setCurrent(std::optional<Ticket> ticket);
    void setList(QList<Ticket> tickets);

    std::optional<Ticket> m_current;
    QList<Ticket> m_tickets;
    std::optional<double> m_minPriorityWeight;
};

} // namespace zentrova
