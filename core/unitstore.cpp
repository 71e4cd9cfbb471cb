#include "core/unitstore.h"

namespace zentrova {

UnitStore::UnitStore(QObject *parent)
    : QObject(parent) {}

void UnitStore::setUnit(std::optional<Unit> unit) {
    if (unit == m_unit)
        return;
    m_unit = std::move(unit);
    emit unitChanged();
}

void UnitStore::setWorkspace(std::optional<Workspace> workspace) {
    if (workspace == m_workspace)
        return;
    m_workspace = std::move(workspace);
    emit workspaceChanged();
}

} // namespace zentrova
