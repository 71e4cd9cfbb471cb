#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace zentrova {

// One client WebSocket, already opening when it is handed out. Its events arrive on the UI
// thread, in the order the socket saw them, through the callbacks given when it was opened.
// Destroying it drops the connection at once and ends every callback.
class WebSocket {
public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(const QString &text)> message;
        // A fault of the socket; before `opened` it means the opening failed.
        std::function<void(const QString &description)> error;
        // The end of the socket. `clean` tells whether the WebSocket closing handshake completed:
        // the peer's close frame arrived. A drop without a close frame is reported as 1006 and
        // not clean, and so is a close of the panel's own that the peer leaves unanswered: it
        // ends when the wait for the answer runs out (closeWaitMs after close()).
        std::function<void(int code, const QString &reason, bool clean)> closed;
    };

    // How long a close of the panel's own waits for the peer's close frame. A live peer answers
    // within a round trip; a dead line never does, and its socket must still end soon so that
    // its lifetime can be learnt from.
    static constexpr qint64 closeWaitMs = 3000;

    virtual ~WebSocket() = default;

    virtual void sendText(const QString &text) = 0;
    // Starts the closing handshake without a code of the panel's own choosing. Nothing is sent
    // or delivered afterwards; `closed` follows once the peer answers or the wait runs out.
    virtual void close() = 0;
    virtual void close(int code, const QString &reason) = 0;
};

} // namespace zentrova
