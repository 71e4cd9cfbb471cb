#include "qthttptransport.h"

#include "common/scheduler.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace zentrova {

namespace {

// Whether the reply carries the final answer of the service. Redirect trouble, TLS, connection and
// transfer errors leave no answer even when a status line of some hop was seen.
bool isAnswer(const QNetworkReply &reply) {
    // Qt takes any number from the status line; only HTTP's own range is an answer.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() < 100 || status.toInt() > 599)
        return false;
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::NoError)
        return true;
    // Errors that only restate an HTTP status (4xx, 5xx) still carry the service's answer.
    const int code = int(error);
    const bool contentError =
        code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError;
    const bool serverError =
        code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError;
    return contentError || serverError || error == QNetworkReply::ProtocolInvalidOperationError;
}

QString errorName(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::NoError)
        return QStringLiteral("no status"); // ended without one HTTP status in range
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("error %1").arg(int(error));
}

} // namespace

QtHttpTransport::QtHttpTransport(Scheduler &scheduler, QSslConfiguration tls)
    : m_scheduler(scheduler)
    , m_tls(std::move(tls))
    , m_network(std::make_unique<QNetworkAccessManager>()) {
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QtHttpTransport::~QtHttpTransport() {
    m_lifetime.reset();
    std::map<RequestId, Pending> pending = std::move(m_pending);
    m_pending.clear();
    for (auto &[id, entry] : pending)
        discard(entry);
}

void QtHttpTransport::discard(Pending &pending) {
    if (pending.postedTask)
        m_scheduler.cancel(pending.postedTask);
    if (QNetworkReply *reply = pending.reply) {
        pending.reply = nullptr;
        // Disconnect first: abort() emits finished at once.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

HttpTransport::RequestId QtHttpTransport::get(const QUrl &url, const Headers &headers, Done done) {
    const RequestId id = m_nextId++;
    Pending &pending = m_pending[id];
    pending.done = std::move(done);

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        // Not a scheme this client serves: no answer, reported as its own event.
        pending.postedTask = m_scheduler.post(m_lifetime.guard([this, id] {
            complete(id, HttpResponse{false, 0, {}, QStringLiteral("unsupported scheme")});
        }));
        return id;
    }

    QNetworkRequest request(url);
    request.setSslConfiguration(m_tls);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Cookies are neither sent nor kept, and no credentials are reused or asked for.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply *reply = m_network->get(request);
    pending.reply = reply;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this, id] { onReadyRead(id); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, id] { onFinished(id); });
    return id;
}

void QtHttpTransport::abort(RequestId id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending entry = std::move(it->second);
    m_pending.erase(it);
    discard(entry);
}

void QtHttpTransport::onReadyRead(RequestId id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end() || !it->second.reply)
        return;
    Pending &entry = it->second;
    // Only what is buffered: read(n) sets aside n bytes first, and n here is the whole limit.
    const qint64 room = qint64(maxBodyBytes) + 1 - entry.body.size();
    entry.body += entry.reply->read(std::min<qint64>(room, entry.reply->bytesAvailable()));
    if (entry.body.size() > maxBodyBytes) {
        Pending dropped = std::move(entry);
        m_pending.erase(it);
        discard(dropped);
        const Done done = std::move(dropped.done);
        m_scheduler.dispatch([&] {
            done(HttpResponse{false, 0, {}, QStringLiteral("answer too large")});
        });
    }
}

void QtHttpTransport::onFinished(RequestId id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end() || !it->second.reply)
        return;
    QNetworkReply *reply = it->second.reply;
    onReadyRead(id); // whatever is still buffered
    if (m_pending.find(id) == m_pending.end())
        return; // over the size limit: already reported
    HttpResponse response;
    response.answered = isAnswer(*reply);
    if (response.answered) {
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = std::move(m_pending[id].body);
    } else {
        // The error's name only: its text spells out the address, and the address holds the
        // device token.
        response.error = errorName(reply->error());
    }
    m_pending[id].reply = nullptr;
    reply->deleteLater();
    complete(id, response);
}

void QtHttpTransport::complete(RequestId id, const HttpResponse &response) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const Done done = std::move(it->second.done);
    m_pending.erase(it);
    // Last: the callback may start new requests or destroy this transport.
    if (done)
        m_scheduler.dispatch([&] { done(response); });
}

} // namespace zentrova
