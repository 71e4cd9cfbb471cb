#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

namespace zentrova {

struct HttpResponse {
    bool answered = false; // false: the exchange ended without an answer (DNS, TCP, TLS, drop)
    int status = 0;        // status of the final answer, after redirects
    QByteArray body;
    // Without an answer, what ended the exchange, for the diagnostics ("HostNotFoundError"):
    // a name, never a text that could hold the address.
    QString error;
};

// HTTP GET as the panel needs it. `done` is called once, on the UI thread, unless the request
// was aborted first.
class HttpTransport {
public:
    using RequestId = quint64;
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Done = std::function<void(const HttpResponse &)>;

    virtual ~HttpTransport() = default;
    virtual RequestId get(const QUrl &url, const Headers &headers, Done done) = 0;
    // Ends the request without calling its `done`; harmless for a finished request.
    virtual void abort(RequestId id) = 0;
};

} // namespace zentrova
