/*
 * Builds a panel session over fakes and drives it from outside: the helpers answer its HTTP
 * requests, play the server end of its socket, and read back labels, statuses and sent frames.
 * Helpers that deliver something flush the scheduler afterwards, so posted and due work has run
 * when they return, but the clock stays put; a test that needs time to pass advances the scheduler
 * itself. answerLoad serves the load and connectAndConfirm the socket, while call and statusUpdate
 * push events through sendEvent. Socket helpers act on sockets.last(), so after a reconnect they
 * speak to the new socket.
 */
#pragma once

#include "audio/callannouncer.h"
#include "core/devicetokenstore.h"
#include "core/panelapp.h"
#include "core/panelcontroller.h"
#include "core/panelsession.h"
#include "core/statusstore.h"
#include "feed/broadcastservice.h"
#include "feed/callfeed.h"
#include "live/livecallhandling.h"
#include "live/livewiring.h"
#include "testing/audiofakeoutputfactory.h"
#include "testing/fakehttptransport.h"
#include "testing/fakeinputeventsource.h"
#include "testing/fakespeechengine.h"
#include "testing/feedfakenetworkmonitor.h"
#include "testing/feedfakewebsocket.h"
#include "testing/manualscheduler.h"
#include "testing/memorykeyvaluestore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>

#include <memory>

namespace zentrova::test {

// A whole UI session in virtual time: the real controller, service client, feed, connection
// and announcer over fake transports, a fake speech engine and fake input. Under the app, the
// session is the PanelApp's, so "Recarregar" can replace it.
struct LiveFixture {
    // Chooses which of the two owners below is filled: a bare PanelSession, or a PanelApp that
    // holds the session itself.
    enum class Host { Session, App };

    // The fakes are declared before session and app, so they are destroyed after them and outlive
    // the objects built over them.
    ManualScheduler scheduler;
    FakeHttpTransport http;
    MemoryKeyValueStore storage;
    FakeWebSocketFactory sockets;
    FakeNetworkMonitor network;
    FakeSpeechEngine speech;
    FakeAudioOutputFactory audio;
    FakeInputEventSource input;
    std::unique_ptr<PanelSession> session; // Host::Session only
    std::unique_ptr<PanelApp> app;         // Host::App only
    // Not owned. The made callback in the constructor sets it again whenever the wiring reports a
    // new LiveCallHandling, so read it afresh after the session is replaced.
    LiveCallHandling *live = nullptr;      // of the current session

    // The made callback captures this, so the fixture must stay at one address for as long as the
    // session or app lives.
    explicit LiveFixture(const QString &storedToken = QStringLiteral("tok"),
                         Host host = Host::Session) {
        // The token goes straight into the map before anything is built, so startup can find it
        // and storage.writes stays 0. An empty token leaves the key absent instead of storing an
        // empty text.
        if (!storedToken.isEmpty())
            storage.values.insert(DeviceTokenStore::kKey, storedToken);
        const PanelSession::Deps deps{
            scheduler, http, storage, QStringLiteral("https://service.test/api"),
            liveActivities(LiveWiring{.scheduler = scheduler,
                                      .sockets = sockets,
                                      .network = network,
                                      .settings = BroadcastSettings{},
                                      .audioOutputs = audio.factory(),
                                      .speech = &speech,
                                      .input = &input,
                                      .made = [this](LiveCallHandling &h) { live = &h; }})};
        if (host == Host::App) {
            app = std::make_unique<PanelApp>(deps);
            // Work posted while the app was being built runs here, at time 0. The session branch
            // below calls start() but does not flush, so there the test decides when posted work
            // runs.
            scheduler.flush();
            return;
        }
        session = std::make_unique<PanelSession>(deps);
        session->start();
    }

    // Looked up on each call because the app can replace its session; a reference kept across a
    // reload would point at the old one.
    PanelSession &current() { return app ? app->session() : *session; }
    PanelController &controller() { return current().controller(); }
    // The header's status by its name in lower case ("online", "connecting", "offline").
    QString status() {
        const char *key = QMetaEnum::fromType<ConnectionStatus::Value>().valueToKey(
            current().statusStore().status());
        return QString::fromLatin1(key).toLower();
    }

    // Labels count up from zero: a count of 2 gives L0 and L1, both "done", and 0 gives an empty
    // list rather than a missing one.
    static QByteArray ticketsBody(int count) {
        QJsonArray list;
        for (int i = 0; i < count; ++i) {
            list.append(QJsonObject{{"label", QStringLiteral("L%1").arg(i)},
                                    {"service", "Atendimento"},
                                    {"window", "Guichê 1"},
                                    {"status", "done"}});
        }
        return QJsonDocument(QJsonObject{{"tickets", list}}).toJson(QJsonDocument::Compact);
    }
    // The id is a QJsonValue so that a test can send a number, a text or null as the unit's id.
    static QByteArray panelBody(const QJsonValue &unitId) {
        return QJsonDocument(QJsonObject{{"unit", QJsonObject{{"id", unitId}, {"name", "Centro"}}},
                                         {"workspace", QJsonObject{{"name", "Prefeitura"}}}})
            .toJson(QJsonDocument::Compact);
    }

    // Answers the pending panel and ticket-list requests of a load.
    void answerLoad(const QJsonValue &unitId, int ticketCount) {
        // The panel is answered and flushed first, so that work following from that answer has run
        // before the ticket list is answered. The path is built from the token stored now, not the
        // one given to the constructor.
        http.replyTo(QStringLiteral("/panel/") + currentTokenPath(), 200, panelBody(unitId));
        scheduler.flush();
        http.replyTo(QStringLiteral("/tickets"), 200, ticketsBody(ticketCount));
        scheduler.flush();
    }
    // Empty when no token is stored, since a missing key yields a default QString.
    QString currentTokenPath() const { return storage.values.value(DeviceTokenStore::kKey); }

    // The current socket opens, shakes hands and confirms every subscription it was asked for.
    void connectAndConfirm() {
        sockets.last().establish();
        // Lets the client react to the handshake, so that subscriptions it posts in response are
        // already in sent when they are looked for.
        scheduler.flush();
        confirmSubscriptions();
    }
    // Can be called again after the client subscribes to more channels: those already in confirmed
    // are skipped, so each channel is confirmed once per socket.
    void confirmSubscriptions() {
        FakeSocketPeer &peer = sockets.last();
        if (confirmedOn != &peer) { // a new socket starts with nothing confirmed
            confirmedOn = &peer;
            confirmed.clear();
        }
        // Goes through a copy, because receive() may make the client send more and change the list
        // during the loop. Frames added that way wait for the next call.
        for (const QString &frame : QStringList(peer.sent)) {
            const QJsonObject msg = QJsonDocument::fromJson(frame.toUtf8()).object();
            if (msg.value("event") == QLatin1String("pusher:subscribe")) {
                const QString channel = msg.value("data").toObject().value("channel").toString();
                if (!confirmed.contains(channel)) {
                    confirmed << channel;
                    peer.receive(
                        QStringLiteral("{\"event\":\"pusher_internal:subscription_succeeded\","
                                       "\"channel\":\"%1\",\"data\":\"{}\"}")
                            .arg(channel));
                }
            }
        }
        scheduler.flush();
    }
    // Channels already confirmed on the socket that confirmedOn points to; the two change
    // together.
    QStringList confirmed;
    const FakeSocketPeer *confirmedOn = nullptr;

    static QJsonObject ticket(const QString &label,
                              const QString &window = QStringLiteral("Guichê 3"),
                              const QJsonValue &weight = QJsonValue::Undefined) {
        QJsonObject t{{"label", label},
                      {"service", "Emissão de RG"},
                      {"window", window},
                      {"status", "waiting"}};
        // Undefined leaves the key out altogether, while a null weight is sent as null, so the two
        // cases can be tested apart.
        if (!weight.isUndefined())
            t.insert("priority_weight", weight);
        return t;
    }
    // The server sends the data as a text holding JSON, as real servers do.
    void sendEvent(const QString &event, const QJsonValue &data,
                   const QString &channel = QStringLiteral("panel.42"), bool dataAsText = true) {
        QJsonObject frame{{"event", event}, {"channel", channel}};
        // With dataAsText an object is nested as escaped text, so {"label":"A1"} travels as
        // "{\"label\":\"A1\"}". A text, number or null goes in unchanged, as does an object when
        // dataAsText is false.
        if (dataAsText && (data.isObject() || data.isArray()))
            frame.insert(
                "data",
                QString::fromUtf8(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact)));
        else
            frame.insert("data", data);
        sockets.last().receive(
            QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        scheduler.flush();
    }
    void call(const QJsonObject &t, const QString &channel = QStringLiteral("panel.42")) {
        sendEvent(QStringLiteral("TicketCalled"), QJsonObject{{"ticket", t}}, channel);
    }
    // Sends just the label and the status, with no service or window. The status is a QJsonValue,
    // so values that are not texts can be sent too.
    void statusUpdate(const QString &label, const QJsonValue &status,
                      const QString &channel = QStringLiteral("panel.42")) {
        sendEvent(QStringLiteral("TicketStatusUpdated"),
                  QJsonObject{{"ticket", QJsonObject{{"label", label}, {"status", status}}}},
                  channel);
    }

    QStringList ticketLabels() {
        QStringList out;
        for (const Ticket &t : controller().calls()->list())
            out << t.labelText();
        return out;
    }
    QString currentLabel() {
        const std::optional<Ticket> &current = controller().calls()->currentTicket();
        return current ? current->labelText() : QString();
    }
    // Turns the enumerator's own name into lower case, so renaming an enumerator changes what
    // tests compare against.
    static QString statusName(TicketStatus::Value status) {
        return QString::fromLatin1(QMetaEnum::fromType<TicketStatus::Value>().valueToKey(status))
            .toLower();
    }
    // The statuses of the recent calls, newest first, and of the current call ("" for none).
    QStringList ticketStatuses() {
        QStringList out;
        for (const Ticket &t : controller().calls()->list())
            out << statusName(t.status);
        return out;
    }
    QString currentStatus() {
        const std::optional<Ticket> &current = controller().calls()->currentTicket();
        return current ? statusName(current->status) : QString();
    }
    // Frames the client sent on the current socket whose event is `event`.
    QStringList sentFrames(const QString &event) {
        QStringList out;
        for (const QString &frame : sockets.last().sent) {
            // Plain text matching: it needs "event":"name" without spaces, as compact JSON writes
            // it. The closing quote keeps a search for one event from matching a longer name that
            // starts the same.
            if (frame.contains(QStringLiteral("\"event\":\"%1\"").arg(event)))
                out << frame;
        }
        return out;
    }
};

} // namespace zentrova::test
