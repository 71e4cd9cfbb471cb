#include "testing/fuzzchecks/fuzzcheck.h"

#include "testing/livefixture.h"

#include <QByteArray>
#include <QList>

namespace zentrova::fuzz {

namespace {

// Socket events the input may ask for between frames; everything else on a line is a frame.
void step(test::LiveFixture &f, const QByteArray &line) {
    if (!line.startsWith('!')) {
        if (f.sockets.count() > 0)
            f.sockets.last().receive(QString::fromUtf8(line));
        f.scheduler.flush();
        return;
    }
    const QList<QByteArray> words = line.mid(1).split(' ');
    const QByteArray verb = words.value(0);
    const int number = words.value(1).left(9).toInt();
    if (f.sockets.count() == 0) {
        f.scheduler.flush();
        return;
    }
    test::FakeSocketPeer &peer = f.sockets.last();
    if (verb == "close")
        peer.close(number, QString::fromUtf8(words.value(2)), true);
    else if (verb == "drop")
        peer.drop();
    else if (verb == "error")
        peer.error();
    else if (verb == "open")
        peer.open();
    else if (verb == "est")
        f.connectAndConfirm();
    else if (verb == "adv")
        f.scheduler.advance(qBound(0, number, 600000));
    else if (verb == "offline")
        f.network.goOffline();
    else if (verb == "online")
        f.network.goOnline();
    f.scheduler.flush();
}

} // namespace

// A loaded panel with its channel joined, then the input as frames and socket events through
// the real connection, feed, live call handling and controller in virtual time.
void dispatchPath(const std::uint8_t *data, std::size_t size) {
    test::LiveFixture f;
    f.answerLoad(42, 3);
    f.connectAndConfirm();

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &line : input.split('\n'))
        step(f, line);

    check(f.controller().calls()->list().size() <= RecentCalls::kept,
          "recent calls stay cut to five");
    (void)f.controller().calls()->current();

    check(f.live->broadcast().started(), "the loaded unit started the connection");
    CallFeed &feed = *f.live->broadcast().feed();
    BroadcastConnection &connection = *f.live->broadcast().connection();
    const int feedListeners = 4;
    check(connection.listenerCount() == feedListeners + 1, "one status listener while running");
    f.session->shutdown();
    check(feed.handlerCount() == 0, "no handler left bound after the stop");
    check(connection.listenerCount() == feedListeners, "no status listener left after the stop");
    for (const QString &name : feed.channelNames())
        check(feed.find(name)->state() == ChannelState::Leaving,
              "only a leave awaiting its answer remains");
}

} // namespace zentrova::fuzz
