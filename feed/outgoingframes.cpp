/*
 * The first frame queued posts one flush task, which also writes the frames queued before it runs.
 */
#include "feed/outgoingframes.h"

namespace zentrova {

OutgoingFrames::OutgoingFrames(Scheduler &scheduler, Target target)
    : m_scheduler(scheduler)
    , m_target(std::move(target)) {}

OutgoingFrames::~OutgoingFrames() {
    m_scheduler.cancel(m_flushTask);
}

void OutgoingFrames::queue(Serial serial, const QString &frame) {
    m_frames.emplace_back(serial, frame);
    if (m_flushTask == 0) {
        m_flushTask = m_scheduler.post([this] {
            // Zeroed before flushing, so the id no longer names a finished task and a later
            // queue() posts a new one.
            m_flushTask = 0;
            flush();
        });
    }
}

void OutgoingFrames::flush() {
    while (!m_frames.empty()) {
        auto [serial, frame] = std::move(m_frames.front());
        m_frames.pop_front();
        if (WebSocket *ws = m_target(serial))
            ws->sendText(frame);
    }
}

} // namespace zentrova
