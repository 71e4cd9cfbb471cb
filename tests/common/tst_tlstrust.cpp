#include "common/qtscheduler.h"
#include "common/tlsconfig.h"
#include "core/qthttptransport.h"
#include "feed/qtwebsocketfactory.h"
#include "testing/realio.h"
#include "testing/tlshttptestserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTest>
#include <QWebSocketServer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace zentrova;
using zentrova::test::readFile;

namespace {

// Qt 6.4 reads the system's roots from fixed folders (Debian's is /etc/ssl/certs) and ignores
// SSL_CERT_DIR, so the test gives itself a private mount namespace in which that folder holds
// only the test's "system" root.
constexpr const char *systemRootFolder = "/etc/ssl/certs";
constexpr int ioTimeoutMs = 30000; // generous: the machine is shared and loaded

QString trustPath(const QString &relative) {
    return QStringLiteral(ZENTROVA_TRUST_DIR "/") + relative;
}

bool writeProcFile(const char *path, const QByteArray &text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// Empty on success, else why the folder could not be replaced. Runs before any thread exists.
QByteArray holdOnlyTestRoots(const QByteArray &folder) {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not privileged: a user namespace of our own grants the mount.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QByteArray("unshare: ") + std::strerror(errno);
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map",
                           QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map",
                           QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
            return QByteArray("user namespace maps: ") + std::strerror(errno);
    }
    // Private first, so the bind never shows outside this process.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QByteArray("mount private: ") + std::strerror(errno);
    if (::mount(folder.constData(), systemRootFolder, nullptr, MS_BIND, nullptr) != 0)
        return QByteArray("bind ") + systemRootFolder + ": " + std::strerror(errno);
    // For a Qt that reads OpenSSL's own variables as well.
    qputenv("SSL_CERT_DIR", folder);
    qunsetenv("SSL_CERT_FILE");
    return {};
}

QByteArray isolationFailure;

// Delivers the end of each real exchange as a signal, so the test waits on real I/O only.
class Outcome : public QObject {
    Q_OBJECT
public:
    bool done = false;
    bool reached = false;
    void finish(bool ok) {
        if (done)
            return;
        done = true;
        reached = ok;
        emit finished();
    }
    bool wait() {
        QSignalSpy spy(this, &Outcome::finished);
        return done || spy.wait(ioTimeoutMs);
    }
signals:
    void finished();
};

} // namespace

class TestTlsTrust : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void configurationListsOnlyTheExtraRoot_data();
    void configurationListsOnlyTheExtraRoot();
    void https_data() { trustTable(); }
    void https();
    void webSocket_data() { trustTable(); }
    void webSocket();

private:
    static void trustTable();
    QByteArray m_extraCa;
};

void TestTlsTrust::initTestCase() {
    if (!isolationFailure.isEmpty())
        QSKIP(qPrintable("no private root folder: " + isolationFailure));
    m_extraCa = readFile(trustPath(QStringLiteral("extra/ca.pem")));
    QVERIFY(!m_extraCa.isEmpty());
    // The premise: the system's roots are the test's "system" root and nothing the test made else.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    const auto holds = [&](const char *authority) {
        const QSslCertificate root(readFile(trustPath(QLatin1String(authority) + "/ca.pem")));
        return !root.isNull() && system.contains(root);
    };
    QVERIFY(holds("system"));
    QVERIFY(!holds("extra"));
    QVERIFY(!holds("unknown"));
}

void TestTlsTrust::configurationListsOnlyTheExtraRoot_data() {
    QTest::addColumn<bool>("withExtra");
    QTest::addColumn<bool>("listsExtra");
    QTest::newRow("no extra authority") << false << false;
    QTest::newRow("extra authority") << true << true;
}

// What the configuration lists; that the system's roots stay trusted beside the extra one,
// looked up when a handshake needs them, the handshakes below show.
void TestTlsTrust::configurationListsOnlyTheExtraRoot() {
    QFETCH(bool, withExtra);
    QFETCH(bool, listsExtra);
    const QSslConfiguration config = tlsConfiguration(withExtra ? m_extraCa : QByteArray());
    QCOMPARE(config.peerVerifyMode(), QSslSocket::VerifyPeer);
    const QList<QSslCertificate> listed = config.caCertificates();
    QCOMPARE(listed.contains(QSslCertificate(m_extraCa)), listsExtra);
    // No system root is read up front: none is listed.
    const QSslCertificate system(readFile(trustPath(QStringLiteral("system/ca.pem"))));
    QVERIFY(!system.isNull());
    QVERIFY(!listed.contains(system));
}

void TestTlsTrust::trustTable() {
    QTest::addColumn<bool>("withExtra");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<bool>("reached");
    QTest::newRow("system root, no extra") << false << u"system"_qs << true;
    QTest::newRow("system root, extra set") << true << u"system"_qs << true;
    QTest::newRow("extra root, extra set") << true << u"extra"_qs << true;
    QTest::newRow("extra root, no extra") << false << u"extra"_qs << false;
    QTest::newRow("unknown root, no extra") << false << u"unknown"_qs << false;
    QTest::newRow("unknown root, extra set") << true << u"unknown"_qs << false;
}

void TestTlsTrust::https() {
    QFETCH(bool, withExtra);
    QFETCH(QString, authority);
    QFETCH(bool, reached);

    test::TlsHttpTestServer server;
    server.setCertificateFiles(trustPath(authority + u"/server.pem"_qs),
                               trustPath(authority + u"/server.key"_qs));
    server.setResponse({200, {}, QByteArrayLiteral("ok"), false});
    QVERIFY(server.listen());

    QtScheduler scheduler;
    QtHttpTransport transport(scheduler, tlsConfiguration(withExtra ? m_extraCa : QByteArray()));
    Outcome outcome;
    HttpResponse response;
    const QUrl url(QStringLiteral("https://localhost:%1/probe").arg(server.port()));
    transport.get(url, {}, [&](const HttpResponse &r) {
        response = r;
        outcome.finish(r.answered);
    });
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.reached, reached);
    if (reached) {
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArrayLiteral("ok"));
        QCOMPARE(response.error, QString());
    } else {
        QVERIFY(server.requests().isEmpty());
        // Named for the diagnostics by the error's name, never by its text (which holds the URL).
        QCOMPARE(response.error, QStringLiteral("SslHandshakeFailedError"));
    }
}

void TestTlsTrust::webSocket() {
    QFETCH(bool, withExtra);
    QFETCH(QString, authority);
    QFETCH(bool, reached);

    QWebSocketServer server(QStringLiteral("trust"), QWebSocketServer::SecureMode);
    QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
    serverTls.setLocalCertificate(
        QSslCertificate(readFile(trustPath(authority + u"/server.pem"_qs))));
    serverTls.setPrivateKey(QSslKey(readFile(trustPath(authority + u"/server.key"_qs)), QSsl::Rsa));
    serverTls.setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificate asked
    server.setSslConfiguration(serverTls);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    QtScheduler scheduler;
    QtWebSocketFactory factory(scheduler, withExtra ? m_extraCa : QByteArray());
    Outcome outcome;
    WebSocket::Handlers handlers;
    handlers.opened = [&] { outcome.finish(true); };
    handlers.error = [&](const QString &) { outcome.finish(false); };
    handlers.closed = [&](int, const QString &, bool) { outcome.finish(false); };
    const QUrl url(QStringLiteral("wss://localhost:%1/app/key").arg(server.serverPort()));
    const std::unique_ptr<WebSocket> socket = factory.open(url, handlers);
    QVERIFY(outcome.wait());
    QCOMPARE(outcome.reached, reached);
}

int main(int argc, char **argv) {
    isolationFailure = holdOnlyTestRoots(QFile::encodeName(trustPath(QStringLiteral("roots"))));
    QCoreApplication app(argc, argv);
    TestTlsTrust test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tlstrust.moc"
