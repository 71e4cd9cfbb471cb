/*
 * Keeps key-value pairs in a public hash, so a test can seed or inspect them directly and switch
 * failures on and off.
 */
#pragma once

#include "core/keyvaluestore.h"

#include <QHash>

namespace zentrova::test {

// In-memory storage whose reads and writes can be made to fail.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    ReadResult read(const QString &key) override {
        // A failed read differs from a missing key, which gives true with no value.
        if (failReads)
            return {false, std::nullopt};
        auto it = values.constFind(key);
        return {true, it == values.cend() ? std::nullopt : std::optional<QString>(*it)};
    }
    bool write(const QString &key, const QString &value) override {
        if (failWrites)
            return false;
        values.insert(key, value);
        ++writes;
        return true;
    }
    bool remove(const QString &key) override {
        // Shares failWrites with write(), but a removal is not counted in writes.
        if (failWrites)
            return false;
        values.remove(key);
        return true;
    }

    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    int writes = 0;
};

} // namespace zentrova::test
