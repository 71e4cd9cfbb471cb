#include "testing/fuzzchecks/fuzzcheck.h"

#include "core/tokenvalidation.h"
#include "core/unitstore.h"
#include "testing/livefixture.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

namespace zentrova::fuzz {

namespace {

std::optional<QString> storedToken(const test::LiveFixture &f) {
    const auto it = f.storage.values.constFind(DeviceTokenStore::kKey);
    if (it == f.storage.values.cend())
        return std::nullopt;
    return *it;
}

// Statuses an answer may carry: the service's own, and those of proxies and firewalls.
int statusFor(char c) {
    static const int statuses[] = {200, 200, 200, 204, 301, 302, 400, 401,
                                   403, 404, 407, 410, 429, 500, 502, 503};
    return statuses[quint8(c) % 16];
}

struct Run {
    test::LiveFixture f;
    QList<QPointer<TokenValidation>> validations;

    bool checking() const {
        for (const QPointer<TokenValidation> &v : validations) {
            if (v && v->loading())
                return true;
        }
        return false;
    }

    // One line of the input. Returns the status of an answer given to a request of a load or a
    // check (panel record or ticket list), or 0.
    int step(const QByteArray &line) {
        if (line.isEmpty())
            return 0;
        const char op = line.at(0);
        const QByteArray arg = line.mid(1);
        int answered = 0;
        switch (op) {
        case 'v': { // a token typed on the entry screen ('v') or in the dialog ('V')
        case 'V':
            // As on screen: the entry screen shows only without a token, the dialog only over
            // the panel, and neither submits while a check is running.
            const PanelController::Screen screen = f.controller().screen();
            if (checking() || (op == 'v' ? screen != PanelController::TokenEntryScreen
                                         : screen != PanelController::PanelScreen))
                break;
            TokenValidation *v = f.controller().createValidation(op == 'V');
            validations.append(v);
            v->setValue(QString::fromUtf8(arg));
            v->validate();
            break;
        }
        case 'r': // the screen of the oldest validation goes away
            if (!validations.isEmpty()) {
                if (TokenValidation *v = validations.takeFirst())
                    v->release();
            }
            break;
        case 'a': // the oldest pending panel or ticket-list request gets an answer: status
        case 's': // byte, then the body; 's' answers the statistics poll instead
            for (test::FakeHttpTransport::Request *request : f.http.pending()) {
                const QString path = request->url.path(QUrl::FullyEncoded);
                if (path.endsWith(QStringLiteral("/stats")) != (op == 's'))
                    continue;
                const int status = statusFor(arg.isEmpty() ? '\0' : arg.at(0));
                if (op == 'a')
                    answered = status;
                f.http.reply(request->id, status, arg.mid(1));
                break;
            }
            break;
        case 'f': { // the oldest pending request ends without an answer
            const QList<test::FakeHttpTransport::Request *> pending = f.http.pending();
            if (!pending.isEmpty())
                f.http.fail(pending.first()->id);
            break;
        }
        case 't': // virtual time passes, up to ten minutes
            f.scheduler.advance(qBound(0, arg.left(9).toInt(), 600000));
            break;
        case 'c': // the broadcast socket opens and every subscription is confirmed
            if (f.sockets.count() > 0)
                f.connectAndConfirm();
            break;
        case 'o':
            f.controller().openSettings();
            break;
        case 'x':
            f.controller().closeDialog();
            break;
        default:
            break;
        }
        f.scheduler.flush();
        return answered;
    }

    void checkInvariants() {
        PanelController &c = f.controller();
        (void)c.calls()->current();
        check(c.hasToken() || c.screen() == PanelController::TokenEntryScreen,
              "without a token the panel asks for one");
        if (const auto token = storedToken(f))
            check(!token->trimmed().isEmpty(), "no blank token is stored");
        // The live channel follows the unit that is shown.
        const std::optional<Unit> &unit = f.session->unitStore().unit();
        const std::optional<QString> id = unit ? unit->id : std::nullopt;
        const std::optional<QString> &channel = f.live->channelName();
        if (c.screen() == PanelController::PanelScreen && id)
            check(channel == QStringLiteral("panel.") + *id, "the channel is the unit's");
        if (channel)
            check(channel->startsWith(QStringLiteral("panel.")), "only a unit's channel");
    }
};

} // namespace

// Typed tokens, answers of the service (or of anything on the way), failures, virtual time and
// the broadcast socket, in any order, through the real session of a paired panel, with typing
// only where a token screen shows. The paired token is lost only to an answer of 404 or 200 (the
// service's "unknown" and a null record), and the live channel always belongs to the unit on
// screen.
void tokenUnit(const std::uint8_t *data, std::size_t size) {
    Run run;
    run.f.answerLoad(42, 2);
    run.f.connectAndConfirm();

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    int steps = 0;
    for (const QByteArray &line : input.split('\n')) {
        if (++steps > 256)
            break;
        // A typed token still being checked is stored only on trial: the paired one counts.
        const bool paired = run.f.controller().hasToken() && storedToken(run.f);
        const int answered = run.step(line);
        if (paired && !storedToken(run.f))
            check(answered == 404 || answered == 200, "a token is forgotten only when unknown");
        run.checkInvariants();
    }

    // No unit ever loaded: no connection was made and nothing was bound.
    const CallFeed *feed = run.f.live->broadcast().feed();
    run.f.session->shutdown();
    check(!feed || feed->handlerCount() == 0, "no handler left bound after the stop");
}

} // namespace zentrova::fuzz
