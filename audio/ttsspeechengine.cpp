#include "ttsspeechengine.h"

#include "common/logging.h"
#include "voicechoice.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

#include <memory>

namespace zentrova {

namespace {

SpeechEngine::State fromTts(QTextToSpeech::State state) {
    switch (state) {
    case QTextToSpeech::Ready:
        return SpeechEngine::State::Ready;
    case QTextToSpeech::Speaking:
    case QTextToSpeech::Paused:
        return SpeechEngine::State::Speaking;
    case QTextToSpeech::Error:
        break;
    }
    return SpeechEngine::State::Error;
}

// Qt lists a voice by its locale only, so a plain "pt" voice reads as Brazilian here; the
// platforms that use this engine tag their voices with a region.
VoiceInfo voiceInfo(const QVoice &voice) {
    const QLocale locale = voice.locale();
    return VoiceInfo{voice.name(),
                     QLocale::languageToCode(locale.language()) + QLatin1Char('-') +
                         QLocale::territoryToCode(locale.territory()),
                     QString()};
}

} // namespace

// Owns the QTextToSpeech on the speech thread; everything here runs on that thread.
class TtsWorker final : public QObject {
public:
    using Report = std::function<void(SpeechEngine::State)>;

    explicit TtsWorker(Report report)
        : m_report(std::move(report)) {}
    ~TtsWorker() override {
        if (m_tts)
            m_tts->stop();
    }

    void open() {
        m_tts = new QTextToSpeech(this);
        if (m_tts->engine().isEmpty()) {
            qCInfo(lcSpeech) << "no text-to-speech engine could be opened";
            m_report(SpeechEngine::State::Error);
            return;
        }
        qCInfo(lcSpeech).noquote() << "text-to-speech engine" << m_tts->engine() << "opened";
        QObject::connect(m_tts, &QTextToSpeech::stateChanged, this,
                         [this](QTextToSpeech::State state) { m_report(fromTts(state)); });
        m_report(fromTts(m_tts->state()));
    }

    void say(const Utterance &utterance) {
        if (!m_tts)
            return;
        useLanguage(utterance.language);
        m_tts->say(utterance.text);
    }

private:
    void useLanguage(const QString &language) {
        if (!m_haveDefaults) {
            // Taken before the first change, once the engine is ready to speak.
            m_defaultLocale = m_tts->locale();
            m_defaultVoice = m_tts->voice();
            m_haveDefaults = true;
        }
        if (language == m_language)
            return;
        m_language = language;
        if (language.isEmpty()) {
            m_tts->setLocale(m_defaultLocale);
            m_tts->setVoice(m_defaultVoice);
            return;
        }
        const QLocale locale(language);
        m_tts->setLocale(locale);
        const QList<QVoice> voices = m_tts->availableVoices();
        VoiceChooser chooser(language);
        for (const QVoice &voice : voices)
            chooser.offer(voiceInfo(voice));
        if (chooser.chosenIndex() >= 0) {
            qCInfo(lcSpeech).noquote()
                << "voice for" << language << "is" << clipped(chooser.chosenName(), 80);
            m_tts->setVoice(voices.at(chooser.chosenIndex()));
        } else {
            qCInfo(lcSpeech).noquote() << "no voice for" << language << "- the engine's default";
        }
    }

    Report m_report;
    QTextToSpeech *m_tts = nullptr;
    bool m_haveDefaults = false;
    QLocale m_defaultLocale;
    QVoice m_defaultVoice;
    QString m_language; // the language last set up; empty for the defaults
};

std::unique_ptr<TtsSpeechEngine> TtsSpeechEngine::create(Opening opening) {
    // Reads plugin metadata only; opening an engine happens on the speech thread.
    if (QTextToSpeech::availableEngines().isEmpty())
        return nullptr;
    std::unique_ptr<TtsSpeechEngine> engine(new TtsSpeechEngine());
    if (opening == Opening::Now)
        engine->open();
    return engine;
}

void TtsSpeechEngine::open() {
    if (m_generation == 0) // never opened
        openService();
}

void TtsSpeechEngine::openService() {
    m_openWaiting = false;
    const quint64 generation = ++m_generation;
    // Reports hop to the creating thread in the order they were made; there they are dropped
    // once the engine is gone or has been rebuilt (both checks run on that thread only).
    auto *receiver = new QObject();
    auto report = m_lifetime.guard([this, generation](State state) {
        if (generation != m_generation)
            return;
        m_service.opening = false;
        onState(state);
    });
    auto *worker = new TtsWorker([receiver, report](State state) {
        QMetaObject::invokeMethod(
            receiver, [report, state]() mutable { report(state); }, Qt::QueuedConnection);
    });
    auto *thread = new QThread();
    thread->setObjectName(QStringLiteral("speech"));
    worker->moveToThread(thread);
    // Below the screens, but never the idle class: this thread takes locks (the allocator's)
    // that the UI and audio threads wait on.
    thread->start(QThread::LowPriority);
    QMetaObject::invokeMethod(
        worker, [worker] { worker->open(); }, Qt::QueuedConnection);
    m_service = Service{thread, worker, receiver};
}

void TtsSpeechEngine::letGo(const Service &old) {
    // Not waited for: it may be blocked in a hung daemon. Its thread ends, and is deleted,
    // whenever the daemon lets go of it; until then its reports are addressed to its own
    // receiver and dropped as stale.
    ++m_generation; // its reports are stale from now on, even before a new service opens
    ++m_lingering;
    // Both queued to this thread, which the QThread object belongs to and where the count
    // lives; the count first, as the deletion ends the connection. Once the engine has gone
    // the count is left alone.
    QObject::connect(old.thread, &QThread::finished, old.thread,
                     [this, watch = m_lifetime.watch()] {
                         if (watch.alive())
                             onLingeringEnded();
                     });
    QObject::connect(old.thread, &QThread::finished, old.thread, &QObject::deleteLater);
    QMetaObject::invokeMethod(
        old.worker,
        [old] {
            delete old.worker;
            old.receiver->deleteLater();
            old.thread->quit();
        },
        Qt::QueuedConnection);
}

void TtsSpeechEngine::onLingeringEnded() {
    --m_lingering;
    if (m_openWaiting && m_lingering <= kMaxLingering)
        openService();
}

void TtsSpeechEngine::rebuild() {
    if (m_openWaiting || m_service.opening)
        return;
    letGo(m_service);
    m_service = {};
    if (m_lingering <= kMaxLingering) {
        qCInfo(lcSpeech) << "text-to-speech engine dropped, opening a new one";
        openService();
    } else {
        qCInfo(lcSpeech) << "text-to-speech engine dropped; a new one waits for" << m_lingering
                         << "hung ones to end";
        m_openWaiting = true;
    }
    onState(State::Loading);
}

TtsSpeechEngine::~TtsSpeechEngine() {
    m_handler = {};
    const Service service = m_service;
    if (!service.thread)
        return;
    QMetaObject::invokeMethod(
        service.worker,
        [service] {
            delete service.worker;
            service.thread->quit();
        },
        Qt::QueuedConnection);
    if (service.thread->wait(2000)) {
        delete service.thread;
        delete service.receiver;
        return;
    }
    // The service never answered and its thread is still blocked in it: leave the thread, and
    // the object its late reports are addressed to, to the end of the process rather than hang
    // the exit or destroy a running thread.
}

void TtsSpeechEngine::setStateHandler(StateHandler handler) {
    m_handler = std::move(handler);
}

void TtsSpeechEngine::onState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    if (m_handler)
        m_handler(state);
}

void TtsSpeechEngine::say(const Utterance &utterance) {
    TtsWorker *worker = m_service.worker;
    if (!worker)
        return; // no service yet: the engine is Loading, and a caller waits for Ready
    QMetaObject::invokeMethod(
        worker, [worker, utterance] { worker->say(utterance); }, Qt::QueuedConnection);
}

} // namespace zentrova
