#pragma once

#include "common/lifetime.h"
#include "common/scheduler.h"
#include "core/inputeventsource.h"
#include "core/statusstore.h"
#include "core/unitactivity.h"
#include "feed/broadcastconnection.h"
#include "feed/connectionstate.h"

#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

namespace zentrova {

class BroadcastService;
class CallAnnouncer;
class PanelController;
class StatusStore;

// Makes the panel live while a unit is loaded: keeps the unit's channel `panel.{id}` joined on
// the run's one broadcast connection, tells the controller's recent calls of each call and
// status update, announces each call, clears the card 12 s after the last call, and keeps the
// header's connection status in step. It also arms the first-input listeners that unlock audio.
// Stopping (the unit changes or the controller stops) empties the card with its clearing timer.
//
// One per UI run: it owns the run's broadcast service (the connection is made on the first
// start and never closed) and the announcer.
class LiveCallHandling final : public UnitActivity {
public:
    static constexpr qint64 clearAfterMs = 12000;

    LiveCallHandling(Scheduler &scheduler, PanelController &controller, StatusStore &statusStore,
                     std::unique_ptr<BroadcastService> broadcast,
                     std::unique_ptr<CallAnnouncer> announcer, InputEventSource *input);
    ~LiveCallHandling() override;

    void start(const QString &unitId) override;
    void stop() override;
    void controllerStarted() override;
    void controllerStopped() override;

    // The header's status for a state of the broadcast connection.
    static ConnectionStatus::Value toConnectionStatus(ConnectionState state);

    BroadcastService &broadcast() const { return *m_broadcast; }
    CallAnnouncer &announcer() const { return *m_announcer; }
    // The channel joined for the running unit, if any.
    const std::optional<QString> &channelName() const { return m_channel; }

private:
    void onTicketCalled(const QJsonValue &data);
    void onTicketStatusUpdated(const QJsonValue &data);
    void armFirstInput(InputEventSource::Kind kind, InputEventSource::ListenerId &slot);
    void removeFirstInputListeners();

    Scheduler &m_scheduler;
    PanelController &m_controller;
    StatusStore &m_statusStore;
    std::unique_ptr<BroadcastService> m_broadcast;
    std::unique_ptr<CallAnnouncer> m_announcer;
    InputEventSource *m_input;

    std::optional<QString> m_channel;
    BroadcastConnection::ListenerId m_stateListener = 0;
    Scheduler::TaskId m_clearingTimer = 0;
    InputEventSource::ListenerId m_pointerListener = 0;
    InputEventSource::ListenerId m_keyListener = 0;
    Lifetime m_lifetime;
};

} // namespace zentrova
