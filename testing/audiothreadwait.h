#pragma once

#include "audio/sinkaudiooutput.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace zentrova::test {

// Lets real events run until the process's audio thread has run everything posted to it so
// far (an output's start, its going); false when it has not within the time given.
inline bool waitForAudioThread(int timeoutMs = 10000) {
    static const ThreadPing ping = SinkAudioOutput::audioThreadPing();
    auto answered = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    ping([answered, waiting] {
        *answered = true;
        if (waiting)
            waiting->quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!*answered)
        loop.exec();
    return *answered;
}

} // namespace zentrova::test
