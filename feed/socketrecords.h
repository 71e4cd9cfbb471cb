#pragma once

#include "common/scheduler.h"
#include "feed/websocket.h"

#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>

namespace zentrova {

// The sockets the broadcast connection still holds, each under a serial, and the ping delay
// their ends teach. A socket let go while open is closed but kept until its close arrives: a
// line that dies unanswered is known dead only then, and a socket that lived a short time
// before it died shows how long a silence the network in between tolerates. One owner for the
// sockets in flight and for that lesson, so the connection only names the socket it means.
class SocketRecords {
public:
    using Serial = quint64; // 0 never names a socket

    // Sockets that were let go but have not reported their close yet; beyond this the one let
    // go last is dropped outright (it could only still teach a ping delay).
    static constexpr int maxRetired = 8;

    // `activityTimeoutMs` and `minPingDelayMs` as in BroadcastSettings.
    SocketRecords(Scheduler &scheduler, qint64 activityTimeoutMs, qint64 minPingDelayMs);
    // Drops every socket and cancels the pending purge.
    ~SocketRecords();

    SocketRecords(const SocketRecords &) = delete;
    SocketRecords &operator=(const SocketRecords &) = delete;

    // A new record, before its socket is opened (opening may already report on it).
    Serial add();
    // Gives the record its socket; nothing when the record is gone.
    void attach(Serial serial, std::unique_ptr<WebSocket> socket);
    // Null when the record or its socket is gone.
    WebSocket *socket(Serial serial) const;

    // The socket opened; false when it is unknown or had opened already.
    bool markOpened(Serial serial);
    bool opened(Serial serial) const;
    // How long the socket has been open; none when it never opened or is unknown.
    std::optional<qint64> openForMs(Serial serial) const;

    struct Ending {
        bool opened = false; // the socket had opened
        bool taught = false; // its end taught a ping delay
    };
    // The socket reported its close: it is done with, dropped in a later turn. None when it is
    // unknown or was done with already (nothing more is expected from it).
    std::optional<Ending> closed(Serial serial, int code, bool clean);

    // Lets the socket go. One that never opened or is done with is dropped in a later turn (the
    // caller may be inside its callback); an open one is closed and kept for its close.
    void retire(Serial serial);

    std::optional<qint64> pingDelayMs() const { return m_pingDelayMs; }
    void forgetPingDelay() { m_pingDelayMs.reset(); }

    int count() const { return int(m_records.size()); }

private:
    struct Record {
        std::unique_ptr<WebSocket> ws;
        bool opened = false;
        bool retired = false;
        bool finished = false; // nothing more is expected from it
        qint64 openedAtMs = 0;
    };

    // True when the end of a socket open `lifetimeMs` taught a ping delay.
    bool learn(qint64 lifetimeMs, int code, bool clean);
    void finish(Record &record);

    Scheduler &m_scheduler;
    const qint64 m_activityTimeoutMs;
    const qint64 m_minPingDelayMs;
    std::optional<qint64> m_pingDelayMs;
    std::map<Serial, Record> m_records;
    Serial m_nextSerial = 1;
    Scheduler::TaskId m_purgeTask = 0;
};

} // namespace zentrova
