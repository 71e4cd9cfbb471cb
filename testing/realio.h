#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QString>

#include <algorithm>
#include <functional>

// For tests against real local peers (TLS servers, the simulator) and real files.
namespace zentrova::test {

// The whole file, or empty when it cannot be read.
QByteArray readFile(const QString &path);

// Lets real I/O run until the condition holds, looking again whenever the sender emits the
// signal and at least once a second; false when the time is up first.
template <typename Sender, typename Signal>
bool waitUntil(const Sender *sender, Signal signal, const std::function<bool()> &condition,
               int timeoutMs) {
    QSignalSpy spy(sender, signal);
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        spy.wait(int(std::min<qint64>(left, 1000)));
    }
    return true;
}

} // namespace zentrova::test
