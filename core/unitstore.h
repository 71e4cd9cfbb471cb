#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zentrova {

// The unit and workspace of the loaded panel, observed by the header. Records are held as
// received; anything that is not a JSON object counts as none.
class UnitStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the panel session")
    Q_PROPERTY(QVariant unit READ unit NOTIFY unitChanged)
    Q_PROPERTY(QVariant workspace READ workspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString unitName READ unitName NOTIFY unitChanged)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY workspaceChanged)

public:
    explicit UnitStore(QObject *parent = nullptr);

    // QVariantMap of the record, or null.
    QVariant unit() const;
    QVariant workspace() const;
    // Empty when the record is none or its `name` is missing or not a string.
    QString unitName() const;
    QString workspaceName() const;

    const std::optional<QJsonObject> &unitObject() const { return m_unit; }
    const std::optional<QJsonObject> &workspaceObject() const { return m_workspace; }

    void setUnit(const QJsonValue &unit);
    void setUnit(const QJsonObject &unit) { setUnit(std::optional<QJsonObject>(unit)); }
    void setUnit(std::optional<QJsonObject> unit);
    void setWorkspace(const QJsonValue &workspace);
    void setWorkspace(const QJsonObject &workspace) {
        setWorkspace(std::optional<QJsonObject>(workspace));
    }
    void setWorkspace(std::optional<QJsonObject> workspace);

signals:
    void unitChanged();
    void workspaceChanged();

private:
    std::optional<QJsonObject> m_unit;
    std::optional<QJsonObject> m_workspace;
};

} // namespace zentrova
