#pragma once

#include <functional>

namespace zentrova {

// The operating system's network online and offline notifications.
class NetworkMonitor {
public:
    enum class Change { Online, Offline };
    using Handler = std::function<void(Change)>;

    virtual ~NetworkMonitor() = default;

    // One listener at a time; an empty handler stops the notifications.
    virtual void setHandler(Handler handler) = 0;
};

} // namespace zentrova
