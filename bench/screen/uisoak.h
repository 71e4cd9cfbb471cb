#pragma once

#include <QString>

namespace zentrova::sim {
class SimServer;
}

namespace zentrova::bench {

// The shipped panel program with its screens, driven by the simulator for `seconds`: a call every
// 0.5 s, a status update after every third call, a loss of the line every 20 s. Samples the
// process's memory every 10 s and prints one JSON object with its growth per hour after
// `warmupS`. Returns 1 when the panel died, stayed off the line or grew beyond the limit.
int runUiSoak(sim::SimServer &server, const QString &panel, int seconds, int warmupS);

} // namespace zentrova::bench
