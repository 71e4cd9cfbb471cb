/*
 * Sets up a panel session whose clock, network and storage are all under the test's control, and
 * lists the answers a request for the panel record can get. SessionRig seeds the token, build()
 * creates and starts the session, and the test then answers or fails pending requests and checks
 * the log, the storage and the controller. The table from answersOnTheWay gives each answer two
 * expected results, so the same rows can drive tests of loading a stored token and of checking a
 * typed one. The free functions need only the transport, so they also work without a rig.
 */
#pragma once

#include "core/devicetokenstore.h"
#include "core/panelcontroller.h"
#include "core/panelserviceclient.h"
#include "core/panelsession.h"
#include "core/statusstore.h"
#include "core/tokenvalidation.h"
#include "core/unitactivity.h"
#include "core/unitstore.h"
#include "testing/fakehttptransport.h"
#include "testing/manualscheduler.h"
#include "testing/memorykeyvaluestore.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace zentrova::test {

inline const QString apiBase = QStringLiteral("https://api.test/api");

// Writes every call it gets into a shared log as "<name>:<call>[:<id>]".
class RecordingActivity final : public UnitActivity {
public:
    RecordingActivity(QString name, QStringList &log)
        : m_name(std::move(name))
        , m_log(log) {}
    void start(const QString &unitId) override {
        // The entry is written before the throw, so the log shows the attempt even when the start
        // fails.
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

    // The activity is created during the session's setup, so a test sets this through the rig's
    // live or extra pointer once that has happened.
    bool throwOnStart = false;

private:
    QString m_name;
    // Both activities of a rig write to the same list, which makes the order of calls across them
    // visible.
    QStringList &m_log;
};

inline QByteArray json(const QJsonValue &value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isNull())
        return QByteArrayLiteral("null");
    // What is left is sent as bare text without quotes. toString() is empty for a number or a
    // boolean, so those give an empty body.
    return value.toString().toUtf8();
}

inline QJsonObject unitRecord(const QJsonValue &id,
                              const QString &name = QStringLiteral("Centro")) {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// panelBody(7) gives {"unit":{"id":7,"name":"Centro"},"workspace":{"name":"Clínica"}}.
inline QByteArray panelBody(const QJsonValue &id, const QString &name = QStringLiteral("Centro")) {
    return json(QJsonObject{{QStringLiteral("unit"), unitRecord(id, name)},
                            {QStringLiteral("workspace"),
                             QJsonObject{{QStringLiteral("name"), QStringLiteral("Clínica")}}}});
}

// The window is sent as text: ticket(2) has the label "A2" and the window "2".
inline QJsonObject ticket(int n) {
    return QJsonObject{{QStringLiteral("label"), QStringLiteral("A%1").arg(n)},
                       {QStringLiteral("service"), QStringLiteral("Geral")},
                       {QStringLiteral("window"), QString::number(n)}};
}

inline QByteArray ticketsBody(int count) {
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(ticket(i));
    return json(QJsonObject{{QStringLiteral("tickets"), list}});
}

// Both values are doubles, as JSON numbers are, so a test can also send fractions or negative
// values.
inline QByteArray statsBody(double waiting, double minutes) {
    return json(QJsonObject{{QStringLiteral("waiting_count"), waiting},
                            {QStringLiteral("avg_wait_minutes"), minutes}});
}

// Answers a request for the panel record may meet: the service's own, and those of a proxy,
// captive portal or firewall on the way. Status 0 is no answer at all (network, TLS, time limit).
// Each row says what it means for a load of the stored token and for a typed token's check.
struct WireAnswer {
    // In the table a 404 or a 200 with a null body makes the load forget the token, and a 200 with
    // a record is usable. Every other answer says nothing certain about the token, so it is kept
    // and the load is tried again.
    enum Load { Forgets, KeepsAndRetries, Usable };
    const char *name;
    int status;
    QByteArray body;
    Load atLoad;
    // In the table this follows the status alone: 200 is accepted whatever the body, 404 gives the
    // not-found message, and the rest give the failed message. A 200 with a null body is thus
    // accepted here although a load forgets the token.
    QString validationError; // empty: the typed token is accepted
};

inline QList<WireAnswer> answersOnTheWay() {
    // One HTML page serves several statuses. With 200 it shows that a good status without a record
    // must not count as a usable load; with 403, 407, 451 and 502 that a page in the body changes
    // nothing.
    const QByteArray page = QByteArrayLiteral(
        "<!DOCTYPE html><html><head><title>Acesso bloqueado</title></head>"
        "<body><h1>403 Forbidden</h1><p>Blocked by the network policy.</p></body></html>");
    const QString notFound = TokenValidation::notFoundMessage;
    const QString failed = TokenValidation::failedMessage;
    using L = WireAnswer;
    // The values go by position: name, status, body, result at load, validation error. An empty
    // pair of braces means no body in the third place and an accepted token in the last.
    return {
        {"404 unknown token", 404, {}, L::Forgets, notFound},
        {"404 with a JSON message", 404, QByteArrayLiteral("{\"message\":\"Not Found\"}"),
         L::Forgets, notFound},
        {"200 null body", 200, QByteArrayLiteral("null"), L::Forgets, {}},
        {"200 record", 200, panelBody(7), L::Usable, {}},
        {"200 portal page", 200, page, L::KeepsAndRetries, {}},
        {"200 JSON array", 200, QByteArrayLiteral("[]"), L::KeepsAndRetries, {}},
        {"400", 400, {}, L::KeepsAndRetries, failed},
        {"401", 401, {}, L::KeepsAndRetries, failed},
        {"401 with a JSON message", 401, QByteArrayLiteral("{\"message\":\"Unauthenticated.\"}"),
         L::KeepsAndRetries, failed},
        {"403 firewall page", 403, page, L::KeepsAndRetries, failed},
        {"403 empty", 403, {}, L::KeepsAndRetries, failed},
        {"407 proxy authentication", 407, page, L::KeepsAndRetries, failed},
        {"408", 408, {}, L::KeepsAndRetries, failed},
        {"410", 410, {}, L::KeepsAndRetries, failed},
        {"429", 429, {}, L::KeepsAndRetries, failed},
        {"451 page", 451, page, L::KeepsAndRetries, failed},
        {"499", 499, {}, L::KeepsAndRetries, failed},
        {"500", 500, {}, L::KeepsAndRetries, failed},
        {"502 proxy page", 502, page, L::KeepsAndRetries, failed},
        {"503", 503, {}, L::KeepsAndRetries, failed},
        {"302 not followed", 302, {}, L::KeepsAndRetries, failed},
        {"no answer (network, TLS, time limit)", 0, {}, L::KeepsAndRetries, failed},
    };
}

// Requests sent so far whose path ends with the suffix.
inline int requestsTo(const FakeHttpTransport &http, const QString &suffix) {
    int n = 0;
    // Goes through answered requests as well as open ones, so the count never drops and a retry
    // shows as one more.
    for (const auto &r : http.all()) {
        // The query is not part of the path, and percent escapes are kept, so a suffix with
        // special characters must be given encoded.
        if (r.url.path(QUrl::FullyEncoded).endsWith(suffix))
            ++n;
    }
    return n;
}

// Ends the oldest pending request whose path ends with the suffix without an answer.
inline bool failTo(FakeHttpTransport &http, const QString &suffix) {
    // Relies on pending() listing the oldest request first.
    for (auto *r : http.pending()) {
        if (r->url.path(QUrl::FullyEncoded).endsWith(suffix)) {
            http.fail(r->id);
            // Stops after one request, so that others with the same suffix stay open and the
            // changed list is not read again.
            return true;
        }
    }
    // Nothing matched and nothing was changed; a test can check this to learn that the request was
    // never sent.
    return false;
}

// One panel session on virtual time, fake HTTP and in-memory storage, with two recording
// activities registered ahead of the statistics poll.
struct SessionRig {
    explicit SessionRig(std::optional<QString> storedToken = QStringLiteral("tok")) {
        // Uses the token store's own key, so the rig and the session cannot disagree on it. With
        // std::nullopt nothing is stored, as on a device without a token.
        if (storedToken)
            storage.values.insert(DeviceTokenStore::kKey, *storedToken);
    }

    PanelSession::Deps deps() {
        // The setup callback holds a pointer to this rig, so the rig must stay in place for as
        // long as the callback can run.
        return PanelSession::Deps{
            scheduler, http, storage, apiBase, [this](PanelSession &s) {
                auto a = std::make_unique<RecordingActivity>(QStringLiteral("live"), log);
                auto b = std::make_unique<RecordingActivity>(QStringLiteral("extra"), log);
                // Taken before the move empties a and b. The session owns both activities, so
                // these pointers are good only while it lives.
                live = a.get();
                extra = b.get();
                // live is added before extra, so a test of the call order can count on that
                // sequence.
                s.addActivity(std::move(a));
                s.addActivity(std::move(b));
            }};
    }

    void build() {
        // Calling build() again acts like a restart: the new session finds the same storage, clock
        // and log, and the old one is destroyed before start() is called.
        session = std::make_unique<PanelSession>(deps());
        session->start();
    }
    PanelController &controller() { return session->controller(); }

    int requests(const QString &suffix) const { return requestsTo(http, suffix); }
    // Counts only the requests still waiting for an answer, unlike requests(), which includes
    // finished ones.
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
    // The suffix ends with the token, so the request for its tickets, which has a longer path, is
    // left alone.
    bool failPanel(const QString &token) { return failTo(http, QStringLiteral("/panel/") + token); }
    // A complete successful load for the token.
    void loadOk(const QString &token, const QJsonValue &unitId, int tickets = 0) {
        // The record is answered before the tickets, and the flush at the end runs what both
        // replies queued. The reply results are not returned, so a test that must know a request
        // was sent checks requests() or pending() itself.
        replyPanel(token, 200, panelBody(unitId));
        http.replyTo(QStringLiteral("/panel/") + token + QStringLiteral("/tickets"), 200,
                     ticketsBody(tickets));
        scheduler.flush();
    }
    std::optional<QString> stored() const {
        auto it = storage.values.constFind(DeviceTokenStore::kKey);
        // nullopt means the key is absent, which is how a test tells a forgotten token from an
        // empty one.
        return it == storage.values.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    ManualScheduler scheduler;
    FakeHttpTransport http;
    MemoryKeyValueStore storage;
    QStringList log;
    RecordingActivity *live = nullptr;
    RecordingActivity *extra = nullptr;
    // Members are destroyed in reverse order, so the session goes first, while the scheduler,
    // transport, storage and log are still there. Keep it last when adding members that it uses.
    std::unique_ptr<PanelSession> session;
};

} // namespace zentrova::test
