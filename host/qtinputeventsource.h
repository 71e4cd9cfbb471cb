#pragma once

#include "core/inputeventsource.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <map>

namespace zentrova {

class Scheduler;

// Watches the window's own input events; the listeners run through the scheduler's dispatch.
class QtInputEventSource final : public QObject, public InputEventSource {
    Q_OBJECT
public:
    explicit QtInputEventSource(Scheduler &scheduler, QObject *parent = nullptr);

    void setWindow(QWindow *window);
    ListenerId listen(Kind kind, std::function<void()> listener) override;
    void unlisten(ListenerId id) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notify(Kind kind);

    Scheduler &m_scheduler;
    QPointer<QWindow> m_window;
    ListenerId m_nextId = 1;
    std::map<ListenerId, std::pair<Kind, std::function<void()>>> m_listeners;
};

} // namespace zentrova
