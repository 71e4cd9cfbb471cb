#include "testing/fuzzchecks/fuzzcheck.h"

#include "common/qtscheduler.h"
#include "feed/qtwebsocket.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace zentrova::fuzz {

namespace {

QCoreApplication &application() {
    static int argc = 1;
    static char name[] = "fuzz_wsclose";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

QByteArray frame(quint8 opcode, const QByteArray &payload) {
    QByteArray out;
    out += char(0x80 | opcode);
    if (payload.size() < 126) {
        out += char(payload.size());
    } else if (payload.size() <= 0xffff) {
        out += char(126);
        out += char((payload.size() >> 8) & 0xff);
        out += char(payload.size() & 0xff);
    } else {
        out += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((quint64(payload.size()) >> shift) & 0xff);
    }
    return out + payload;
}

// What the wrapper reported, in order, and whether anything came in the wrong order.
struct Report {
    bool opened = false;
    int closedCount = 0;
    int code = 0;
    QString reason;
    bool clean = false;
    bool afterClose = false;   // any callback after `closed`
    bool messageEarly = false; // a message before `opened`
};

// Reads an input as a list of steps; each reads what it needs and runs out gracefully.
class Reader {
public:
    explicit Reader(QByteArray input)
        : m_input(std::move(input)) {}
    bool atEnd() const { return m_at >= m_input.size(); }
    quint8 byte() { return atEnd() ? 0 : quint8(m_input.at(m_at++)); }
    QByteArray bytes() {
        int n = byte();
        if (n == 255) // a long one: two more bytes of length
            n = (byte() << 8) | byte();
        const QByteArray out = m_input.mid(m_at, n);
        m_at += n;
        return out;
    }

private:
    QByteArray m_input;
    qsizetype m_at = 0;
};

} // namespace

// A loopback peer that speaks to the real Qt WebSocket wrapper: the first byte chooses a proper
// opening answer or raw bytes instead; then each step sends a text frame, a close frame (any
// code, any reason), raw bytes, answers the wrapper's close, drops or ends the TCP line, or has
// the panel close or send. Whatever happens, the end is reported exactly once and last; an
// unclean end is 1006 without a reason, and a line that ends with no close frame exchanged never
// counts as clean.
void wsClose(const std::uint8_t *data, std::size_t size) {
    QCoreApplication &app = application();
    (void)app;
    static QTcpServer *server = [] {
        auto *s = new QTcpServer;
        check(s->listen(QHostAddress::LocalHost, 0), "the loopback peer listens");
        return s;
    }();

    Reader in(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const quint8 mode = in.byte();
    const QByteArray rawOpening = (mode & 1) ? in.bytes() : QByteArray();

    QtScheduler scheduler;
    Report report;
    WebSocket::Handlers handlers;
    handlers.opened = [&] {
        report.afterClose |= report.closedCount > 0;
        report.opened = true;
    };
    handlers.message = [&](const QString &) {
        report.afterClose |= report.closedCount > 0;
        report.messageEarly |= !report.opened;
    };
    handlers.error = [&](const QString &) { report.afterClose |= report.closedCount > 0; };
    handlers.closed = [&](int code, const QString &reason, bool clean) {
        ++report.closedCount;
        report.code = code;
        report.reason = reason;
        report.clean = clean;
    };

    // Real I/O on loopback: waits until `done` holds or the limit passes.
    const auto pump = [&](const std::function<bool()> &done, int limitMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };

    auto socket = std::make_unique<QtWebSocket>(
        scheduler, QSslConfiguration::defaultConfiguration(),
        QUrl(QStringLiteral("ws://127.0.0.1:%1/app/key?protocol=7").arg(server->serverPort())),
        handlers);
    check(pump([&] { return server->hasPendingConnections(); }, 5000), "the socket connects");
    QPointer<QTcpSocket> peer = server->nextPendingConnection();
    check(pump([&] { return !peer || peer->peek(1 << 16).contains("\r\n\r\n"); }, 5000),
          "the opening request arrives");

    bool peerSentAnything = false; // frames or raw bytes that may hold a close frame
    bool lineEnded = false;
    if (peer) {
        const QByteArray head = peer->readAll();
        if (mode & 1) {
            peer->write(rawOpening);
            peerSentAnything = true;
        } else {
            QByteArray key;
            for (const QByteArray &line : head.split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(18).trimmed();
            }
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                         QCryptographicHash::Sha1)
                    .toBase64();
            peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                        accept + "\r\n\r\n");
        }
        pump([&] { return report.opened || report.closedCount > 0 || !peer; }, 2000);
    }

    int steps = 0;
    while (!in.atEnd() && !lineEnded && peer && ++steps <= 64) {
        switch (in.byte() % 8) {
        case 0: // a text frame
            peer->write(frame(0x1, in.bytes()));
            break;
        case 1: { // a close frame: code, then reason
            const quint8 high = in.byte();
            const quint8 low = in.byte();
            QByteArray payload;
            payload += char(high);
            payload += char(low);
            peer->write(frame(0x8, payload + in.bytes()));
            peerSentAnything = true;
            break;
        }
        case 2: // raw bytes
            peer->write(in.bytes());
            peerSentAnything = true;
            break;
        case 3: // answer whatever close frame the panel sent with an empty one
            pump([&] { return !peer || peer->bytesAvailable() > 0; }, 200);
            if (peer && peer->bytesAvailable() > 0) {
                peer->readAll();
                peer->write(frame(0x8, {}));
                peerSentAnything = true;
            }
            break;
        case 4: // the line drops
            peer->abort();
            lineEnded = true;
            break;
        case 5: // the peer ends the TCP line
            peer->disconnectFromHost();
            lineEnded = true;
            break;
        case 6: { // the panel closes with a code and a reason
            const int code = (in.byte() << 8) | in.byte();
            socket->close(code, QString::fromUtf8(in.bytes()));
            break;
        }
        case 7:
            socket->sendText(QStringLiteral("{\"event\":\"pusher:ping\",\"data\":{}}"));
            break;
        }
        pump([&] { return report.closedCount > 0; }, 20);
    }
    // Whatever is left: the line drops, and the end must be reported.
    if (peer && report.closedCount == 0) {
        pump([&] { return report.closedCount > 0; }, 50);
        if (peer)
            peer->abort();
    }
    check(pump([&] { return report.closedCount > 0; }, 5000), "the end is always reported");
    QCoreApplication::processEvents();
    socket.reset();
    if (peer)
        delete peer.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    check(report.closedCount == 1, "the end is reported once");
    check(!report.afterClose, "nothing after the end");
    check(!report.messageEarly, "no message before the opening");
    if (!report.clean)
        check(report.code == 1006 && report.reason.isEmpty(), "an unclean end is 1006");
    else
        check(report.code != 1006 && report.code >= 1000 && report.code <= 4999,
              "a clean end carries a close code");
    // Neither a close the peer starts nor one the panel starts is clean without the peer's frame.
    if (!peerSentAnything)
        check(!report.clean, "no close frame from the peer, no clean end");
    check(report.reason.toUtf8().size() <= 123, "a close reason fits a control frame");
}

} // namespace zentrova::fuzz
