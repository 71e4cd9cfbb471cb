#include "core/unitstore.h"

#include "core/records.h"

namespace zentrova {

namespace {

std::optional<QJsonObject> objectOrNone(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

QVariant toVariant(const std::optional<QJsonObject> &record) {
    if (!record)
        return QVariant::fromValue(nullptr);
    return record->toVariantMap();
}

} // namespace

UnitStore::UnitStore(QObject *parent)
    : QObject(parent) {}

QVariant UnitStore::unit() const {
    return toVariant(m_unit);
}

QVariant UnitStore::workspace() const {
    return toVariant(m_workspace);
}

QString UnitStore::unitName() const {
    return m_unit ? records::name(*m_unit) : QString();
}

QString UnitStore::workspaceName() const {
    return m_workspace ? records::name(*m_workspace) : QString();
}

void UnitStore::setUnit(const QJsonValue &unit) {
    setUnit(objectOrNone(unit));
}

void UnitStore::setUnit(std::optional<QJsonObject> unit) {
    if (unit == m_unit)
        return;
    m_unit = std::move(unit);
    emit unitChanged();
}

void UnitStore::setWorkspace(const QJsonValue &workspace) {
    setWorkspace(objectOrNone(workspace));
}

void UnitStore::setWorkspace(std::optional<QJsonObject> workspace) {
    if (workspace == m_workspace)
        return;
    m_workspace = std::move(workspace);
    emit workspaceChanged();
}

} // namespace zentrova
