#pragma once

#include <memory>
#include <utility>

namespace zentrova {

// Guards callbacks that may outlive their owner (network completions, queued socket events):
// a callback wrapped by guard() does nothing once the Lifetime that made it is gone.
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

private:
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
};

} // namespace zentrova
