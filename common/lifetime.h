#pragma once

#include <memory>
#include <utility>

namespace zentrova {

// The one way to ignore callbacks of objects that are gone (network completions, queued socket
// events, timers): a callback wrapped by guard() does nothing once the Lifetime that made it is
// gone, and a watch() tells a caller whether its owner survived what it called.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;

    template <typename F> auto guard(F f) const {
        return [weak = std::weak_ptr<int>(m_token), f = std::move(f)](auto &&...args) mutable {
            if (weak.expired())
                return;
            f(std::forward<decltype(args)>(args)...);
        };
    }

    // Drops every callback made so far, as if the owner were gone.
    void reset() { m_token = std::make_shared<int>(0); }

    // For code that calls out and must not touch its owner afterwards when the callee destroyed
    // it: alive() turns false once the Lifetime is gone or reset.
    class Watch {
    public:
        bool alive() const { return !m_token.expired(); }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<int> token)
            : m_token(std::move(token)) {}
        std::weak_ptr<int> m_token;
    };
    Watch watch() const { return Watch(m_token); }

private:
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
};

} // namespace zentrova
