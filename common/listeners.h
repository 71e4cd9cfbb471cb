#pragma once

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace zentrova {

// Listeners each bound to a key (an event name, a state), told only of the notices for their
// key, in the order added. A listener may add or remove listeners, or destroy the owner, while
// it is called: one removed meanwhile is not called any more, one added meanwhile hears the next
// notice first. An owner whose listeners must go quiet when it is destroyed clears them first.
template <typename Key, typename... Args> class KeyedListeners {
public:
    using Id = quint64; // 0 never names a listener
    using Listener = std::function<void(Args...)>;

    Id add(Key key, Listener listener) {
        const Id id = m_state->nextId++;
        m_state->entries.push_back(
            {id, std::move(key), std::make_shared<Listener>(std::move(listener))});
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
    // Also ends a notice under way: no listener of it is called any more.
    void clear() { m_state->entries.clear(); }
    int count() const { return int(m_state->entries.size()); }

    // `call` runs each listener, so that the owner can guard it (Scheduler::dispatch).
    template <typename Call> void notify(const Key &key, const Call &call, Args... args) const {
        // Held here, so that a listener that destroys the owner leaves this loop intact.
        const std::shared_ptr<State> state = m_state;
        std::vector<Entry> snapshot;
        for (const Entry &entry : state->entries) {
            if (entry.key == key)
                snapshot.push_back(entry);
        }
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
        Key key;
        std::shared_ptr<Listener> listener;
    };
    struct State {
        std::vector<Entry> entries;
        Id nextId = 1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Listeners of one kind of notice, all told of every notice.
template <typename... Args> class Listeners {
public:
    using Id = typename KeyedListeners<std::monostate, Args...>::Id;
    using Listener = typename KeyedListeners<std::monostate, Args...>::Listener;

    Id add(Listener listener) { return m_all.add({}, std::move(listener)); }
    bool remove(Id id) { return m_all.remove(id); }
    void clear() { m_all.clear(); }
    int count() const { return m_all.count(); }

    template <typename Call> void notify(const Call &call, Args... args) const {
        m_all.notify(std::monostate{}, call, args...);
    }

private:
    KeyedListeners<std::monostate, Args...> m_all;
};

} // namespace zentrova
