#pragma once

#include "core/httptransport.h"

#include <QList>

namespace zentrova::test {

// Records every GET; the test answers them one by one, in any order.
class FakeHttpTransport final : public HttpTransport {
public:
    struct Request {
        RequestId id;
        QUrl url;
        Headers headers;
        Done done;
        bool aborted = false;
        bool answered = false;
    };

    RequestId get(const QUrl &url, const Headers &headers, Done done) override;
    void abort(RequestId id) override;

    // Requests not yet answered or aborted, oldest first.
    QList<Request *> pending();
    const QList<Request> &all() const { return m_requests; }
    int count() const { return int(m_requests.size()); }

    // Answers the request (the oldest pending when id is 0) with a status and body.
    void reply(RequestId id, int status, const QByteArray &body = {});
    // Ends the request without an answer (refused, DNS, TLS, drop), named as the transport
    // names it ("HostNotFoundError").
    void fail(RequestId id, const QString &error = {});
    // Convenience: answer the oldest pending request whose path ends with pathSuffix.
    bool replyTo(const QString &pathSuffix, int status, const QByteArray &body = {});

private:
    Request *find(RequestId id);
    RequestId m_nextId = 1;
    QList<Request> m_requests;
};

} // namespace zentrova::test
