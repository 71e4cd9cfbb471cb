/*
 * Turns plain HTTP requests into calls on the simulator. The constructor registers a route for
 * each control action; a handler reads its query parameters or body, calls the SimServer and
 * answers with JSON. Handlers that act on sockets, tickets or handshake behaviour also emit
 * actionTaken with a line for the log, while reading the state or the frames, or clearing the
 * frames, does not. The handlers keep no state between requests: it all lives in the SimServer,
 * which is held by reference and has to outlive this object. Requests arrive once listen() has
 * bound a port.
 */
#include "tools/sim/controlserver.h"

#include "tools/sim/simserver.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <optional>

namespace zentrova::sim {

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

// Without an argument the reply is {"ok":true}; a handler with something to report passes its own
// object instead.
QHttpServerResponse done(const QJsonObject &body = {{QStringLiteral("ok"), true}}) {
    return QHttpServerResponse(body);
}

QHttpServerResponse badRequest(const QString &why) {
    return QHttpServerResponse(QJsonObject{{QStringLiteral("error"), why}}, Status::BadRequest);
}

// A missing parameter and one that is not a number both give nullopt, so "code=abc" takes the same
// default as no code at all.
std::optional<int> intParameter(const QHttpServerRequest &request, const QString &name) {
    const QUrlQuery query = request.query();
    if (!query.hasQueryItem(name))
        return std::nullopt;
    bool ok = false;
    const int value = query.queryItemValue(name).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// An absent parameter reads as an empty text. Full decoding turns reason=going%20away into "going
// away".
QString textParameter(const QHttpServerRequest &request, const QString &name) {
    return request.query().queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

ControlServer::ControlServer(SimServer &sim, QObject *parent)
    : QObject(parent)
    , m_sim(sim)
    , m_http(std::make_unique<QHttpServer>()) {
    QHttpServer &http = *m_http;
    // The route handlers capture this lambda by copy, because they run long after the
    // constructor's locals are gone.
    auto channelOf = [this](const QHttpServerRequest &request) {
        const QString channel = textParameter(request, QStringLiteral("channel"));
        return channel.isEmpty() ? m_sim.demoChannel() : channel;
    };

    http.route("/call", Method::Post, [this, channelOf](const QHttpServerRequest &request) {
        QJsonObject ticket;
        // A body of nothing but whitespace counts as empty and takes a generated ticket, which
        // moves the queue's counters on. Any other body has to parse as an object before something
        // is sent.
        if (!request.body().trimmed().isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(request.body());
            if (!doc.isObject())
                return badRequest(QStringLiteral("the body must be a ticket as a JSON object"));
            ticket = doc.object();
        } else {
            ticket = m_sim.queue().nextTicket();
        }
        const QString channel = channelOf(request);
        // An empty optional compares unequal to 0, so leaving as_text out sends the data as text;
        // as_text=0 is what switches it off.
        m_sim.sendCall(channel, ticket, intParameter(request, QStringLiteral("as_text")) != 0);
        emit actionTaken(QStringLiteral("call %1 on %2")
                             .arg(ticket.value(QLatin1String("label")).toString(), channel));
        // The ticket goes back to the caller, who could not otherwise know the label of a
        // generated one.
        return done(ticket);
    });
    http.route("/status", Method::Post, [this, channelOf](const QHttpServerRequest &request) {
        // A body that is no JSON object yields an empty object here, so it fails the check for
        // label and status below and needs no parse check of its own.
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        const QString label = body.value(QLatin1String("label")).toString();
        const QString status = body.value(QLatin1String("status")).toString();
        if (label.isEmpty() || status.isEmpty())
            return badRequest(QStringLiteral("the body needs label and status"));
        m_sim.sendStatusUpdate(channelOf(request), label, status,
                               intParameter(request, QStringLiteral("as_text")) != 0);
        emit actionTaken(QStringLiteral("status %1 → %2").arg(label, status));
        return done();
    });
    http.route("/close", Method::Post, [this](const QHttpServerRequest &request) {
        const int code = intParameter(request, QStringLiteral("code")).value_or(1000);
        m_sim.closeAll(code, textParameter(request, QStringLiteral("reason")));
        emit actionTaken(QStringLiteral("close every socket with %1").arg(code));
        return done();
    });
    http.route("/drop", Method::Post, [this] {
        m_sim.dropAll();
        emit actionTaken(QStringLiteral("drop every socket"));
        return done();
    });
    // Without ms a socket lives 300 ms; ms=0 ends the flapping. Sockets that are already open keep
    // the treatment they got when they opened.
    http.route("/flap", Method::Post, [this](const QHttpServerRequest &request) {
        const int ms = intParameter(request, QStringLiteral("ms")).value_or(300);
        m_sim.setFlapping(ms);
        emit actionTaken(ms > 0
                             ? QStringLiteral("drop every new socket %1 ms after it opens").arg(ms)
                             : QStringLiteral("sockets stay open"));
        return done();
    });
    // A bare POST switches silence on; on=0 makes pings answered again.
    http.route("/silent", Method::Post, [this](const QHttpServerRequest &request) {
        const bool on = intParameter(request, QStringLiteral("on")).value_or(1) != 0;
        m_sim.setSilent(on);
        emit actionTaken(on ? QStringLiteral("pings go unanswered")
                            : QStringLiteral("pings are answered"));
        return done();
    });
    http.route("/refuse", Method::Post, [this](const QHttpServerRequest &request) {
        const int count = intParameter(request, QStringLiteral("count")).value_or(1);
        // The code stays optional down to the handshake, since a refusal without a code is a case
        // of its own there.
        const std::optional<int> code = intParameter(request, QStringLiteral("code"));
        m_sim.refuseNextHandshakes(count, code);
        emit actionTaken(QStringLiteral("refuse the next %1 handshakes").arg(count));
        return done();
    });
    http.route("/activity-timeout", Method::Post, [this](const QHttpServerRequest &request) {
        const std::optional<int> seconds = intParameter(request, QStringLiteral("seconds"));
        // There is no default to fall back on, so a missing or non-numeric value is refused rather
        // than replaced.
        if (!seconds)
            return badRequest(QStringLiteral("seconds is missing"));
        m_sim.setActivityTimeout(*seconds);
        emit actionTaken(QStringLiteral("activity timeout %1 s").arg(*seconds));
        return done();
    });
    http.route("/raw", Method::Post, [this](const QHttpServerRequest &request) {
        // The body goes out unchecked and unchanged, so broken JSON can be sent on purpose. A
        // pusher:connection_established frame also turns the waiting sockets into served ones.
        m_sim.sendRaw(QString::fromUtf8(request.body()));
        emit actionTaken(QStringLiteral("raw frame to every socket"));
        return done();
    });
    http.route("/frames", Method::Get, [this] {
        return QHttpServerResponse(QJsonArray::fromStringList(m_sim.receivedFrames()));
    });
    http.route("/frames", Method::Delete, [this] {
        m_sim.clearReceivedFrames();
        return done();
    });
    // The socket count includes sockets without a completed handshake; a channel is listed once
    // however many sockets subscribed to it.
    http.route("/state", Method::Get, [this] {
        return done(QJsonObject{
            {QStringLiteral("sockets"), m_sim.socketCount()},
            {QStringLiteral("channels"), QJsonArray::fromStringList(m_sim.subscribedChannels())},
        });
    });
}

// Defined here because the header only forward-declares QHttpServer, and unique_ptr needs the
// complete type to delete it.
ControlServer::~ControlServer() = default;

// QHttpServer reports the port it bound, or 0 on failure. With port 0 the system picks a free one,
// which port() then returns.
bool ControlServer::listen(quint16 port, const QHostAddress &address) {
    m_port = m_http->listen(address, port);
    return m_port != 0;
}

} // namespace zentrova::sim
