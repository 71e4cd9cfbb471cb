#include "speechdspeechengine.h"

#include "common/logging.h"
#include "localeenvironment.h"
#include "voicechoice.h"

#include <QMetaObject>
#include <QProcess>
#include <QThread>

#include <libspeechd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentrova {

// What the UI thread and the speech thread share.
struct SpeechdShared {
    QString language;

    // The open connection's socket, so that rebuild() can cut a request blocked in a stalled
    // service loose. Taken back under the lock before the socket closes, so a shutdown never
    // reaches a descriptor the number was reused for.
    void publish(int socket) {
        const std::lock_guard lock(mutex);
        m_socket = socket;
    }
    void retract() { publish(-1); }
    void cutLoose() {
        const std::lock_guard lock(mutex);
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_RDWR);
    }

    std::optional<QString> voice() const {
        const std::lock_guard lock(mutex);
        return m_voice;
    }
    void setVoice(const QString &voice) {
        const std::lock_guard lock(mutex);
        m_voice = voice;
    }

private:
    mutable std::mutex mutex;
    int m_socket = -1;
    std::optional<QString> m_voice; // chosen once; empty: the service's default
};

namespace {

enum class Event { Begin, End };

// The client library calls plain functions, on a thread of its own, with the message's and
// the connection's ids; each open connection registers where its events go.
using EventSink = std::function<void(std::size_t messageId, Event event)>;

std::mutex &sinksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::size_t, EventSink> &sinks() {
    static std::map<std::size_t, EventSink> map;
    return map;
}

void deliver(std::size_t messageId, std::size_t clientId, Event event) {
    // Closing a connection cancels this thread; never while it holds the lock.
    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    {
        const std::lock_guard lock(sinksMutex());
        const auto it = sinks().find(clientId);
        if (it != sinks().end())
            it->second(messageId, event);
    }
    pthread_setcancelstate(previous, nullptr);
}

void onBegin(std::size_t messageId, std::size_t clientId, SPDNotificationType) {
    deliver(messageId, clientId, Event::Begin);
}

void onEnd(std::size_t messageId, std::size_t clientId, SPDNotificationType) {
    deliver(messageId, clientId, Event::End);
}

void prepareSpeechThread() {
    // Below the screens and the chime, but never the idle class.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), SpeechdSpeechEngine::kThreadNice);
    // A request written to a service that died must fail, not end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

} // namespace

// Owns the connection, on the speech thread; everything here runs there.
class SpeechdWorker final : public QObject {
public:
    using Report = std::function<void(quint64 generation, SpeechEngine::State state)>;

    SpeechdWorker(std::shared_ptr<SpeechdShared> shared, Report report)
        : m_shared(std::move(shared))
        , m_report(std::move(report)) {}
    ~SpeechdWorker() override { closeConnection(); }

    void open(quint64 generation) {
        closeConnection();
        m_generation = generation;
        m_connection = connectToService();
        if (!m_connection) {
            report(SpeechEngine::State::Error);
            return;
        }
        if (!setUp()) {
            qCInfo(lcSpeech)
                << "speech-dispatcher: its begin and end events could not be asked for";
            closeConnection();
            report(SpeechEngine::State::Error);
            return;
        }
        qCInfo(lcSpeech) << "speech-dispatcher connected";
        report(SpeechEngine::State::Ready);
    }

    void say(const Utterance &utterance) {
        if (utterance.text.trimmed().isEmpty()) {
            report(SpeechEngine::State::Speaking);
            report(SpeechEngine::State::Ready);
            return;
        }
        if (!m_connection) {
            report(SpeechEngine::State::Error);
            return;
        }
        if (utterance.language != m_language && !useLanguage(utterance.language)) {
            qCInfo(lcSpeech).noquote()
                << "speech-dispatcher: language or voice not taken for" << utterance.language;
            return fail();
        }
        const int id = spd_say(m_connection, SPD_MESSAGE, utterance.text.toUtf8().constData());
        if (id < 0) {
            qCInfo(lcSpeech) << "speech-dispatcher refused the sentence";
            return fail();
        }
        m_pending = std::size_t(id);
        m_begun = false;
    }

private:
    void report(SpeechEngine::State state) { m_report(m_generation, state); }

    void fail() {
        closeConnection();
        report(SpeechEngine::State::Error);
    }

    static SPDConnection *open2() {
        char *error = nullptr;
        SPDConnection *connection = spd_open2("zentrova-painel", "announcer", nullptr,
                                              SPD_MODE_THREADED, nullptr, 0, &error);
        if (!connection)
            qCInfo(lcSpeech).noquote() << "speech-dispatcher: no connection:"
                                       << clipped(error ? QString::fromLocal8Bit(error)
                                                        : QStringLiteral("no reason given"));
        std::free(error);
        return connection;
    }

    SPDConnection *connectToService() {
        if (SPDConnection *connection = open2())
            return connection;
        qCInfo(lcSpeech) << "starting speech-dispatcher";
        if (!startService())
            return nullptr;
        return open2();
    }

    // Starts the service as the client library would, but with a locale it can set.
    static bool startService() {
        char *error = nullptr;
        SPDConnectionAddress *address = spd_get_default_address(&error);
        std::free(error);
        if (!address)
            return false;
        QStringList arguments;
        if (address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name) {
            arguments = {QStringLiteral("--spawn"), QStringLiteral("--communication-method"),
                         QStringLiteral("unix_socket"), QStringLiteral("--socket-path"),
                         QString::fromLocal8Bit(address->unix_socket_name)};
        }
        SPDConnectionAddress__free(address);
        if (arguments.isEmpty()) {
            qCInfo(lcSpeech) << "speech-dispatcher is not on a local socket: not ours to start";
            return false; // a service elsewhere is not ours to start
        }
        QProcess process;
        process.setProcessEnvironment(
            withUsableLocale(QProcessEnvironment::systemEnvironment(), localeExists));
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(qEnvironmentVariable("SPEECHD_CMD", QStringLiteral("speech-dispatcher")),
                      arguments);
        if (!process.waitForFinished(SpeechdSpeechEngine::kSpawnWaitMs)) {
            qCInfo(lcSpeech).noquote()
                << "speech-dispatcher did not start within"
                << durationText(SpeechdSpeechEngine::kSpawnWaitMs) << "- stopped";
            process.kill();
            process.waitForFinished(1000);
            return false;
        }
        return true; // whether it runs, the next connection tells
    }

    bool setUp() {
        m_connection->callback_begin = onBegin;
        m_connection->callback_end = onEnd;
        m_connection->callback_cancel = onEnd;
        for (SPDNotification notification : {SPD_BEGIN, SPD_END, SPD_CANCEL}) {
            if (spd_set_notification_on(m_connection, notification) != 0)
                return false;
        }
        m_clientId = std::size_t(spd_get_client_id(m_connection));
        {
            const std::lock_guard lock(sinksMutex());
            sinks()[m_clientId] = [this](std::size_t messageId, Event event) {
                QMetaObject::invokeMethod(
                    this, [this, messageId, event] { onEvent(messageId, event); },
                    Qt::QueuedConnection);
            };
        }
        m_shared->publish(m_connection->socket);
        if (!m_shared->voice())
            chooseVoiceOnce();
        return true;
    }

    // Listing every voice is costly (thousands with espeak-ng), so it happens once a process;
    // later connections reuse the name.
    void chooseVoiceOnce() {
        SPDVoice **voices = spd_list_synthesis_voices(m_connection);
        if (!voices) {
            qCInfo(lcSpeech) << "speech-dispatcher listed no voices: choosing at the next opening";
            return; // tried again at the next opening
        }
        VoiceChooser chooser(m_shared->language);
        for (SPDVoice **voice = voices; *voice; ++voice) {
            chooser.offer(VoiceInfo{QString::fromUtf8((*voice)->name),
                                    QString::fromUtf8((*voice)->language),
                                    QString::fromUtf8((*voice)->variant)});
        }
        free_spd_voices(voices);
        m_shared->setVoice(chooser.chosenName());
        if (chooser.chosenName().isEmpty())
            qCInfo(lcSpeech).noquote()
                << "no voice for" << m_shared->language << "- the service's default voice";
        else
            qCInfo(lcSpeech).noquote()
                << "voice for" << m_shared->language << "is" << clipped(chooser.chosenName(), 80);
    }

    bool useLanguage(const QString &language) {
        m_language = language;
        if (language.isEmpty())
            return true; // the connection's language stays: only blanks come without one
        if (spd_set_language(m_connection, language.toUtf8().constData()) != 0)
            return false;
        const QString voice = m_shared->voice().value_or(QString());
        if (language == m_shared->language && !voice.isEmpty())
            return spd_set_synthesis_voice(m_connection, voice.toUtf8().constData()) == 0;
        return true;
    }

    void onEvent(std::size_t messageId, Event event) {
        if (!m_pending || *m_pending != messageId)
            return;
        if (event == Event::Begin) {
            m_begun = true;
            report(SpeechEngine::State::Speaking);
            return;
        }
        // Cancelled before it began: the service gave up on it, so it counts as done.
        if (!m_begun)
            report(SpeechEngine::State::Speaking);
        m_pending.reset();
        report(SpeechEngine::State::Ready);
    }

    void closeConnection() {
        if (!m_connection)
            return;
        {
            const std::lock_guard lock(sinksMutex());
            sinks().erase(m_clientId);
        }
        m_shared->retract();
        spd_close(m_connection);
        m_connection = nullptr;
        m_pending.reset();
        m_language.clear();
    }

    std::shared_ptr<SpeechdShared> m_shared;
    Report m_report;
    quint64 m_generation = 0;
    SPDConnection *m_connection = nullptr;
    std::size_t m_clientId = 0;
    QString m_language; // set on the connection; empty for none yet
    std::optional<std::size_t> m_pending;
    bool m_begun = false;
};

SpeechdSpeechEngine::SpeechdSpeechEngine(const QString &language, Opening opening)
    : m_shared(std::make_shared<SpeechdShared>()) {
    m_shared->language = language;
    m_receiver = new QObject();
    // Reports hop to this thread in the order they were made, and are dropped here once the
    // engine is gone or has opened anew.
    auto guarded =
        m_lifetime.guard([this](quint64 generation, State state) { onReport(generation, state); });
    m_worker = new SpeechdWorker(
        m_shared, [receiver = m_receiver, guarded](quint64 generation, State state) {
            QMetaObject::invokeMethod(
                receiver, [guarded, generation, state]() mutable { guarded(generation, state); },
                Qt::QueuedConnection);
        });
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("speech"));
    QObject::connect(m_thread, &QThread::started, &prepareSpeechThread);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    if (opening == Opening::Now)
        open();
}

SpeechdSpeechEngine::~SpeechdSpeechEngine() {
    m_handler = {};
    m_shared->cutLoose();
    SpeechdWorker *worker = m_worker;
    QThread *thread = m_thread;
    QMetaObject::invokeMethod(
        worker,
        [worker, thread] {
            delete worker;
            thread->quit();
        },
        Qt::QueuedConnection);
    if (thread->wait(2000)) {
        delete thread;
        delete m_receiver;
        return;
    }
    // Still blocked in an opening the service never answers: the thread, and the object its
    // late reports are addressed to, are left to the end of the process rather than hang it.
}

void SpeechdSpeechEngine::open() {
    if (m_generation == 0)
        openService();
}

void SpeechdSpeechEngine::openService() {
    const quint64 generation = ++m_generation;
    m_opening = true;
    SpeechdWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, generation] { worker->open(generation); }, Qt::QueuedConnection);
}

void SpeechdSpeechEngine::rebuild() {
    if (m_generation == 0 || m_opening) {
        qCDebug(lcSpeech) << "rebuild skipped: the service has not been opened, or still opens";
        return; // nothing to drop yet, or an opening under way is kept
    }
    qCInfo(lcSpeech) << "speech-dispatcher connection dropped, opening a new one";
    m_shared->cutLoose();
    openService(); // the worker closes the old connection first
    setState(State::Loading);
}

void SpeechdSpeechEngine::say(const Utterance &utterance) {
    SpeechdWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, utterance] { worker->say(utterance); }, Qt::QueuedConnection);
}

void SpeechdSpeechEngine::setStateHandler(StateHandler handler) {
    m_handler = std::move(handler);
}

void SpeechdSpeechEngine::onReport(quint64 generation, State state) {
    if (generation != m_generation)
        return;
    m_opening = false;
    setState(state);
}

void SpeechdSpeechEngine::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    if (m_handler)
        m_handler(state);
}

ThreadPing SpeechdSpeechEngine::threadPing() const {
    return [worker = m_worker, receiver = m_receiver](std::function<void()> answered) {
        QMetaObject::invokeMethod(
            worker,
            [receiver, answered = std::move(answered)] {
                QMetaObject::invokeMethod(receiver, answered, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    };
}

QString SpeechdSpeechEngine::chosenVoice() const {
    return m_shared->voice().value_or(QString());
}

} // namespace zentrova
