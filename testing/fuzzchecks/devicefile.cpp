#include "testing/fuzzchecks/fuzzcheck.h"

#include "core/devicetokenstore.h"
#include "core/jsonfilestore.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/requesturl.h"
#include "testing/fakehttptransport.h"
#include "testing/manualscheduler.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace zentrova::fuzz {

namespace {

QJsonObject fileObject(const QString &path) {
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "the stored file can be read back");
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    check(doc.isObject(), "what the store writes is a JSON object");
    return doc.object();
}

// The members of `a` other than the token, compared with those of `b`.
bool sameOtherMembers(QJsonObject a, QJsonObject b) {
    a.remove(QStringLiteral("device_token"));
    b.remove(QStringLiteral("device_token"));
    return a == b;
}

} // namespace

// The input is device.json as found at start-up. The store reads it as the controller will, the
// session starts from it (asking for a token or loading the panel of the stored one), then a
// token is stored and removed again; members the panel does not own survive both.
void deviceFile(const std::uint8_t *data, std::size_t size) {
    // In memory where there is a place for it: storing syncs the file to disk every time.
    static QTemporaryDir root(QDir(QStringLiteral("/dev/shm")).exists()
                                  ? QStringLiteral("/dev/shm/zentrova-fuzz-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/zentrova-fuzz-XXXXXX"));
    check(root.isValid(), "a temporary folder");
    const QString folder = root.filePath(QStringLiteral("zentrova-painel"));
    QDir().mkpath(folder);
    JsonFileStore store(folder);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(store.filePath());
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input can be written");
        check(file.write(bytes) == bytes.size(), "the input is written whole");
    }

    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonObject original = doc.isObject() ? doc.object() : QJsonObject();
    const QJsonValue stored = original.value(QStringLiteral("device_token"));
    const bool expectToken = stored.isString() && !stored.toString().trimmed().isEmpty();

    DeviceTokenStore tokens(store);
    const DeviceTokenStore::ReadResult read = tokens.read();
    check(read.ok, "a readable file always reads");
    check(read.token.has_value() == expectToken, "a token exactly when a non-blank one is stored");
    if (read.token)
        check(*read.token == stored.toString(), "the token is handed out as stored");

    {
        ManualScheduler scheduler;
        test::FakeHttpTransport http;
        PanelSession session(PanelSession::Deps{scheduler, http, store,
                                                QStringLiteral("https://service.test/api"),
                                                [](PanelSession &) {}});
        session.start();
        scheduler.flush();
        PanelController &controller = session.controller();
        if (read.token) {
            check(controller.screen() == PanelController::LoadingScreen, "a stored token loads");
            check(http.count() == 1, "one request for the panel record");
            const QByteArray path = http.all().first().url.path(QUrl::FullyEncoded).toUtf8();
            check(path.endsWith("/panel/" + requesturl::encodeSegment(*read.token)),
                  "the request is for the stored token");
        } else {
            check(controller.screen() == PanelController::TokenEntryScreen,
                  "without a token the panel asks for one");
            check(http.count() == 0, "nothing is requested without a token");
        }
        session.shutdown();
    }

    // Pairing again keeps everything else in the file; so does unpairing.
    check(tokens.write(QStringLiteral("  novo-token\t")), "a token can be stored");
    const QJsonObject written = fileObject(store.filePath());
    check(written.value(QStringLiteral("device_token")) == QLatin1String("novo-token"),
          "the token is stored trimmed");
    check(sameOtherMembers(written, original), "storing keeps the other members");
    check(QFile::permissions(store.filePath()) ==
              (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
               QFileDevice::WriteUser),
          "the file is the owner's only");
    check(tokens.read().token == QStringLiteral("novo-token"), "the stored token reads back");
    check(tokens.remove(), "the token can be removed");
    const QJsonObject removed = fileObject(store.filePath());
    check(!removed.contains(QStringLiteral("device_token")), "the token is gone");
    check(sameOtherMembers(removed, original), "removing keeps the other members");
    check(!tokens.read().token, "no token after the removal");
}

} // namespace zentrova::fuzz
