#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zentrova {

// Where a ticket stands. A status the panel does not know, or none, is Unknown: it has no pill.
class TicketStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Holds the ticket statuses only")

public:
    enum Value { Unknown, Called, Serving, Done, Skipped };
    Q_ENUM(Value)
};

// A ticket as the panel shows and announces it, decoded once where it arrives (records.h).
// Texts are bounded and read as empty when the service sent none.
class Ticket {
    Q_GADGET
    QML_VALUE_TYPE(ticket)
    Q_PROPERTY(QString label READ labelText CONSTANT)
    Q_PROPERTY(QString service MEMBER service CONSTANT)
    Q_PROPERTY(QString window MEMBER window CONSTANT)
    Q_PROPERTY(zentrova::TicketStatus::Value status MEMBER status CONSTANT)
    Q_PROPERTY(bool priority MEMBER priority CONSTANT)

public:
    // Absent when the service sent no text: such a ticket is never the one a status update names.
    std::optional<QString> label;
    QString service;
    QString window;
    TicketStatus::Value status = TicketStatus::Unknown;
    std::optional<double> priorityWeight;
    // Whether the unit it is shown for counts it as priority; set where it is shown.
    bool priority = false;

    QString labelText() const { return label.value_or(QString()); }

    friend bool operator==(const Ticket &a, const Ticket &b) {
        return a.label == b.label && a.service == b.service && a.window == b.window &&
               a.status == b.status && a.priorityWeight == b.priorityWeight &&
               a.priority == b.priority;
    }
    friend bool operator!=(const Ticket &a, const Ticket &b) { return !(a == b); }
};

} // namespace zentrova

Q_DECLARE_METATYPE(zentrova::Ticket)
