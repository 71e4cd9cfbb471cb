#include "ui/panelformat.h"

#include "ui/paneltext.h"

#include <QQmlEngine>

namespace zentrova {

namespace {

const char *const kClockName = "zentrova-wall-clock";

std::optional<double> toNumber(const QJSValue &value) {
    if (!value.isNumber())
        return std::nullopt;
    return value.toNumber();
}

} // namespace

PanelFormat::PanelFormat(WallClock *clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock) {}

PanelFormat *PanelFormat::create(QQmlEngine *qmlEngine, QJSEngine *) {
    auto *clock =
        qmlEngine->findChild<WallClock *>(QLatin1String(kClockName), Qt::FindDirectChildrenOnly);
    if (!clock) {
        clock = new WallClock(WallClock::system(), qmlEngine);
        clock->setObjectName(QLatin1String(kClockName));
    }
    return new PanelFormat(clock);
}

void installWallClock(QQmlEngine &engine, WallClock::Source source) {
    delete engine.findChild<WallClock *>(QLatin1String(kClockName), Qt::FindDirectChildrenOnly);
    auto *clock = new WallClock(std::move(source), &engine);
    clock->setObjectName(QLatin1String(kClockName));
}

QVariantMap PanelFormat::readClock() const {
    const QDateTime now = m_clock ? m_clock->now() : QDateTime();
    const QTime time = now.time();
    return {
        {QStringLiteral("hoursMinutes"), paneltext::clockHoursMinutes(time)},
        {QStringLiteral("seconds"), paneltext::clockSeconds(time)},
        {QStringLiteral("time"), paneltext::clockText(time)},
        {QStringLiteral("date"), paneltext::dateText(now.date())},
    };
}

QString PanelFormat::numberText(const QJSValue &value) const {
    return paneltext::numberText(toNumber(value));
}

QString PanelFormat::minutesText(const QJSValue &value) const {
    return paneltext::minutesText(toNumber(value));
}

StatusLook PanelFormat::connectionStatus(int status) const {
    return paneltext::connectionStatusLook(ConnectionStatus::Value(status));
}

StatusLook PanelFormat::ticketStatus(int status) const {
    return paneltext::ticketStatusLook(TicketStatus::Value(status));
}

} // namespace zentrova
