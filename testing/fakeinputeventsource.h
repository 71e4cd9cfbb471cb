/*
 * Keeps listeners by id and, on press(), calls those of the given kind in the order they
 * registered.
 */
#pragma once

#include "core/inputeventsource.h"

#include <map>
#include <vector>

namespace zentrova::test {

// Pointer and key presses on demand.
class FakeInputEventSource final : public InputEventSource {
public:
    ListenerId listen(Kind kind, std::function<void()> listener) override {
        const ListenerId id = m_nextId++;
        m_listeners.emplace(id, std::make_pair(kind, std::move(listener)));
        return id;
    }
    void unlisten(ListenerId id) override { m_listeners.erase(id); }

    void press(Kind kind) {
        // Ids are gathered first because a listener may change the map while it runs. One added
        // during the press waits for the next; one removed before its turn is skipped.
        std::vector<ListenerId> ids;
        for (const auto &[id, entry] : m_listeners) {
            if (entry.first == kind)
                ids.push_back(id);
        }
        for (ListenerId id : ids) {
            auto it = m_listeners.find(id);
            if (it != m_listeners.end()) {
                // Copied, so a listener that unlistens itself does not destroy the function being
                // run.
                auto listener = it->second.second;
                listener();
            }
        }
    }
    int listenerCount() const { return int(m_listeners.size()); }

private:
    ListenerId m_nextId = 1;
    std::map<ListenerId, std::pair<Kind, std::function<void()>>> m_listeners;
};

} // namespace zentrova::test
