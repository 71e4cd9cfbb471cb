#include "devicetokenstore.h"

#include "core/keyvaluestore.h"

namespace zentrova {

DeviceTokenStore::DeviceTokenStore(KeyValueStore &storage)
    : m_storage(storage) {}

DeviceTokenStore::ReadResult DeviceTokenStore::read() const {
    const KeyValueStore::ReadResult stored = m_storage.read(kKey);
    if (!stored.ok)
        return {false, std::nullopt};
    // QString::trimmed() strips exactly the Unicode white space, so a value of nothing else is
    // no token; a real token is handed out as stored.
    if (!stored.value || stored.value->trimmed().isEmpty())
        return {true, std::nullopt};
    return {true, stored.value};
}

bool DeviceTokenStore::write(const QString &token) {
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        return false;
    return m_storage.write(kKey, trimmed);
}

bool DeviceTokenStore::remove() {
    return m_storage.remove(kKey);
}

} // namespace zentrova
