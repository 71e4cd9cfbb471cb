#pragma once

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace zentrova {

// Listeners of one kind of notice, called in the order added. A listener may add or remove
// listeners, or destroy the owner, while it is called: one removed meanwhile is not called any
// more, one added meanwhile hears the next notice first.
template <typename... Args> class Listeners {
public:
    using Id = quint64; // 0 never names a listener
    using Listener = std::function<void(Args...)>;

    Id add(Listener listener) {
        const Id id = m_state->nextId++;
        m_state->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
        return id;
    }
    bool remove(Id id) {
        auto &entries = m_state->entries;
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [id](const Entry &entry) { return entry.id == id; });
        if (it == entries.end())
            return false;
        entries.erase(it);
        return true;
    }
    int count() const { return int(m_state->entries.size()); }

    // `call` runs each listener, so that the owner can guard it (Scheduler::dispatch).
    template <typename Call> void notify(const Call &call, Args... args) const {
        // Held here, so that a listener that destroys the owner leaves this loop intact.
        const std::shared_ptr<State> state = m_state;
        const std::vector<Entry> snapshot = state->entries;
        for (const Entry &entry : snapshot) {
            const auto &entries = state->entries;
            if (std::none_of(entries.begin(), entries.end(),
                             [&](const Entry &e) { return e.id == entry.id; }))
                continue;
            call([&] { (*entry.listener)(args...); });
        }
    }

private:
    struct Entry {
        Id id;
        std::shared_ptr<Listener> listener;
    };
    struct State {
        std::vector<Entry> entries;
        Id nextId = 1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace zentrova
