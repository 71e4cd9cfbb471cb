#include "ui/wallclock.h"

namespace zentrova {

// The one place of the display that reads the system's clock.
WallClock::Source WallClock::system() {
    return [] { return QDateTime::currentDateTime(); };
}

} // namespace zentrova
