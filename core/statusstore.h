#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zentrova {

// The connection status shown in the header: "online", "connecting" or "offline".
class StatusStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the panel session")
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    static inline const QString online = QStringLiteral("online");
    static inline const QString connecting = QStringLiteral("connecting");
    static inline const QString offline = QStringLiteral("offline");

    explicit StatusStore(QObject *parent = nullptr);

    QString status() const { return m_status; }
    void setStatus(const QString &status);

signals:
    void statusChanged();

private:
    QString m_status = connecting;
};

} // namespace zentrova
