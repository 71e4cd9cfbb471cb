// A panel starting with a paired token against a real local TLS server, with the token in a real
// device.json: whatever a proxy or firewall on the way answers, the file keeps the token; only
// the service's own "unknown token" answer empties it.
#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/devicetokenstore.h"
#include "core/jsonfilestore.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/qthttptransport.h"
#include "testing/tlshttptestserver.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zentrova;
using Server = test::TlsHttpTestServer;

namespace {

constexpr int ioTimeoutMs = 30000; // generous: the machine is shared and loaded

// An unreadable certificate file gives an empty array, the same value the untrusted row passes on
// purpose. The trusted rows would then fail on the request count instead of passing by accident.
QByteArray testCa() {
    QFile file(QStringLiteral(ZENTROVA_TEST_CA));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file that cannot be opened or parsed gives an empty object.
QJsonObject fileContents(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

const QByteArray firewallPage =
    "<!DOCTYPE html><html><head><title>Acesso bloqueado</title></head>"
    "<body><h1>403 Forbidden</h1><p>Blocked by the network policy.</p></body></html>";

} // namespace

class TestStartUpTokenHttps : public QObject {
    Q_OBJECT
private slots:
    void storedTokenSurvivesAnythingButUnknown_data();
    void storedTokenSurvivesAnythingButUnknown();
};

// "trusted" says whether the client is given the test CA, "kept" whether the token must still be
// in the file afterwards.
void TestStartUpTokenHttps::storedTokenSurvivesAnythingButUnknown_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("kept");

    QTest::newRow("404 unknown token") << 404 << QByteArray() << true << false;
    // A JSON null with status 200 counts as "unknown token", just like the 404.
    QTest::newRow("200 null record") << 200 << QByteArray("null") << true << false;
    QTest::newRow("403 firewall page") << 403 << firewallPage << true << true;
    QTest::newRow("401") << 401 << QByteArray() << true << true;
    QTest::newRow("410") << 410 << QByteArray() << true << true;
    QTest::newRow("502 proxy page") << 502 << firewallPage << true << true;
    // Success status alone proves nothing: the body is HTML and not a panel record, so the load
    // counts as failed and the token stays.
    QTest::newRow("200 portal page") << 200 << firewallPage << true << true;
    // The handshake fails before any HTTP is exchanged, so the prepared 404 cannot reach the
    // client or cost it the token.
    QTest::newRow("TLS refused: 404 never seen") << 404 << QByteArray() << false << true;
}

void TestStartUpTokenHttps::storedTokenSurvivesAnythingButUnknown() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, trusted);
    QFETCH(bool, kept);

    Server server;
    QVERIFY(server.listen());
    // The content type is HTML in every row, the null record included, so the outcome has to
    // follow from status and body.
    server.setResponse({status, {{"Content-Type", "text/html; charset=utf-8"}}, body});

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    JsonFileStore storage(folder.path());
    QVERIFY(storage.write(DeviceTokenStore::kKey, QStringLiteral("painel-42")));
    QVERIFY(QFile::exists(storage.filePath()));

    QtScheduler scheduler;
    // Scheduler, transport and storage are declared before the session that uses them, and so are
    // destroyed after it.
    QtHttpTransport transport(scheduler, tlsConfiguration(trusted ? testCa() : QByteArray()));
    PanelSession session(PanelSession::Deps{
        scheduler, transport, storage, QString::fromUtf8(server.origin() + "/api"), {}});
    PanelController &controller = session.controller();

    // The load ends either way with a signal: the token screen, or a retry scheduled.
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Whichever of the two signals comes first ends the wait; the checks below then tell the
    // outcomes apart.
    connect(&controller, &PanelController::screenChanged, &loop, &QEventLoop::quit);
    connect(&controller, &PanelController::retryInSecondsChanged, &loop, &QEventLoop::quit);
    session.start();
    QCOMPARE(controller.screen(), PanelController::LoadingScreen);
    limit.start(ioTimeoutMs);
    loop.exec();
    // A single-shot timer goes inactive once it fires. If it is still active here, a signal ended
    // the loop and not the time limit.
    QVERIFY2(limit.isActive(), "the load did not end in time");

    // Without the CA no request may get through to the server.
    QCOMPARE(server.requests().size(), trusted ? 1 : 0);
    if (trusted)
        QCOMPARE(server.requests().first().target, QByteArray("/api/panel/painel-42"));
    const QJsonObject file = fileContents(storage.filePath());
    if (kept) {
        QCOMPARE(controller.screen(), PanelController::LoadingScreen);
        QVERIFY(controller.retryPending());
        QCOMPARE(file.value("device_token").toString(), QStringLiteral("painel-42"));
    } else {
        QCOMPARE(controller.screen(), PanelController::TokenEntryScreen);
        QVERIFY(!controller.retryPending());
        // The member itself must be gone; an empty string left in its place would not pass.
        QVERIFY(!file.contains("device_token"));
    }
    // Ends the session while the server, the transport and the storage still exist.
    session.shutdown();
}

QTEST_GUILESS_MAIN(TestStartUpTokenHttps)
#include "tst_startuptokenhttps.moc"
