#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zentrova {

// The workspace (the organisation) the panel's unit belongs to, decoded once (records.h).
class Workspace {
    Q_GADGET
    QML_VALUE_TYPE(workspace)
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    // Bounded; empty when the service sent none.
    QString name;

    friend bool operator==(const Workspace &a, const Workspace &b) { return a.name == b.name; }
    friend bool operator!=(const Workspace &a, const Workspace &b) { return !(a == b); }
};

} // namespace zentrova

Q_DECLARE_METATYPE(zentrova::Workspace)
