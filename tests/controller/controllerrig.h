/*
 * Runs a whole panel session on a virtual clock, a fake HTTP transport and in-memory storage, so
 * that the test decides when time passes and how each request ends. Constructing a SessionRig
 * seeds the stored token; build() then creates and starts the session, whose setup callback
 * registers two recording activities. After that the test answers requests with the JSON body
 * helpers and reads the result from the controller, the shared call log and the storage.
 */
#pragma once

#include "common/manualscheduler.h"
#include "core/devicetokenstore.h"
#include "core/panelcontroller.h"
#include "core/panelserviceclient.h"
#include "core/panelsession.h"
#include "core/statusstore.h"
#include "core/unitactivity.h"
#include "core/unitstore.h"
#include "tests/support/fakehttptransport.h"
#include "tests/support/memorykeyvaluestore.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace zentrova::test {

// The rig seeds and reads the token under this key, so it has to match the key the session uses.
inline const QString tokenKey = QStringLiteral("device_token");
inline const QString apiBase = QStringLiteral("https://api.test/api");

// Writes every call it gets into a shared log as "<name>:<call>[:<id>]".
class RecordingActivity final : public UnitActivity {
public:
    RecordingActivity(QString name, QStringList &log)
        : m_name(std::move(name))
        , m_log(log) {}
    void start(const QString &unitId) override {
        // Logged before the throw, so a failed start still shows in the log.
        m_log.append(m_name + QStringLiteral(":start:") + unitId);
        if (throwOnStart)
            throw std::runtime_error("start failed");
    }
    void stop() override { m_log.append(m_name + QStringLiteral(":stop")); }
    void controllerStarted() override {
        m_log.append(m_name + QStringLiteral(":controllerStarted"));
    }
    void controllerStopped() override {
        m_log.append(m_name + QStringLiteral(":controllerStopped"));
    }

    bool throwOnStart = false;

private:
    QString m_name;
    // A reference, not a copy: the log must outlive the activity.
    QStringList &m_log;
};

// QJsonDocument holds only an object or an array, so null and strings are written by hand. A
// string comes out raw, without quotes, which allows bodies that are not JSON; a number or a
// boolean gives an empty body.
inline QByteArray json(const QJsonValue &value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isNull())
        return QByteArrayLiteral("null");
    return value.toString().toUtf8();
}

// The id is any JSON value, so a test can send a number, a string or null.
inline QJsonObject unitRecord(const QJsonValue &id,
                              const QString &name = QStringLiteral("Centro")) {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

inline QByteArray panelBody(const QJsonValue &id, const QString &name = QStringLiteral("Centro")) {
    return json(QJsonObject{{QStringLiteral("unit"), unitRecord(id, name)},
                            {QStringLiteral("workspace"),
                             QJsonObject{{QStringLiteral("name"), QStringLiteral("Clínica")}}}});
}

// ticket(3) has the label "A3" and the window "3", a string and not a number.
inline QJsonObject ticket(int n) {
    return QJsonObject{{QStringLiteral("label"), QStringLiteral("A%1").arg(n)},
                       {QStringLiteral("service"), QStringLiteral("Geral")},
                       {QStringLiteral("window"), QString::number(n)}};
}

inline QByteArray ticketsBody(int count) {
    QJsonArray list;
    // Numbered from 1, so a count of 2 gives A1 and A2, and 0 gives an empty list.
    for (int i = 1; i <= count; ++i)
        list.append(ticket(i));
    return json(QJsonObject{{QStringLiteral("tickets"), list}});
}

inline QByteArray statsBody(double waiting, double minutes) {
    return json(QJsonObject{{QStringLiteral("waiting_count"), waiting},
                            {QStringLiteral("avg_wait_minutes"), minutes}});
}

// One panel session on virtual time, fake HTTP and in-memory storage, with two recording
// activities registered ahead of the statistics poll.
struct SessionRig {
    // Pass std::nullopt to start with no token at all; an empty string would be stored as a value.
    explicit SessionRig(std::optional<QString> storedToken = QStringLiteral("tok")) {
        if (storedToken)
            storage.values.insert(tokenKey, *storedToken);
    }

    PanelSession::Deps deps() {
        return PanelSession::Deps{
            scheduler, http, storage, apiBase, [this](PanelSession &s) {
                auto a = std::make_unique<RecordingActivity>(QStringLiteral("live"), log);
                auto b = std::make_unique<RecordingActivity>(QStringLiteral("extra"), log);
                // The plain pointers are taken before the move, which leaves a and b empty. The
                // session owns the activities from then on, so live and extra must not be used
                // once it is destroyed.
                live = a.get();
                extra = b.get();
                s.addActivity(std::move(a));
                s.addActivity(std::move(b));
            }};
    }

    void build() {
        // On a second call the new session is constructed while the old one still exists, then
        // replaces it before start(). Storage, requests and log carry over, as they belong to the
        // rig.
        session = std::make_unique<PanelSession>(deps());
        session->start();
    }
    // Valid only after build(), as there is no session before it.
    PanelController &controller() { return session->controller(); }

    // Requests sent so far whose path ends with the suffix.
    int requests(const QString &suffix) const {
        int n = 0;
        for (const auto &r : http.all()) {
            // The path is compared in its percent-encoded form and without the query, so special
            // characters in a suffix must be encoded too. "/panel/tok" does not match
            // "/panel/tok/tickets".
            if (r.url.path(QUrl::FullyEncoded).endsWith(suffix))
                ++n;
        }
        return n;
    }
    int pending(const QString &suffix) {
        int n = 0;
        for (const auto *r : http.pending()) {
            if (r->url.path(QUrl::FullyEncoded).endsWith(suffix))
                ++n;
        }
        return n;
    }
    // Answers the oldest pending request for the panel record of the token.
    bool replyPanel(const QString &token, int status, const QByteArray &body) {
        return http.replyTo(QStringLiteral("/panel/") + token, status, body);
    }
    bool failPanel(const QString &token) {
        for (auto *r : http.pending()) {
            if (r->url.path(QUrl::FullyEncoded).endsWith(QStringLiteral("/panel/") + token)) {
                http.fail(r->id);
                // Returns at once, so one call ends one request and the list is not walked further
                // after the change.
                return true;
            }
        }
        return false;
    }
    // A complete successful load for the token.
    void loadOk(const QString &token, const QJsonValue &unitId, int tickets = 0) {
        replyPanel(token, 200, panelBody(unitId));
        http.replyTo(QStringLiteral("/panel/") + token + QStringLiteral("/tickets"), 200,
                     ticketsBody(tickets));
        // Comes after both replies, so that work they queued is run before the test looks at the
        // result.
        scheduler.flush();
    }
    std::optional<QString> stored() const {
        auto it = storage.values.constFind(tokenKey);
        // Keeps a missing token (nullopt) apart from a stored empty one.
        return it == storage.values.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    ManualScheduler scheduler;
    FakeHttpTransport http;
    MemoryKeyValueStore storage;
    QStringList log;
    RecordingActivity *live = nullptr;
    RecordingActivity *extra = nullptr;
    // Declared last and so destroyed first, while the clock, transport, storage and log it works
    // with still exist.
    std::unique_ptr<PanelSession> session;
};

} // namespace zentrova::test
