#include "core/statusstore.h"

namespace zentrova {

StatusStore::StatusStore(QObject *parent)
    : QObject(parent) {}

void StatusStore::setStatus(const QString &status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

} // namespace zentrova
