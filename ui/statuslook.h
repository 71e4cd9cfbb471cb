#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zentrova {

// The colour family a status is drawn in. Which status takes which tone is decided in C++ with
// its word (paneltext), the colours of each tone in the theme, so no screen keeps a status rule
// of its own.
class StatusTone : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Holds the status tones only")

public:
    // Neutral: nothing to draw attention to; Accent: the panel's blue; Positive, Negative and
    // Waiting: going well, gone wrong, not settled yet.
    enum Value { Neutral, Accent, Positive, Negative, Waiting };
    Q_ENUM(Value)
};

// How a status reads on screen: its word (empty when it shows none) and its tone. A value type,
// so that QML reads both from one call.
class StatusLook {
    Q_GADGET
    QML_VALUE_TYPE(statusLook)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(zentrova::StatusTone::Value tone MEMBER tone CONSTANT)

public:
    QString text;
    StatusTone::Value tone = StatusTone::Neutral;

    friend bool operator==(const StatusLook &a, const StatusLook &b) {
        return a.text == b.text && a.tone == b.tone;
    }
    friend bool operator!=(const StatusLook &a, const StatusLook &b) { return !(a == b); }
};

} // namespace zentrova

Q_DECLARE_METATYPE(zentrova::StatusLook)
