#pragma once

#include <QString>

#include <optional>

namespace zentrova {

class KeyValueStore;

// The paired device token, kept under the key `device_token`.
class DeviceTokenStore {
public:
    // The key the token is stored under (the device file's one member).
    static inline const QString kKey = QStringLiteral("device_token");

    struct ReadResult {
        bool ok = true;               // false: the storage could not be read
        std::optional<QString> token; // absent when none (or an empty value) is stored
    };

    explicit DeviceTokenStore(KeyValueStore &storage);

    ReadResult read() const;
    // Stores the token trimmed of surrounding white space; an empty result is refused (false).
    bool write(const QString &token);
    bool remove();

private:
    KeyValueStore &m_storage;
};

} // namespace zentrova
