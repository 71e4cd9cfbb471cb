#pragma once

#include "common/lifetime.h"
#include "core/httptransport.h"

#include <QSslConfiguration>

#include <map>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace zentrova {

class Scheduler;

// HTTP GET over QNetworkAccessManager: no cookies, no stored credentials, redirects followed but
// never from https to http, peer verification with the given TLS configuration. Completions run on
// the UI thread through the scheduler's dispatch.
class QtHttpTransport final : public HttpTransport {
public:
    // A body beyond this ends the exchange without an answer.
    static constexpr qint64 maxBodyBytes = 4 * 1024 * 1024;

    QtHttpTransport(Scheduler &scheduler, QSslConfiguration tls);
    ~QtHttpTransport() override;

    RequestId get(const QUrl &url, const Headers &headers, Done done) override;
    void abort(RequestId id) override;

private:
    struct Pending {
        QNetworkReply *reply = nullptr; // null: refused before sending, answered by a posted task
        quint64 postedTask = 0;
        QByteArray body;
        Done done;
    };
    void onReadyRead(RequestId id);
    void onFinished(RequestId id);
    void complete(RequestId id, const HttpResponse &response);
    void discard(Pending &pending);

    Scheduler &m_scheduler;
    QSslConfiguration m_tls;
    std::unique_ptr<QNetworkAccessManager> m_network;
    RequestId m_nextId = 1;
    std::map<RequestId, Pending> m_pending;
    Lifetime m_lifetime;
};

} // namespace zentrova
