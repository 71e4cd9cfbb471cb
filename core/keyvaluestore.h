#pragma once

#include <QString>

#include <optional>

namespace zentrova {

// Persistent key-value storage of the current OS user. Failures are reported, never thrown.
class KeyValueStore {
public:
    struct ReadResult {
        bool ok = true;               // false: the storage could not be read
        std::optional<QString> value; // absent when nothing is stored under the key
    };

    virtual ~KeyValueStore() = default;
    virtual ReadResult read(const QString &key) = 0;
    virtual bool write(const QString &key, const QString &value) = 0;
    virtual bool remove(const QString &key) = 0;
};

} // namespace zentrova
