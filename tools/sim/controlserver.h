#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QHttpServer;

namespace zentrova::sim {

class SimServer;

// Plain-HTTP control of a running simulator, on loopback only, for demos and for tests that run
// the simulator as its own process:
//   POST /call[?channel=&as_text=0]  body: a ticket as JSON, or empty for a generated one
//   POST /status[?channel=]          body: {"label":"A012","status":"done"}
//   POST /close?code=&reason=        close frames to every socket
//   POST /drop                       abort every socket, no close frame
//   POST /silent?on=1|0              stop or resume answering pusher:ping
//   POST /refuse?count=&code=        refuse the next handshakes (no code: pusher:error without one)
//   POST /activity-timeout?seconds=  for the next handshakes
//   POST /raw                        body: one text frame for every socket
//   GET  /frames, DELETE /frames     the frames received from clients, or forget them
//   GET  /state                      sockets and subscribed channels
class ControlServer : public QObject {
    Q_OBJECT
public:
    explicit ControlServer(SimServer &sim, QObject *parent = nullptr);
    ~ControlServer() override;

    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }

signals:
    // One line per control action, for the simulator's own activity log.
    void actionTaken(const QString &description);

private:
    SimServer &m_sim;
    std::unique_ptr<QHttpServer> m_http;
    quint16 m_port = 0;
};

} // namespace zentrova::sim
