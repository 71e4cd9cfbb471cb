#include "panelserviceclient.h"

#include "common/jsontext.h"
#include "common/lifetime.h"
#include "common/scheduler.h"
#include "core/requesturl.h"

#include <QJsonObject>

#include <map>
#include <set>

namespace zentrova {

namespace {

using requesturl::Operation;

ServiceResult failure(ServiceFailure::Kind kind, int status = 0, const QString &detail = {}) {
    ServiceResult result;
    result.failure = ServiceFailure{kind, status, detail};
    return result;
}

// JSON of any kind (also a bare string, number, true/false or null); anything else is carried as
// its text, and an empty body as the empty text.
QJsonValue decodeBody(const QByteArray &body) {
    if (body.isEmpty())
        return QJsonValue(QString());
    return parseJsonText(body).value_or(QJsonValue(QString::fromUtf8(body)));
}

ServiceResult outcome(const HttpResponse &response) {
    if (!response.answered)
        return failure(ServiceFailure::Kind::Exchange, 0, response.error);
    if (response.status < 200 || response.status > 299)
        return failure(ServiceFailure::Kind::Status, response.status);
    ServiceResult result;
    result.body = decodeBody(response.body);
    return result;
}

} // namespace

struct PanelServiceClient::Private {
    struct InFlight {
        HttpTransport::RequestId transportId = 0;
        Scheduler::TaskId timer = 0;
    };

    Private(Scheduler &s, HttpTransport &t, QString base)
        : scheduler(s)
        , transport(t)
        , apiBaseUrl(std::move(base)) {}

    void fetch(const QString &token, Operation operation, Callback done);
    void deliverLater(Callback done, ServiceResult result);
    void finish(quint64 key, const ServiceResult &result, Callback done);

    Scheduler &scheduler;
    HttpTransport &transport;
    const QString apiBaseUrl;
    quint64 nextKey = 1;
    std::map<quint64, InFlight> inFlight;
    std::set<Scheduler::TaskId> pendingDeliveries; // posted outcomes not yet run
    Lifetime lifetime;
};

void PanelServiceClient::Private::deliverLater(Callback done, ServiceResult result) {
    // Never answer inside the caller's own call: the outcome is an event of its own.
    const auto id = std::make_shared<Scheduler::TaskId>(0);
    *id = scheduler.post(lifetime.guard([this, id, done = std::move(done), result]() {
        pendingDeliveries.erase(*id);
        if (done)
            done(result);
    }));
    pendingDeliveries.insert(*id);
}

void PanelServiceClient::Private::finish(quint64 key, const ServiceResult &result, Callback done) {
    const auto it = inFlight.find(key);
    if (it == inFlight.end())
        return; // already ended by the time limit
    scheduler.cancel(it->second.timer);
    inFlight.erase(it);
    // Last: the caller may destroy the client from its callback.
    if (done)
        scheduler.dispatch([&] { done(result); });
}

void PanelServiceClient::Private::fetch(const QString &token, Operation operation, Callback done) {
    if (token.trimmed().isEmpty()) {
        // Without a token nothing is sent: an empty segment would address another resource of
        // the service.
        deliverLater(std::move(done),
                     failure(ServiceFailure::Kind::Other, 0, QStringLiteral("no token")));
        return;
    }
    const std::optional<QUrl> url = requesturl::requestUrl(apiBaseUrl, token, operation);
    if (!url) {
        deliverLater(std::move(done),
                     failure(ServiceFailure::Kind::Other, 0, QStringLiteral("no valid address")));
        return;
    }

    const quint64 key = nextKey++;
    auto shared = std::make_shared<Callback>(std::move(done));
    InFlight &entry = inFlight[key];
    entry.timer = scheduler.singleShot(requestTimeLimitMs, lifetime.guard([this, key, shared]() {
        const auto it = inFlight.find(key);
        if (it == inFlight.end())
            return;
        const HttpTransport::RequestId transportId = it->second.transportId;
        inFlight.erase(it);
        transport.abort(transportId);
        const Callback done = *shared;
        if (done)
            scheduler.dispatch([&] {
                done(failure(ServiceFailure::Kind::Exchange, 0, QStringLiteral("time limit")));
            });
    }));

    static const HttpTransport::Headers headers{
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json, text/plain, */*")}};
    const HttpTransport::RequestId transportId =
        transport.get(*url, headers, lifetime.guard([this, key, shared](const HttpResponse &r) {
            const Callback done = *shared;
            finish(key, outcome(r), done);
        }));
    // A transport may answer at once from inside get(); then the entry is already gone.
    const auto it = inFlight.find(key);
    if (it != inFlight.end())
        it->second.transportId = transportId;
}

PanelServiceClient::PanelServiceClient(Scheduler &scheduler, HttpTransport &transport,
                                       QString apiBaseUrl)
    : d(std::make_unique<Private>(scheduler, transport, std::move(apiBaseUrl))) {}

PanelServiceClient::~PanelServiceClient() {
    d->lifetime.reset();
    for (const Scheduler::TaskId id : d->pendingDeliveries)
        d->scheduler.cancel(id);
    // Move the table out first: an abort must not find it half torn down.
    const std::map<quint64, Private::InFlight> inFlight = std::move(d->inFlight);
    d->inFlight.clear();
    for (const auto &[key, entry] : inFlight) {
        d->scheduler.cancel(entry.timer);
        d->transport.abort(entry.transportId);
    }
}

void PanelServiceClient::fetchPanel(const QString &token, Callback done) {
    d->fetch(token, Operation::Panel, std::move(done));
}

void PanelServiceClient::fetchTickets(const QString &token, Callback done) {
    d->fetch(token, Operation::Tickets, std::move(done));
}

void PanelServiceClient::fetchStats(const QString &token, Callback done) {
    d->fetch(token, Operation::Stats, std::move(done));
}

} // namespace zentrova
