#include "testing/fuzzchecks/fuzzcheck.h"

#include "core/unitstore.h"
#include "testing/livefixture.h"

#include <QByteArray>
#include <QList>

namespace zentrova::fuzz {

// Bodies of the service, separated by NUL bytes: the panel record, the ticket list, then one
// statistics body per poll. Each may be anything; the first byte of a body above 0x7f makes
// it an answer with that status instead of 200.
void restBodies(const std::uint8_t *data, std::size_t size) {
    test::LiveFixture f;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> bodies = input.split('\0');

    int index = 0;
    const auto answer = [&](const QString &suffix) {
        QByteArray body = bodies.value(index++);
        int status = 200;
        if (!body.isEmpty() && quint8(body.at(0)) > 0x7f) {
            static const int statuses[] = {200, 204, 301, 400, 401, 403, 404, 429, 500, 503};
            status = statuses[quint8(body.at(0)) % 10];
            body.remove(0, 1);
        }
        const bool answered = f.http.replyTo(suffix, status, body);
        f.scheduler.flush();
        return answered;
    };
    const auto readEverything = [&] {
        PanelController &c = f.controller();
        (void)c.screen();
        (void)c.calls()->current();
        (void)c.stats().waitingCountValue();
        (void)c.stats().avgWaitMinutesValue();
        (void)c.minPriorityWeight();
        UnitStore &units = f.session->unitStore();
        (void)units.unitName();
        (void)units.workspaceName();
    };

    const QString token = f.currentTokenPath();
    answer(QStringLiteral("/panel/") + token);
    answer(QStringLiteral("/panel/") + token + QStringLiteral("/tickets"));
    readEverything();
    while (index < bodies.size() && index < 64) {
        if (!answer(QStringLiteral("/stats"))) {
            f.scheduler.advance(20000);
            if (!answer(QStringLiteral("/stats")))
                break;
        }
        readEverything();
    }
    check(f.controller().hasToken() || f.controller().screen() == PanelController::TokenEntryScreen,
          "without a token the panel asks for one");
    if (f.controller().screen() == PanelController::PanelScreen && f.live->channelName())
        check(f.live->channelName()->startsWith(QStringLiteral("panel.")), "channel of the unit");
    f.session->shutdown();
}

} // namespace zentrova::fuzz
