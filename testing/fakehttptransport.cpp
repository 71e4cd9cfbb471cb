/*
 * Stores each GET with its callback, which runs only inside reply() or fail(), on the caller's
 * stack. Requests stay in the list after they end; the aborted and answered flags are what keeps a
 * callback from running twice or after an abort.
 */
#include "fakehttptransport.h"

namespace zentrova::test {

HttpTransport::RequestId FakeHttpTransport::get(const QUrl &url, const Headers &headers,
                                                Done done) {
    const RequestId id = m_nextId++;
    m_requests.append(Request{id, url, headers, std::move(done)});
    return id;
}

void FakeHttpTransport::abort(RequestId id) {
    if (Request *r = find(id))
        r->aborted = true;
}

// The pointers lead into m_requests, so a later get() may leave them dangling.
QList<FakeHttpTransport::Request *> FakeHttpTransport::pending() {
    QList<Request *> out;
    for (Request &r : m_requests) {
        if (!r.aborted && !r.answered)
            out.append(&r);
    }
    return out;
}

FakeHttpTransport::Request *FakeHttpTransport::find(RequestId id) {
    for (Request &r : m_requests) {
        // Ids start at 1, which leaves 0 free to mean the oldest open request.
        if (id == 0 ? (!r.aborted && !r.answered) : r.id == id)
            return &r;
    }
    return nullptr;
}

void FakeHttpTransport::reply(RequestId id, int status, const QByteArray &body) {
    Request *r = find(id);
    if (!r || r->aborted || r->answered)
        return;
    r->answered = true;
    Done done = r->done; // the callback may issue new requests and grow the list
    done(HttpResponse{true, status, body});
}

void FakeHttpTransport::fail(RequestId id, const QString &error) {
    Request *r = find(id);
    if (!r || r->aborted || r->answered)
        return;
    r->answered = true;
    Done done = r->done;
    done(HttpResponse{false, 0, {}, error});
}

bool FakeHttpTransport::replyTo(const QString &pathSuffix, int status, const QByteArray &body) {
    for (Request &r : m_requests) {
        // The path is compared percent-encoded: "a%20b" can match, "a b" cannot.
        if (!r.aborted && !r.answered && r.url.path(QUrl::FullyEncoded).endsWith(pathSuffix)) {
            reply(r.id, status, body);
            return true;
        }
    }
    return false;
}

} // namespace zentrova::test
