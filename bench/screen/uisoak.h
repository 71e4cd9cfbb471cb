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

// The same with speech heard: `probe` is the panel program reporting what it speaks, run with a
// locale the machine never generated (de_DE.UTF-8); a call every 6 s, so each sentence ends
// before the next; every 30 s, in turn, the speech service or the sound server stops for 4 s.
// Every call outside a fault (from 3 s before one to 10 s after) must be spoken once, in order;
// returns 1 otherwise, or for the reasons above.
int runSpeechSoak(sim::SimServer &server, const QString &probe, int seconds, int warmupS);

} // namespace zentrova::bench
