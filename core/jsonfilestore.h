#pragma once

#include "core/keyvaluestore.h"
#include "core/privatefolder.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zentrova {

// Key-value storage of the current user in one JSON object file, `device.json` in a private
// folder. Writes replace the file atomically and keep the members they do not touch; the folder is
// created private (PrivateFolder) and, on Unix, the file kept 0600. A file that holds no JSON
// object reads as empty; one above maxFileBytes is an error, and is never overwritten.
class JsonFileStore final : public KeyValueStore {
public:
    explicit JsonFileStore(QString folder,
                           const PrivateFolder &privateFolder = PrivateFolder::platform());

    // The per-user configuration folder of the panel: ~/.config/zentrova-painel on Linux,
    // %APPDATA%\zentrova-painel on Windows.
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
    const PrivateFolder &m_privateFolder;
};

} // namespace zentrova
