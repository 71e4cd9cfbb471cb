#pragma once

#include <QMetaType>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zentrova {

// The queue statistics as shown, decoded once (records.h). A figure the service did not send,
// or sent out of the plausible range, is absent; before any answer both are.
class Stats {
    Q_GADGET
    QML_VALUE_TYPE(stats)
    // A number, or undefined when absent.
    Q_PROPERTY(QVariant waitingCount READ waitingCountValue CONSTANT)
    Q_PROPERTY(QVariant avgWaitMinutes READ avgWaitMinutesValue CONSTANT)

public:
    std::optional<double> waitingCount;
    std::optional<double> avgWaitMinutes;

    QVariant waitingCountValue() const { return shown(waitingCount); }
    QVariant avgWaitMinutesValue() const { return shown(avgWaitMinutes); }

    friend bool operator==(const Stats &a, const Stats &b) {
        return a.waitingCount == b.waitingCount && a.avgWaitMinutes == b.avgWaitMinutes;
    }
    friend bool operator!=(const Stats &a, const Stats &b) { return !(a == b); }

private:
    static QVariant shown(std::optional<double> n) { return n ? QVariant(*n) : QVariant(); }
};

} // namespace zentrova

Q_DECLARE_METATYPE(zentrova::Stats)
