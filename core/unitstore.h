#pragma once

#include "core/unit.h"
#include "core/workspace.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zentrova {

// The unit and workspace of the loaded panel, observed by the header; none until a panel loads
// or when the service sent no record.
class UnitStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the panel session")
    Q_PROPERTY(QString unitName READ unitName NOTIFY unitChanged)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY workspaceChanged)

public:
    explicit UnitStore(QObject *parent = nullptr);

    // Empty when the record is none or had no name.
    QString unitName() const { return m_unit ? m_unit->name : QString(); }
    QString workspaceName() const { return m_workspace ? m_workspace->name : QString(); }

    const std::optional<Unit> &unit() const { return m_unit; }
    const std::optional<Workspace> &workspace() const { return m_workspace; }

    void setUnit(std::optional<Unit> unit);
    void setWorkspace(std::optional<Workspace> workspace);

signals:
    void unitChanged();
    void workspaceChanged();

private:
    std::optional<Unit> m_unit;
    std::optional<Workspace> m_workspace;
};

} // namespace zentrova
