#include "core/statusstore.h"

namespace zentrova {

StatusStore::StatusStore(QObject *parent)
    : QObject(parent) {}

void StatusStore::setStatus(ConnectionStatus::Value status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

} // namespace zentrova
