#include "live/livecallhandling.h"

#include "audio/callannouncer.h"
#include "common/logging.h"
#include "core/panelcontroller.h"
#include "core/records.h"
#include "core/statusstore.h"
#include "feed/broadcastservice.h"
#include "feed/callfeed.h"

namespace zentrova {

LiveCallHandling::LiveCallHandling(Scheduler &scheduler, PanelController &controller,
                                   StatusStore &statusStore,
                                   std::unique_ptr<BroadcastService> broadcast,
                                   std::unique_ptr<CallAnnouncer> announcer,
                                   InputEventSource *input)
    : m_scheduler(scheduler)
    , m_controller(controller)
    , m_statusStore(statusStore)
    , m_broadcast(std::move(broadcast))
    , m_announcer(std::move(announcer))
    , m_input(input) {}

LiveCallHandling::~LiveCallHandling() {
    removeFirstInputListeners();
    m_scheduler.cancel(m_clearingTimer);
}

ConnectionStatus::Value LiveCallHandling::toConnectionStatus(ConnectionState state) {
    switch (state) {
    case ConnectionState::Connected:
        return ConnectionStatus::Online;
    case ConnectionState::Connecting:
    case ConnectionState::Unavailable:
        return ConnectionStatus::Connecting;
    case ConnectionState::Initialized:
    case ConnectionState::Failed:
    case ConnectionState::Disconnected:
        break;
    }
    return ConnectionStatus::Offline;
}

void LiveCallHandling::start(const QString &unitId) {
    const QString name = QStringLiteral("panel.") + unitId;
    qCInfo(lcLive).noquote() << "unit" << clipped(unitId, 60) << "- joining channel"
                             << clipped(name, 80);
    m_broadcast->start();
    BroadcastConnection &connection = *m_broadcast->connection();
    m_channel = name;
    m_broadcast->feed()
        ->channel(name)
        .listen(QStringLiteral(".TicketCalled"),
                m_lifetime.guard([this](const QJsonValue &data) { onTicketCalled(data); }))
        .listen(QStringLiteral(".TicketStatusUpdated"),
                m_lifetime.guard([this](const QJsonValue &data) { onTicketStatusUpdated(data); }));
    m_stateListener =
        connection.onStateChange(m_lifetime.guard([this](ConnectionState, ConnectionState current) {
            m_statusStore.setStatus(toConnectionStatus(current));
        }));
    m_statusStore.setStatus(toConnectionStatus(connection.state()));
}

void LiveCallHandling::stop() {
    // Harmless on a half-started activity: every step checks what was done.
    if (BroadcastConnection *connection = m_broadcast->connection(); connection && m_stateListener)
        connection->unbind(m_stateListener);
    m_stateListener = 0;
    if (CallFeed *feed = m_broadcast->feed(); feed && m_channel) {
        qCInfo(lcLive).noquote() << "leaving channel" << clipped(*m_channel, 80);
        feed->leaveChannel(*m_channel);
    }
    m_channel.reset();
    // The card goes with its timer: a call of the unit that is left must not stand on the next
    // unit's card, where no timer of its own would ever clear it.
    m_scheduler.cancel(m_clearingTimer);
    m_clearingTimer = 0;
    m_controller.calls()->clearCurrent();
}

// An event whose data holds no ticket object is ignored rather than shown as an empty call.
void LiveCallHandling::onTicketCalled(const QJsonValue &data) {
    const std::optional<Ticket> ticket = records::decodeEventTicket(data);
    if (!ticket) {
        qCInfo(lcLive) << "call without a ticket: ignored";
        return;
    }
    qCInfo(lcLive).noquote() << "call" << clipped(ticket->labelText(), 40) << "to"
                             << clipped(ticket->window, 40);
    m_controller.calls()->call(*ticket);
    m_announcer->announce(ticket->labelText(), ticket->window);

    m_scheduler.cancel(m_clearingTimer);
    m_clearingTimer = m_scheduler.singleShot(clearAfterMs, [this] {
        m_clearingTimer = 0;
        m_controller.calls()->clearCurrent();
    });
}

void LiveCallHandling::onTicketStatusUpdated(const QJsonValue &data) {
    const std::optional<Ticket> ticket = records::decodeEventTicket(data);
    if (!ticket || !ticket->label) {
        qCDebug(lcLive) << "status update without a ticket label: ignored";
        return; // nothing names the ticket to change
    }
    qCDebug(lcLive).noquote() << "status update for" << clipped(*ticket->label, 40);
    m_controller.calls()->updateStatus(*ticket->label, ticket->status);
}

void LiveCallHandling::controllerStarted() {
    if (!m_input)
        return;
    armFirstInput(InputEventSource::Kind::PointerDown, m_pointerListener);
    armFirstInput(InputEventSource::Kind::KeyDown, m_keyListener);
}

void LiveCallHandling::controllerStopped() {
    removeFirstInputListeners();
}

void LiveCallHandling::armFirstInput(InputEventSource::Kind kind,
                                     InputEventSource::ListenerId &slot) {
    if (slot != 0)
        return;
    // Fires once: the listener removes itself before unlocking.
    slot = m_input->listen(kind, m_lifetime.guard([this, &slot] {
        if (slot == 0)
            return;
        m_input->unlisten(slot);
        slot = 0;
        qCInfo(lcLive) << "first input: unlocking audio";
        m_announcer->unlock();
    }));
}

void LiveCallHandling::removeFirstInputListeners() {
    if (!m_input)
        return;
    m_input->unlisten(m_pointerListener);
    m_input->unlisten(m_keyListener);
    m_pointerListener = 0;
    m_keyListener = 0;
}

} // namespace zentrova
