#pragma once

#include <QtGlobal>

namespace zentrova {

// The service manager that started the panel, if any: it is told once that the panel is up,
// and then, again and again, that the UI thread still turns. A panel started by hand has no
// one to tell, and every call does nothing.
class ServiceNotifier {
public:
    virtual ~ServiceNotifier() = default;
    // Microseconds within which the service manager wants to hear from the panel, or 0 when
    // it does not watch it.
    virtual qint64 watchdogUsec() const = 0;
    virtual void ready() = 0;
    virtual void keepAlive() = 0;
};

} // namespace zentrova
