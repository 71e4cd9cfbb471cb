#pragma once

#include <QString>

namespace zentrova {

// Something the controller runs while it holds a unit with an id (the live call handling, the
// statistics poll). Started with the id's text form; stopped before any start for a new id.
class UnitActivity {
public:
    virtual ~UnitActivity() = default;
    virtual void start(const QString &unitId) = 0;
    virtual void stop() = 0;
    // Once per start of the controller, before any unit is loaded (the live call handling arms
    // its first-input listeners here), and once when the controller stops for good.
    virtual void controllerStarted() {}
    virtual void controllerStopped() {}
};

} // namespace zentrova
