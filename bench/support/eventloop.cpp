/*
 * Waits by running a nested Qt event loop on the calling thread, so timers and sockets keep
 * working meanwhile, and picks percentiles from a sorted copy.
 */
#include "bench/support/eventloop.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace zentrova::bench {

void pause(qint64 ms) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, qint64 timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        pause(1);
    }
    return true;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // Of four values, p = 0.5 takes index 2; p = 1 gives 4, held at 3.
    return values.at(std::min(values.size() - 1, std::size_t(p * double(values.size()))));
}

} // namespace zentrova::bench
