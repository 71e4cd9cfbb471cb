#pragma once

#include <QtGlobal>

#include <functional>

namespace zentrova {

// Pointer-down and key-down anywhere in the window, for listeners that want the first one.
class InputEventSource {
public:
    enum class Kind { PointerDown, KeyDown };
    using ListenerId = quint64;

    virtual ~InputEventSource() = default;
    virtual ListenerId listen(Kind kind, std::function<void()> listener) = 0;
    // Harmless for an id already removed.
    virtual void unlisten(ListenerId id) = 0;
};

} // namespace zentrova
