#pragma once

#include "ui/statuslook.h"
#include "ui/wallclock.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zentrova {

// The panel screen's texts for QML: the clock, numbers, minutes and the statuses. The
// screens draw; what a value reads as is decided here (whether a ticket is priority is decided
// with its record, in core/records).
class PanelFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PanelFormat(WallClock *clock, QObject *parent = nullptr);
    static PanelFormat *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Reads the clock: {hoursMinutes: "09:05", seconds: "03", time: "09:05:03",
    // date: "Quinta-Feira, 05 De Março"}.
    Q_INVOKABLE QVariantMap readClock() const;

    // "—" unless `value` is a finite number.
    Q_INVOKABLE QString numberText(const QJSValue &value) const;
    Q_INVOKABLE QString minutesText(const QJSValue &value) const;

    // The header's text and tone for a ConnectionStatus value.
    Q_INVOKABLE zentrova::StatusLook connectionStatus(int status) const;
    // The pill's text and tone for a TicketStatus value; no text for Unknown.
    Q_INVOKABLE zentrova::StatusLook ticketStatus(int status) const;

private:
    QPointer<WallClock> m_clock;
};

// Makes `source` the clock every PanelFormat of `engine` reads; without it they read the system
// clock. Call before loading QML.
void installWallClock(QQmlEngine &engine, WallClock::Source source);

} // namespace zentrova
