/*
 * Runs token checks from the typed text to the stored token, with a real client and store above a
 * fake HTTP transport and fake storage. A test sets a value, starts the check, plays the server's
 * answer through `http` and, where work may be queued, lets the manual scheduler run it. It then
 * compares what the check leaves behind: the loading flag, the error text, the stored token and
 * the list of reported successes.
 */
#include "controllerrig.h"

#include "core/tokenvalidation.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace zentrova;
using namespace zentrova::test;

// Qt Test handles a data column by its metatype, so the optional is declared as one. The macro
// specialises a Qt template and has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A validation wired to the real client and token store over fakes.
struct ValidationRig {
    // A previous token goes straight into the storage's map, not through the store, so it does not
    // count in `storage.writes` and tests can expect 0 writes with a token present. Without one
    // the key stays absent, which is not the same as an empty text.
    explicit ValidationRig(std::optional<QString> previous = std::nullopt) {
        if (previous)
            storage.values.insert(DeviceTokenStore::kKey, *previous);
        validation = new TokenValidation(scheduler, tokens, client,
                                         [this](const QString &token) { successes.append(token); });
    }
    // Runs before the members go, so the validation ends while the scheduler, store and client it
    // was given still exist. After a finished release or an explicit delete the pointer is already
    // null and this does nothing.
    ~ValidationRig() { delete validation.data(); }

    // Looks into the map directly, so the answer does not depend on the store under test.
    std::optional<QString> stored() const {
        auto it = storage.values.constFind(DeviceTokenStore::kKey);
        return it == storage.values.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    // Order matters from here on: `tokens` and `client` are built from the scheduler, transport
    // and storage, so these have to be declared first. Destruction then runs the other way round.
    ManualScheduler scheduler;
    FakeHttpTransport http;
    MemoryKeyValueStore storage;
    DeviceTokenStore tokens{storage};
    PanelServiceClient client{scheduler, http, apiBase};
    QStringList successes;
    // Becomes null by itself when the object is deleted, which is how the release tests see the
    // deletion.
    QPointer<TokenValidation> validation;
};

} // namespace

// Qt Test runs a slot once per row of the `_data` slot that shares its name. Tests that need a
// validation build a fresh rig on each run, so no token, error or request carries over between
// rows.
class TestTokenValidation : public QObject {
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void validate_data();
    void validate();
    void checkAnswers_data();
    void checkAnswers();
    void blankDoesNothing_data();
    void blankDoesNothing();
    void typingClearsError();
    void typingDuringCheckKeepsCandidate();
    void canSubmitFollowsValueAndLoading();
    void releasedValidationStillTakesEffect_data();
    void releasedValidationStillTakesEffect();
    void releasedIdleValidationIsDeleted();
    void discardedMidCheckLeavesStoreAlone();
    void unreadableStorageStillChecks_data();
    void unreadableStorageStillChecks();
};

void TestTokenValidation::messages_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // Status failures carry a code; the other two kinds are given 0. Among the codes, 404 alone
    // has its own text, while 401 and 500 share the general one.
    const int status = int(ServiceFailure::Kind::Status);
    QTest::newRow("404") << status << 404 << TokenValidation::notFoundMessage;
    QTest::newRow("401") << status << 401 << TokenValidation::failedMessage;
    QTest::newRow("500") << status << 500 << TokenValidation::failedMessage;
    QTest::newRow("exchange") << int(ServiceFailure::Kind::Exchange) << 0
                              << TokenValidation::failedMessage;
    QTest::newRow("other") << int(ServiceFailure::Kind::Other) << 0
                           << TokenValidation::unreachableMessage;
}

void TestTokenValidation::messages() {
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, message);
    QCOMPARE(TokenValidation::validationMessage({ServiceFailure::Kind(kind), status}), message);
    // The texts themselves, exactly.
    QCOMPARE(TokenValidation::notFoundMessage,
             QStringLiteral("Token não encontrado. Verifique e tente novamente."));
    QCOMPARE(TokenValidation::failedMessage,
             QStringLiteral("Erro ao validar o token. Tente novamente."));
    QCOMPARE(TokenValidation::unreachableMessage,
             QStringLiteral("Não foi possível conectar à API. Verifique sua conexão."));
}

// `storedAfter` equals `previous` in each row that does not succeed: a token that was refused, or
// could not be checked or saved, must not displace the one already stored.
void TestTokenValidation::validate_data() {
    QTest::addColumn<std::optional<QString>>("previous");
    QTest::addColumn<bool>("refuseWrite");
    QTest::addColumn<int>("status"); // 0: no answer
    QTest::addColumn<std::optional<QString>>("storedAfter");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("succeeded");

    const std::optional<QString> none;
    const std::optional<QString> old(QStringLiteral("old"));
    const std::optional<QString> abc(QStringLiteral("abc"));
    QTest::newRow("accepted, first run") << none << false << 200 << abc << QString() << true;
    QTest::newRow("accepted, replacing") << old << false << 200 << abc << QString() << true;
    QTest::newRow("404, first run")
        << none << false << 404 << none << TokenValidation::notFoundMessage << false;
    QTest::newRow("404, dialog") << old << false << 404 << old << TokenValidation::notFoundMessage
                                 << false;
    QTest::newRow("503") << old << false << 503 << old << TokenValidation::failedMessage << false;
    // No answer at all gives the text of a failed check. `unreachableMessage` belongs to the two
    // rows below, where the server accepts the token but the storage refuses the write.
    QTest::newRow("unreachable") << old << false << 0 << old << TokenValidation::failedMessage
                                 << false;
    QTest::newRow("write refused")
        << old << true << 200 << old << TokenValidation::unreachableMessage << false;
    QTest::newRow("write refused, first run")
        << none << true << 200 << none << TokenValidation::unreachableMessage << false;
}

void TestTokenValidation::validate() {
    QFETCH(std::optional<QString>, previous);
    QFETCH(bool, refuseWrite);
    QFETCH(int, status);
    QFETCH(std::optional<QString>, storedAfter);
    QFETCH(QString, error);
    QFETCH(bool, succeeded);

    ValidationRig rig(previous);
    rig.storage.failWrites = refuseWrite;
    // The blanks show where trimming applies: the request path and the stored token use `abc`,
    // while the field keeps the text as typed.
    rig.validation->setValue(QStringLiteral("  abc  "));
    rig.validation->validate();
    // Checked before the scheduler runs: the loading flag and the request are both there when
    // validate() returns.
    QVERIFY(rig.validation->loading());
    // The check carries the candidate; the store keeps the previous token while it runs.
    QCOMPARE(rig.stored(), previous);
    QCOMPARE(rig.http.count(), 1);
    QCOMPARE(rig.http.all().first().url.path(), QStringLiteral("/api/panel/abc"));
    // The same body goes with 200, 404 and 503, so the status by itself decides between these
    // rows.
    if (status == 0)
        rig.http.fail(0);
    else
        rig.http.reply(0, status, panelBody(7));
    rig.scheduler.flush();
    QVERIFY(!rig.validation->loading());
    QCOMPARE(rig.stored(), storedAfter);
    QCOMPARE(rig.validation->error(), error);
    QCOMPARE(rig.successes, succeeded ? QStringList{"abc"} : QStringList());
    // The text stays in the field.
    QCOMPARE(rig.validation->value(), QStringLiteral("  abc  "));
}

// The same answers that a load of the stored token meets: a typed token's check keeps its three
// messages, and a failed check leaves the previous token stored whatever the answer was.
void TestTokenValidation::checkAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // The name goes in as an argument of `%s`, since addRow() takes a printf-style format and
    // would otherwise interpret a percent sign in it.
    for (const WireAnswer &a : answersOnTheWay())
        QTest::addRow("%s", a.name) << a.status << a.body << a.validationError;
}

void TestTokenValidation::checkAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    ValidationRig rig(QStringLiteral("old"));
    rig.validation->setValue(QStringLiteral("abc"));
    rig.validation->validate();
    QCOMPARE(rig.stored(), std::optional<QString>("old"));
    if (status == 0)
        rig.http.fail(0);
    else
        rig.http.reply(0, status, body);
    rig.scheduler.flush();
    QVERIFY(!rig.validation->loading());
    QCOMPARE(rig.validation->error(), error);
    // The table has no column for acceptance: an empty error stands for it. A row without a
    // message must therefore also store `abc` and report it once; a row with one must do neither.
    const bool accepted = error.isEmpty();
    QCOMPARE(rig.stored(), std::optional<QString>(accepted ? "abc" : "old"));
    QCOMPARE(rig.successes, accepted ? QStringList{"abc"} : QStringList());
}

void TestTokenValidation::blankDoesNothing_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    // The last character is a no-break space, so blank covers more than the ASCII white space.
    QTest::newRow("tabs and line breaks") << QStringLiteral("\t\n \u00a0");
}

void TestTokenValidation::blankDoesNothing() {
    QFETCH(QString, value);
    ValidationRig rig(QStringLiteral("old"));
    // Watches from before the first call: a flag that rose and fell again would look unchanged at
    // the end, but not to the spy.
    QSignalSpy loading(rig.validation.data(), &TokenValidation::loadingChanged);
    rig.validation->setValue(value);
    QVERIFY(!rig.validation->canSubmit());
    // Called although canSubmit() is false, since validate() has to guard itself and not rely on
    // its caller to ask first.
    rig.validation->validate();
    QCOMPARE(loading.count(), 0);
    QCOMPARE(rig.http.count(), 0);
    QCOMPARE(rig.storage.writes, 0);
    QCOMPARE(rig.validation->error(), QString());
}

void TestTokenValidation::typingClearsError() {
    ValidationRig rig;
    rig.validation->setValue(QStringLiteral("bad"));
    rig.validation->validate();
    rig.http.reply(0, 404);
    // No flush is needed here: the error is set by the time reply() returns. It does not block
    // another try with the same text.
    QCOMPARE(rig.validation->error(), TokenValidation::notFoundMessage);
    QVERIFY(rig.validation->canSubmit());
    rig.validation->setValue(QStringLiteral("bad1"));
    QCOMPARE(rig.validation->error(), QString());
}

// The candidate is fixed when validate() starts. Later typing changes the field alone, so the
// answer to `first` stores and reports `first` while the field already shows `second`.
void TestTokenValidation::typingDuringCheckKeepsCandidate() {
    ValidationRig rig(QStringLiteral("old"));
    rig.validation->setValue(QStringLiteral("first"));
    rig.validation->validate();
    rig.validation->setValue(QStringLiteral("second"));
    rig.validation->validate(); // busy: ignored
    QCOMPARE(rig.http.count(), 1);
    QCOMPARE(rig.stored(), std::optional<QString>("old"));
    rig.http.reply(0, 200, panelBody(7));
    QCOMPARE(rig.successes, QStringList{"first"});
    QCOMPARE(rig.stored(), std::optional<QString>("first"));
    QCOMPARE(rig.validation->value(), QStringLiteral("second"));
}

void TestTokenValidation::canSubmitFollowsValueAndLoading() {
    ValidationRig rig;
    QSignalSpy spy(rig.validation.data(), &TokenValidation::canSubmitChanged);
    QVERIFY(!rig.validation->canSubmit());
    rig.validation->setValue(QStringLiteral(" x "));
    QVERIFY(rig.validation->canSubmit());
    rig.validation->validate();
    QVERIFY(!rig.validation->canSubmit());
    rig.http.fail(0);
    QVERIFY(rig.validation->canSubmit());
    // One signal per real change: true with ` x `, false when the check starts, true again when it
    // fails.
    QCOMPARE(spy.count(), 3);
}

void TestTokenValidation::releasedValidationStillTakesEffect_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<std::optional<QString>>("storedAfter");
    QTest::addColumn<QStringList>("successes");
    QTest::newRow("success") << 200 << std::optional<QString>("new") << QStringList{"new"};
    QTest::newRow("failure") << 404 << std::optional<QString>("old") << QStringList();
}

// A release during a check delays the deletion until the answer has been dealt with, so the
// success row still stores and reports `new`.
void TestTokenValidation::releasedValidationStillTakesEffect() {
    QFETCH(int, status);
    QFETCH(std::optional<QString>, storedAfter);
    QFETCH(QStringList, successes);
    ValidationRig rig(QStringLiteral("old"));
    rig.validation->setValue(QStringLiteral("new"));
    rig.validation->validate();
    rig.validation->release(); // the dialog closed during the check
    // Gives a deletion that was queued too early the chance to run; without this the next line
    // would prove little.
    rig.scheduler.flush();
    QVERIFY(rig.validation);
    rig.http.reply(0, status, panelBody(7));
    QCOMPARE(rig.successes, successes);
    QCOMPARE(rig.stored(), storedAfter);
    rig.scheduler.flush();
    QVERIFY(!rig.validation);
}

// With no check under way there is no answer to wait for, so one flush after release() is enough.
void TestTokenValidation::releasedIdleValidationIsDeleted() {
    ValidationRig rig;
    rig.validation->release();
    rig.scheduler.flush();
    QVERIFY(!rig.validation);
}

// The counterpart of release(): deleting the object outright abandons the check, so even a 200
// neither stores nor reports the token.
void TestTokenValidation::discardedMidCheckLeavesStoreAlone() {
    ValidationRig rig(QStringLiteral("old"));
    rig.validation->setValue(QStringLiteral("new"));
    rig.validation->validate();
    delete rig.validation.data();
    rig.http.reply(0, 200, panelBody(7)); // the late answer reaches nothing
    rig.scheduler.flush();
    QCOMPARE(rig.successes, QStringList());
    QCOMPARE(rig.storage.writes, 0);
    QCOMPARE(rig.stored(), std::optional<QString>("old"));
}

// The check never reads the store, so storage that cannot be read does not stop it; only an
// accepted candidate is written.
void TestTokenValidation::unreadableStorageStillChecks_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("writes");
    QTest::newRow("accepted") << 200 << QString() << 1;
    QTest::newRow("unknown") << 404 << TokenValidation::notFoundMessage << 0;
}

void TestTokenValidation::unreadableStorageStillChecks() {
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(int, writes);
    ValidationRig rig(QStringLiteral("old"));
    rig.storage.failReads = true;
    rig.validation->setValue(QStringLiteral("new"));
    rig.validation->validate();
    QCOMPARE(rig.http.count(), 1);
    QCOMPARE(rig.http.all().first().url.path(), QStringLiteral("/api/panel/new"));
    rig.http.reply(0, status, panelBody(7));
    rig.scheduler.flush();
    QVERIFY(!rig.validation->loading());
    QCOMPARE(rig.validation->error(), error);
    QCOMPARE(rig.storage.writes, writes);
    rig.storage.failReads = false;
    // `writes` doubles as the acceptance flag: 1 expects `new`, 0 expects `old`.
    QCOMPARE(rig.stored(), std::optional<QString>(writes ? "new" : "old"));
}

// Runs on a QCoreApplication, without a GUI. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestTokenValidation)
#include "tst_tokenvalidation.moc"
