#pragma once

#include "common/scheduler.h"
#include "feed/websocket.h"

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <utility>

namespace zentrova {

// Frames for the broadcast connection's sockets, written in a later turn of the UI thread and
// in the order queued: whoever asks for a frame (a listener, a socket's own handler) never sees
// a socket act inside its call. Each frame names the socket it was meant for; one whose socket
// is no longer the one to write on by then is dropped, never sent on a newer socket.
class OutgoingFrames {
public:
    using Serial = quint64; // as SocketRecords names sockets; 0 names none
    // The socket to write a frame meant for `serial` on; null drops the frame.
    using Target = std::function<WebSocket *(Serial serial)>;

    OutgoingFrames(Scheduler &scheduler, Target target);
    // Cancels the pending write; queued frames are dropped.
    ~OutgoingFrames();

    OutgoingFrames(const OutgoingFrames &) = delete;
    OutgoingFrames &operator=(const OutgoingFrames &) = delete;

    void queue(Serial serial, const QString &frame);

private:
    void flush();

    Scheduler &m_scheduler;
    const Target m_target;
    std::deque<std::pair<Serial, QString>> m_frames;
    Scheduler::TaskId m_flushTask = 0;
};

} // namespace zentrova
