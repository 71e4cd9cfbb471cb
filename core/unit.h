#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zentrova {

// The unit the panel shows, decoded once where the panel record arrives (records.h).
class Unit {
    Q_GADGET
    QML_VALUE_TYPE(unit)
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    // The id as the text of the unit's channel name; none when the service sent no usable id.
    std::optional<QString> id;
    // Bounded; empty when the service sent none.
    QString name;
    // The least weight that is not priority, when the service sent a number.
    std::optional<double> minPriorityWeight;

    friend bool operator==(const Unit &a, const Unit &b) {
        return a.id == b.id && a.name == b.name && a.minPriorityWeight == b.minPriorityWeight;
    }
    friend bool operator!=(const Unit &a, const Unit &b) { return !(a == b); }
};

} // namespace zentrova

Q_DECLARE_METATYPE(zentrova::Unit)
