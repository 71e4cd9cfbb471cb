#pragma once

#include "testing/realio.h"

#include <QtGlobal>

#include <functional>
#include <vector>

// Small pieces every real-time benchmark needs: they run Qt's event loop on this thread.
namespace zentrova::bench {

// Runs the event loop for that long.
void pause(qint64 ms);
// Runs the event loop until the condition holds (true) or the time is up (false).
bool waitFor(const std::function<bool()> &condition, qint64 timeoutMs);

// Runs the event loop until the whole machine has been idle for a while: its busy time over
// `windowMs` below `busyFraction` of one core (Linux; elsewhere at once). What one start of the
// panel leaves running (its exit, a service it started) then does not weigh on the next start.
// False when the machine was still busy after timeoutMs.
bool waitForIdleMachine(double busyFraction = 0.1, qint64 windowMs = 300, qint64 timeoutMs = 10000);

// The tests' own: the whole file, or empty when it cannot be read.
using test::readFile;
// The value below which the fraction p of the values lie (p = 1: the largest); -1 when empty.
double percentile(std::vector<double> values, double p);

} // namespace zentrova::bench
