#include "jsonfilestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "core/privatefolder_win.h"
#endif

namespace zentrova {

namespace {

constexpr auto fileName = "device.json";

const QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

JsonFileStore::JsonFileStore(QString folder, const PrivateFolder &privateFolder)
    : m_folder(std::move(folder))
    , m_privateFolder(privateFolder) {}

QString JsonFileStore::defaultFolder() {
#ifdef Q_OS_WIN
    // Qt's generic configuration folder is the local one; the token follows a roaming profile.
    return roamingAppDataFolder() + QStringLiteral("/zentrova-painel");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/zentrova-painel");
#endif
}

QString JsonFileStore::filePath() const {
    return QDir(m_folder).filePath(QLatin1String(fileName));
}

JsonFileStore::Loaded JsonFileStore::load() const {
    const QFileInfo info(filePath());
    if (!info.exists() && !info.isSymLink())
        return {true, {}};
    if (!info.isFile())
        return {false, {}}; // a folder or a device where the file should be
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {false, {}};
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {false, {}};
    // Not ours to parse, and not ours to replace either: an error, so no write touches it.
    if (bytes.size() > maxFileBytes)
        return {false, {}};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    return {true, doc.isObject() ? doc.object() : QJsonObject()};
}

bool JsonFileStore::ensureFolder() const {
    const QFileInfo info(m_folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false;
    const QString absolute = info.absoluteFilePath();
    const QString parent = QFileInfo(absolute).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // Created private from the start, not tightened afterwards.
    return m_privateFolder.create(absolute);
}

bool JsonFileStore::save(const QJsonObject &object) const {
    if (!ensureFolder())
        return false;
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The temporary file gets the mode before any byte is written; the rename keeps it.
    if (!file.setPermissions(ownerFile)) {
        file.cancelWriting();
        return false;
    }
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

KeyValueStore::ReadResult JsonFileStore::read(const QString &key) {
    const Loaded loaded = load();
    if (!loaded.ok)
        return {false, std::nullopt};
    const QJsonValue value = loaded.object.value(key);
    if (!value.isString())
        return {true, std::nullopt};
    return {true, value.toString()};
}

bool JsonFileStore::write(const QString &key, const QString &value) {
    Loaded loaded = load();
    // Never overwrite a file that could not be read: it may hold members of others.
    if (!loaded.ok)
        return false;
    loaded.object.insert(key, value);
    return save(loaded.object);
}

bool JsonFileStore::remove(const QString &key) {
    Loaded loaded = load();
    if (!loaded.ok)
        return false;
    if (!loaded.object.contains(key))
        return true;
    loaded.object.remove(key);
    return save(loaded.object);
}

} // namespace zentrova
