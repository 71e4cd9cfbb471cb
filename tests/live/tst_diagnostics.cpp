// The diagnostics a technician switches on: a whole session in virtual time (pairing, failed
// and refused loads, a restart that loads the stored token, broadcast drops and a refusal, a
// call whose speech fails and recovers, an audio output that closes, a watched thread that
// stalls) with every category on, read line by line. Every category is off by default, and the
// device token never shows in any line, in any spelling.
#include "testing/livefixture.h"

#include "common/logging.h"
#include "core/requesturl.h"
#include "core/tokenvalidation.h"
#include "host/messagefilter.h"
#include "host/servicekeepalive.h"
#include "host/servicenotifier.h"

#include <QMutex>
#include <QTest>
#include <QUrl>

#include <functional>
#include <vector>

using namespace zentrova;
using namespace zentrova::test;

namespace {

// Characters that a request address writes encoded ("/", "ç", " ", "%"), so its encoded
// spelling differs from the token itself.
const QString kToken = QStringLiteral("tok-SECRET-9f3a/ç %");

Q_LOGGING_CATEGORY(lcOther, "qt.diagnostics.test")

struct Line {
    QString category;
    QtMsgType type;
    QString text;
};

QMutex linesMutex;
QList<Line> lines;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    const QMutexLocker lock(&linesMutex);
    lines.append(Line{QString::fromLatin1(context.category ? context.category : ""), type, text});
}

QList<Line> panelLines() {
    const QMutexLocker lock(&linesMutex);
    QList<Line> out;
    for (const Line &line : lines) {
        if (line.category.startsWith(QLatin1String("zentrova.")))
            out.append(line);
    }
    return out;
}

QStringList panelLineTexts() {
    QStringList out;
    for (const Line &line : panelLines())
        out << line.category + QStringLiteral(": ") + line.text;
    return out;
}

struct FakeNotifier final : ServiceNotifier {
    qint64 watchdogUsec() const override { return 30'000'000; }
    void ready() override {}
    void keepAlive() override { ++keepAlives; }
    int keepAlives = 0;
};

// A watched thread whose answers the session gives by hand.
struct HeldThread {
    std::vector<std::function<void()>> unanswered;
    ThreadPing ping() {
        return
            [this](std::function<void()> answered) { unanswered.push_back(std::move(answered)); };
    }
    void answerAll() {
        auto answers = std::move(unanswered);
        unanswered.clear();
        for (auto &answer : answers)
            answer();
    }
};

// The oldest request still waiting of a kind: "panel" (the panel record), "tickets" or "stats".
FakeHttpTransport::Request *pending(LiveFixture &f, const QString &kind) {
    for (FakeHttpTransport::Request *request : f.http.pending()) {
        const QString path = request->url.path(QUrl::FullyEncoded);
        const QString of = path.endsWith(QLatin1String("/tickets")) ? QStringLiteral("tickets")
                           : path.endsWith(QLatin1String("/stats")) ? QStringLiteral("stats")
                                                                    : QStringLiteral("panel");
        if (of == kind)
            return request;
    }
    return nullptr;
}

void answer(LiveFixture &f, const QString &kind, int status, const QByteArray &body = {}) {
    FakeHttpTransport::Request *request = pending(f, kind);
    QVERIFY2(request, qPrintable(kind));
    f.http.reply(request->id, status, body);
    f.scheduler.flush();
}

void failExchange(LiveFixture &f, const QString &kind, const QString &error) {
    FakeHttpTransport::Request *request = pending(f, kind);
    QVERIFY2(request, qPrintable(kind));
    f.http.fail(request->id, error);
    f.scheduler.flush();
}

// The session, from a panel that was never paired to one that recovered from every fault.
void runSession() {
    LiveFixture f(QString{}, LiveFixture::Host::App);
    FakeNotifier notifier;
    ServiceKeepAlive keepAlive(f.scheduler, notifier);
    HeldThread speechThread;
    keepAlive.watchThread(QStringLiteral("speech"), speechThread.ping());

    // Pairing: the first check is refused on the way, the second accepted.
    TokenValidation *validation = f.controller().createValidation(false);
    validation->setValue(kToken);
    validation->validate();
    f.scheduler.flush();
    answer(f, QStringLiteral("panel"), 403);
    validation->validate();
    f.scheduler.flush();
    answer(f, QStringLiteral("panel"), 200, LiveFixture::panelBody(42));
    validation->release();

    // The load that follows fails four times in a row, then succeeds (t = 30 s).
    failExchange(f, QStringLiteral("panel"), QStringLiteral("HostNotFoundError"));
    f.scheduler.advance(2000);
    answer(f, QStringLiteral("panel"), 401);
    f.scheduler.advance(4000);
    answer(f, QStringLiteral("panel"), 200, LiveFixture::panelBody(42));
    answer(f, QStringLiteral("tickets"), 403);
    f.scheduler.advance(8000);
    answer(f, QStringLiteral("panel"), 410);
    f.scheduler.advance(16000);
    answer(f, QStringLiteral("panel"), 200, LiveFixture::panelBody(42));
    answer(f, QStringLiteral("tickets"), 200, LiveFixture::ticketsBody(3));
    answer(f, QStringLiteral("stats"), 503);

    // The feed comes up and the first touch unlocks the audio. The watched speech thread has
    // not answered since t = 15 s; it answers late at 60 s, and in time from 75 s on.
    f.connectAndConfirm();
    f.input.press(InputEventSource::Kind::PointerDown);
    f.scheduler.flush();
    f.speech.finishSpeaking(); // the blank that unlocks speech
    f.scheduler.advance(30000);
    speechThread.answerAll();
    f.scheduler.advance(15000);
    speechThread.answerAll();
    f.scheduler.advance(15000);

    // A call whose sentence the engine never starts, then fails: requeued, rebuilt, spoken.
    f.speech.setStartsOnSay(false);
    f.call(LiveFixture::ticket(QStringLiteral("A012")));
    f.scheduler.advance(320);
    f.speech.setStartsOnSay(true);
    f.speech.setState(SpeechEngine::State::Error);
    f.scheduler.flush();
    f.speech.finishSpeaking();
    f.scheduler.flush();

    // The audio output closes (the sound server restarted): the next call replaces it.
    f.audio.output()->setState(AudioOutput::State::Closed);
    f.scheduler.advance(CallAnnouncer::kReopenIntervalMs);
    f.call(LiveFixture::ticket(QStringLiteral("A013")));
    f.scheduler.advance(320);
    f.speech.finishSpeaking();
    f.scheduler.flush();

    // The broadcast line drops and comes back; then the server refuses the panel for a while.
    f.sockets.last().drop();
    f.scheduler.flush();
    f.scheduler.advance(1000);
    f.connectAndConfirm();
    f.sockets.last().close(4001, QStringLiteral("Application disabled"));
    f.scheduler.flush();
    f.scheduler.advance(300000);
    f.connectAndConfirm();
    answer(f, QStringLiteral("stats"), 200, "{}");

    // "Recarregar": a fresh session loads the stored token, fails once, then succeeds.
    f.app->restart();
    f.scheduler.flush();
    failExchange(f, QStringLiteral("panel"), QStringLiteral("SslHandshakeFailedError"));
    f.scheduler.advance(2000);
    answer(f, QStringLiteral("panel"), 200, LiveFixture::panelBody(42));
    answer(f, QStringLiteral("tickets"), 200, LiveFixture::ticketsBody(1));
    f.connectAndConfirm();
}

} // namespace

class TestDiagnostics : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyCategoryIsOffByDefault_data();
    void everyCategoryIsOffByDefault();
    void aWholeSessionLogsNothingByDefault();
    void aWholeSessionLogsWhatATechnicianNeeds_data();
    void aWholeSessionLogsWhatATechnicianNeeds();
    void everyCategoryIsHeard();
    void theTokenNeverShows_data();
    void theTokenNeverShows();
    void thePanelsFilterPassesOnlyItsDiagnostics_data();
    void thePanelsFilterPassesOnlyItsDiagnostics();
};

void TestDiagnostics::init() {
    lines.clear();
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(capture);
}

void TestDiagnostics::cleanup() {
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
    lines.clear();
}

void TestDiagnostics::everyCategoryIsOffByDefault_data() {
    QTest::addColumn<QString>("name");
    for (const QLoggingCategory *category :
         {&lcRest(), &lcFeed(), &lcLive(), &lcAudio(), &lcSpeech(), &lcHost()})
        QTest::newRow(category->categoryName()) << QString::fromLatin1(category->categoryName());
}

void TestDiagnostics::everyCategoryIsOffByDefault() {
    QFETCH(QString, name);
    const QLoggingCategory *category = nullptr;
    for (const QLoggingCategory *c :
         {&lcRest(), &lcFeed(), &lcLive(), &lcAudio(), &lcSpeech(), &lcHost()}) {
        if (name == QLatin1String(c->categoryName()))
            category = c;
    }
    QVERIFY(category);
    QVERIFY(!category->isDebugEnabled());
    QVERIFY(!category->isInfoEnabled());
    QVERIFY(!category->isWarningEnabled());
    QVERIFY(!category->isCriticalEnabled());
    // And one rule switches every level on.
    QLoggingCategory::setFilterRules(QStringLiteral("zentrova.*=true"));
    QVERIFY(category->isDebugEnabled());
    QVERIFY(category->isInfoEnabled());
    QVERIFY(category->isWarningEnabled());
    QVERIFY(category->isCriticalEnabled());
}

void TestDiagnostics::aWholeSessionLogsNothingByDefault() {
    runSession();
    QCOMPARE(panelLineTexts(), QStringList());
}

void TestDiagnostics::aWholeSessionLogsWhatATechnicianNeeds_data() {
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("line");
    auto row = [](const char *category, const char *line) {
        QTest::newRow(line) << QString::fromLatin1(category) << QString::fromUtf8(line);
    };
    row("zentrova.rest", "not paired: showing the token screen");
    row("zentrova.rest", "token check failed: HTTP 403");
    row("zentrova.rest", "token accepted by the service and stored");
    row("zentrova.rest", "token changed: loading the panel");
    row("zentrova.rest", "panel record failed: no answer (HostNotFoundError); loading again in "
                         "2 s (failure 1 in a row)");
    row("zentrova.rest",
        "panel record refused: HTTP 401; loading again in 4 s (failure 2 in a row)");
    row("zentrova.rest",
        "ticket list refused: HTTP 403; loading again in 8 s (failure 3 in a row)");
    row("zentrova.rest",
        "panel record refused: HTTP 410; loading again in 16 s (failure 4 in a row)");
    row("zentrova.rest", "panel loaded: 3 tickets after 4 failed loads");
    row("zentrova.rest", "statistics failed: HTTP 503 - polling on every 20 s");
    row("zentrova.rest", "statistics answered again");
    row("zentrova.rest", "paired: loading the panel");
    row("zentrova.rest", "panel record failed: no answer (SslHandshakeFailedError); loading "
                         "again in 2 s (failure 1 in a row)");
    row("zentrova.rest", "panel loaded: 1 ticket after 1 failed load");
    row("zentrova.live", "unit 42 - joining channel panel.42");
    row("zentrova.live", "subscribed to panel.42");
    row("zentrova.live", "first input: unlocking audio");
    row("zentrova.live", "call A012 to Guichê 3");
    row("zentrova.live", "leaving channel panel.42");
    row("zentrova.feed", "state initialized -> connecting");
    row("zentrova.feed", "state connecting -> connected");
    row("zentrova.feed", "connection closed: code 1006, unclean");
    row("zentrova.feed", "reconnecting in 1 s");
    row("zentrova.feed", "state connected -> connecting");
    row("zentrova.feed", "connection closed: code 4001 (refused), reason \"Application disabled\"");
    row("zentrova.feed", "refused by the server: asking again in 5 min (refusal 1 in a row)");
    row("zentrova.feed", "state connected -> disconnected");
    row("zentrova.feed", "state disconnected -> connecting");
    row("zentrova.audio", "opening the audio output");
    row("zentrova.audio", "audio output running");
    row("zentrova.audio", "audio output closed: replacing it");
    row("zentrova.speech", "engine error before the sentence began: requeued");
    row("zentrova.speech", "rebuilding the engine, 1 waiting");
    row("zentrova.speech", "engine ready again, 1 waiting");
    row("zentrova.host", "systemd watchdog: keep-alive every 15 s");
    row("zentrova.host", "keep-alive withheld: the speech thread has not answered for 15 s");
    row("zentrova.host", "keep-alive resumed: every watched thread answers");
}

void TestDiagnostics::aWholeSessionLogsWhatATechnicianNeeds() {
    QFETCH(QString, category);
    QFETCH(QString, line);
    QLoggingCategory::setFilterRules(QStringLiteral("zentrova.*=true"));
    runSession();
    const QStringList texts = panelLineTexts();
    const QString expected = category + QStringLiteral(": ") + line;
    QVERIFY2(texts.contains(expected), qPrintable(expected + QStringLiteral("\nnot among:\n") +
                                                  texts.join(QLatin1Char('\n'))));
}

void TestDiagnostics::everyCategoryIsHeard() {
    QLoggingCategory::setFilterRules(QStringLiteral("zentrova.*=true"));
    runSession();
    QSet<QString> heard;
    for (const Line &line : panelLines()) {
        heard.insert(line.category);
        // Info and debug only: nothing in a session like this one is a warning.
        QVERIFY2(line.type == QtInfoMsg || line.type == QtDebugMsg, qPrintable(line.text));
        QVERIFY2(line.text.size() <= 200, qPrintable(line.text));
    }
    QCOMPARE(heard, (QSet<QString>{"zentrova.rest", "zentrova.feed", "zentrova.live",
                                   "zentrova.audio", "zentrova.speech", "zentrova.host"}));
}

void TestDiagnostics::theTokenNeverShows_data() {
    QTest::addColumn<QString>("form");
    QTest::newRow("as typed") << kToken;
    QTest::newRow("as the request address writes it")
        << QString::fromLatin1(requesturl::encodeSegment(kToken));
    QTest::newRow("percent-encoded by Qt") << QString::fromLatin1(QUrl::toPercentEncoding(kToken));
    QTest::newRow("its distinctive part, in any case") << QStringLiteral("secret-9f3a");
    QTest::newRow("a request path") << QStringLiteral("/panel/");
    QTest::newRow("an address") << QStringLiteral("://");
}

void TestDiagnostics::theTokenNeverShows() {
    QFETCH(QString, form);
    QLoggingCategory::setFilterRules(QStringLiteral("zentrova.*=true"));
    runSession();
    const QStringList texts = panelLineTexts();
    QVERIFY(texts.size() > 40); // the session was heard at all
    for (const QString &text : texts)
        QVERIFY2(!text.contains(form, Qt::CaseInsensitive), qPrintable(text));
}

void TestDiagnostics::thePanelsFilterPassesOnlyItsDiagnostics_data() {
    QTest::addColumn<bool>("everything");
    QTest::addColumn<QStringList>("passed");
    QTest::newRow("shipped") << false << QStringList{"zentrova.live: diagnostics"};
    QTest::newRow("ZENTROVA_LOG=1")
        << true
        << QStringList{"zentrova.live: diagnostics", "qt.diagnostics.test: Qt's own",
                       "default: a plain warning"};
}

void TestDiagnostics::thePanelsFilterPassesOnlyItsDiagnostics() {
    QFETCH(bool, everything);
    QFETCH(QStringList, passed);
    QLoggingCategory::setFilterRules(QStringLiteral("zentrova.*=true"));
    installMessageFilter(everything);
    qCInfo(lcLive) << "diagnostics";
    qCWarning(lcOther) << "Qt's own";
    qWarning() << "a plain warning";
    QStringList texts;
    {
        const QMutexLocker lock(&linesMutex);
        for (const Line &line : lines)
            texts << line.category + QStringLiteral(": ") + line.text;
    }
    QCOMPARE(texts, passed);
}

int main(int argc, char *argv[]) {
    // The defaults are under test: rules from the environment would override them.
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("QT_LOGGING_CONF");
    QCoreApplication app(argc, argv);
    TestDiagnostics test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diagnostics.moc"
