// The loader on its own: which token each request carries, what a new load forgets of the last
// one, and that nothing is heard after stop(). What each answer means for a load is checked
// through the controller (tst_panelcontroller), where it shows on the screens.
#include "controllerrig.h"

#include "core/panelloader.h"

#include <QtTest>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// A loader on virtual time and fake HTTP that writes what its listener hears into `heard`.
struct LoaderRig {
    ManualScheduler scheduler;
    FakeHttpTransport http;
    PanelServiceClient service{scheduler, http, apiBase};
    QStringList heard;
    PanelLoader loader{
        scheduler, service,
        PanelLoader::Listener{
            [this](const records::Panel &, QList<Ticket> tickets) {
                heard.append(QStringLiteral("loaded:%1").arg(tickets.size()));
            },
            [this] { heard.append(QStringLiteral("rejected")); },
            [this] { heard.append(QStringLiteral("seconds:%1").arg(loader.retryInSeconds())); },
            [this] { heard.append(QStringLiteral("refused:%1").arg(loader.refusedStatus())); }}};

    // Answers the oldest pending request whose path ends with the suffix; status 0: no answer.
    bool answer(const QString &suffix, int status, const QByteArray &body = {}) {
        const bool found = status ? http.replyTo(suffix, status, body) : failTo(http, suffix);
        scheduler.flush();
        return found;
    }
    int requests(const QString &suffix) const { return requestsTo(http, suffix); }
};

} // namespace

class TestPanelLoader : public QObject {
    Q_OBJECT

private slots:
    void everyRequestCarriesTheLoadsToken();
    void newLoadStartsAfresh_data();
    void newLoadStartsAfresh();
    void nothingAfterStop();
};

// The retry and the ticket list ask with the token the load was given.
void TestPanelLoader::everyRequestCarriesTheLoadsToken() {
    LoaderRig rig;
    rig.loader.load(QStringLiteral("a"));
    QVERIFY(rig.answer(QStringLiteral("/panel/a"), 503));
    rig.scheduler.advance(2000);
    QCOMPARE(rig.requests(QStringLiteral("/panel/a")), 2);
    QVERIFY(rig.answer(QStringLiteral("/panel/a"), 200, panelBody(7)));
    QVERIFY(rig.answer(QStringLiteral("/panel/a/tickets"), 200, ticketsBody(3)));
    // The countdown is gone before the success is heard.
    QCOMPARE(rig.heard,
             (QStringList{"seconds:2", "seconds:1", "seconds:0", "seconds:-1", "loaded:3"}));
    QCOMPARE(rig.http.count(), 3);
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

// However the last token's load stands, a load for a new one drops its retry and forgets its
// failures in a row and its refusal: the new token's first failure waits 2 s again.
void TestPanelLoader::newLoadStartsAfresh_data() {
    QTest::addColumn<int>("status"); // of the last token's two failures; 0: no answer
    QTest::addColumn<int>("refused");
    QTest::newRow("refused 401") << 401 << 401;
    QTest::newRow("refused 410") << 410 << 410;
    QTest::newRow("503") << 503 << 0;
    QTest::newRow("no answer") << 0 << 0;
}

void TestPanelLoader::newLoadStartsAfresh() {
    QFETCH(int, status);
    QFETCH(int, refused);
    LoaderRig rig;
    rig.loader.load(QStringLiteral("old"));
    QVERIFY(rig.answer(QStringLiteral("/panel/old"), status));
    rig.scheduler.advance(2000);
    QVERIFY(rig.answer(QStringLiteral("/panel/old"), status));
    QCOMPARE(rig.loader.retryInSeconds(), 4);
    QCOMPARE(rig.loader.refusedStatus(), refused);
    QVERIFY(rig.loader.retryPending());

    rig.heard.clear();
    rig.loader.load(QStringLiteral("new"));
    QVERIFY(!rig.loader.retryPending());
    QCOMPARE(rig.loader.retryInSeconds(), -1);
    QCOMPARE(rig.loader.refusedStatus(), 0);
    QStringList forgotten{"seconds:-1"};
    if (refused)
        forgotten.append(QStringLiteral("refused:0"));
    QCOMPARE(rig.heard, forgotten);
    QVERIFY(rig.answer(QStringLiteral("/panel/new"), 503));
    QCOMPARE(rig.loader.retryInSeconds(), 2);
    rig.scheduler.advance(1999);
    QCOMPARE(rig.requests(QStringLiteral("/panel/new")), 1);
    rig.scheduler.advance(1);
    QCOMPARE(rig.requests(QStringLiteral("/panel/new")), 2);
    // The old token's retry, due 4 s after its last failure, never comes.
    rig.scheduler.advance(4000);
    QCOMPARE(rig.requests(QStringLiteral("/panel/old")), 2);
}

// After stop() a late answer, the retry and a new load all do nothing, and no timer is left.
void TestPanelLoader::nothingAfterStop() {
    LoaderRig rig;
    rig.loader.load(QStringLiteral("a"));
    QVERIFY(rig.answer(QStringLiteral("/panel/a"), 403));
    rig.scheduler.advance(2000);
    rig.heard.clear();
    rig.loader.stop();
    QCOMPARE(rig.heard, (QStringList{"seconds:-1"}));
    QVERIFY(!rig.loader.retryPending());
    QVERIFY(rig.answer(QStringLiteral("/panel/a"), 200, panelBody(7)));
    rig.loader.load(QStringLiteral("b"));
    rig.scheduler.advance(60000);
    QCOMPARE(rig.heard, (QStringList{"seconds:-1"}));
    QCOMPARE(rig.requests(QStringLiteral("/tickets")), 0);
    QCOMPARE(rig.requests(QStringLiteral("/panel/b")), 0);
    QCOMPARE(rig.scheduler.pendingCount(), 0);
}

QTEST_GUILESS_MAIN(TestPanelLoader)
#include "tst_panelloader.moc"
