#pragma once

#include "core/keyvaluestore.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zentrova {

// Key-value storage of the current user in one JSON object file, `device.json` in a private
// folder. Writes replace the file atomically and keep the members they do not touch; the folder is
// created 0700 and the file kept 0600 on Unix. A file that holds no JSON object reads as empty;
// one above maxFileBytes is an error, and is never overwritten.
class JsonFileStore final : public KeyValueStore {
public:
    explicit JsonFileStore(QString folder);

    // The per-user configuration folder of the panel, e.g. ~/.config/zentrova-painel on Linux.
    static QString defaultFolder();

    QString filePath() const;

    // The file holds a token and little else; anything far bigger is not ours to load.
    static constexpr qint64 maxFileBytes = 1024 * 1024;

    ReadResult read(const QString &key) override;
    bool write(const QString &key, const QString &value) override;
    bool remove(const QString &key) override;

private:
    struct Loaded {
        bool ok = true;
        QJsonObject object; // empty when the file is missing or holds no JSON object
    };
    Loaded load() const;
    bool ensureFolder() const;
    bool save(const QJsonObject &object) const;

    QString m_folder;
};

} // namespace zentrova
