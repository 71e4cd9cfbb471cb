#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zentrova {

// How the header shows the broadcast connection.
class ConnectionStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Holds the connection statuses only")

public:
    enum Value { Connecting, Online, Offline };
    Q_ENUM(Value)
};

// The connection status shown in the header; the panel starts connecting.
class StatusStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the panel session")
    Q_PROPERTY(zentrova::ConnectionStatus::Value status READ status NOTIFY statusChanged)

public:
    explicit StatusStore(QObject *parent = nullptr);

    ConnectionStatus::Value status() const { return m_status; }
    void setStatus(ConnectionStatus::Value status);

signals:
    void statusChanged();

private:
    ConnectionStatus::Value m_status = ConnectionStatus::Connecting;
};

} // namespace zentrova
