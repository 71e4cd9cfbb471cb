#include "feed/socketrecords.h"

#include "common/logging.h"
#include "feed/pusherprotocol.h"

#include <algorithm>

namespace zentrova {

SocketRecords::SocketRecords(Scheduler &scheduler, qint64 activityTimeoutMs, qint64 minPingDelayMs)
    : m_scheduler(scheduler)
    , m_activityTimeoutMs(activityTimeoutMs)
    , m_minPingDelayMs(minPingDelayMs) {}

SocketRecords::~SocketRecords() {
    m_scheduler.cancel(m_purgeTask);
}

SocketRecords::Serial SocketRecords::add() {
    const Serial serial = m_nextSerial++;
    m_records.emplace(serial, Record{});
    return serial;
}

void SocketRecords::attach(Serial serial, std::unique_ptr<WebSocket> socket) {
    if (auto it = m_records.find(serial); it != m_records.end())
        it->second.ws = std::move(socket);
}

WebSocket *SocketRecords::socket(Serial serial) const {
    const auto it = m_records.find(serial);
    return it == m_records.end() ? nullptr : it->second.ws.get();
}

bool SocketRecords::markOpened(Serial serial) {
    const auto it = m_records.find(serial);
    if (it == m_records.end() || it->second.opened)
        return false;
    it->second.opened = true;
    it->second.openedAtMs = m_scheduler.nowMs();
    return true;
}

bool SocketRecords::opened(Serial serial) const {
    const auto it = m_records.find(serial);
    return it != m_records.end() && it->second.opened;
}

std::optional<qint64> SocketRecords::openForMs(Serial serial) const {
    if (!opened(serial))
        return std::nullopt;
    return m_scheduler.nowMs() - m_records.at(serial).openedAtMs;
}

std::optional<SocketRecords::Ending> SocketRecords::closed(Serial serial, int code, bool clean) {
    const auto it = m_records.find(serial);
    if (it == m_records.end() || it->second.finished)
        return std::nullopt;
    Record &record = it->second;
    Ending ending;
    ending.opened = record.opened;
    ending.taught = record.opened && learn(m_scheduler.nowMs() - record.openedAtMs, code, clean);
    finish(record);
    return ending;
}

void SocketRecords::retire(Serial serial) {
    const auto it = m_records.find(serial);
    if (it == m_records.end())
        return;
    Record &record = it->second;
    record.retired = true;
    if (!record.opened || record.finished) {
        finish(record);
        return;
    }
    // Closed without waiting: its close still arrives, for the ping-delay learning only.
    const auto kept = std::count_if(m_records.begin(), m_records.end(), [](const auto &entry) {
        const Record &r = entry.second;
        return r.retired && r.opened && !r.finished;
    });
    if (kept > maxRetired)
        finish(record);
    if (record.ws)
        record.ws->close();
}

bool SocketRecords::learn(qint64 lifetimeMs, int code, bool clean) {
    if (pusher::isContentClose(code) || clean)
        return false;
    // An unanswered close of the panel's own ends when the transport gives up waiting.
    if (lifetimeMs >= 2 * m_activityTimeoutMs)
        return false;
    m_pingDelayMs = std::max(lifetimeMs / 2, m_minPingDelayMs);
    qCInfo(lcFeed).noquote() << "socket lived only" << durationText(lifetimeMs)
                             << "- testing the line after" << durationText(*m_pingDelayMs)
                             << "of silence from now on";
    return true;
}

void SocketRecords::finish(Record &record) {
    record.finished = true;
    if (m_purgeTask != 0)
        return;
    // In a later turn: the caller may be inside the socket's own callback.
    m_purgeTask = m_scheduler.post([this] {
        m_purgeTask = 0;
        for (auto it = m_records.begin(); it != m_records.end();) {
            if (it->second.finished)
                it = m_records.erase(it);
            else
                ++it;
        }
    });
}

} // namespace zentrova
