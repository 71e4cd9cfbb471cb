#include "qtinputeventsource.h"

#include "common/scheduler.h"

#include <QEvent>

#include <vector>

namespace zentrova {

QtInputEventSource::QtInputEventSource(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler) {}

void QtInputEventSource::setWindow(QWindow *window) {
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

InputEventSource::ListenerId QtInputEventSource::listen(Kind kind, std::function<void()> listener) {
    const ListenerId id = m_nextId++;
    m_listeners.emplace(id, std::make_pair(kind, std::move(listener)));
    return id;
}

void QtInputEventSource::unlisten(ListenerId id) {
    m_listeners.erase(id);
}

bool QtInputEventSource::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            notify(Kind::PointerDown);
            break;
        case QEvent::KeyPress:
            notify(Kind::KeyDown);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event); // never consumes the event
}

void QtInputEventSource::notify(Kind kind) {
    // A listener may remove itself or others; call a snapshot of the ids.
    std::vector<ListenerId> ids;
    for (const auto &[id, entry] : m_listeners) {
        if (entry.first == kind)
            ids.push_back(id);
    }
    for (ListenerId id : ids) {
        auto it = m_listeners.find(id);
        if (it == m_listeners.end())
            continue;
        auto listener = it->second.second;
        m_scheduler.dispatch(listener);
    }
}

} // namespace zentrova
