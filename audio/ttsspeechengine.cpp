#include "ttsspeechengine.h"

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

bool sameLocale(const QLocale &a, const QLocale &b) {
    return a.language() == b.language() && a.territory() == b.territory();
}

} // namespace

// Owns the QTextToSpeech on the speech thread; everything here runs on that thread.
class TtsWorker final : public QObject {
public:
    using Report = std::function<void(SpeechEngine::State)>;

    explicit TtsWorker(Report report)
        : m_report(std::move(report)) {}

    void open() {
        m_tts = new QTextToSpeech(this);
        if (m_tts->engine().isEmpty()) {
            m_report(SpeechEngine::State::Error);
            return;
        }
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
        for (const QVoice &voice : voices) {
            if (sameLocale(voice.locale(), locale)) {
                m_tts->setVoice(voice);
                return;
            }
        }
    }

    Report m_report;
    QTextToSpeech *m_tts = nullptr;
    bool m_haveDefaults = false;
    QLocale m_defaultLocale;
    QVoice m_defaultVoice;
    QString m_language; // the language last set up; empty for the defaults
};

std::unique_ptr<SpeechEngine> TtsSpeechEngine::create() {
    // Reads plugin metadata only; opening an engine happens on the speech thread.
    if (QTextToSpeech::availableEngines().isEmpty())
        return nullptr;
    return std::unique_ptr<SpeechEngine>(new TtsSpeechEngine());
}

TtsSpeechEngine::TtsSpeechEngine()
    : m_receiver(std::make_unique<QObject>()) {
    QObject *receiver = m_receiver.get();
    // Reports hop to the creating thread in the order they were made; once the engine is gone
    // they are dropped there (the flag is only read and written on that thread).
    m_worker = new TtsWorker([this, receiver, alive = m_alive](State state) {
        QMetaObject::invokeMethod(
            receiver,
            [this, alive, state] {
                if (*alive)
                    onState(state);
            },
            Qt::QueuedConnection);
    });
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("speech"));
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->open(); }, Qt::QueuedConnection);
}

TtsSpeechEngine::~TtsSpeechEngine() {
    *m_alive = false;
    m_handler = {};
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, thread = m_thread] {
            delete worker;
            thread->quit();
        },
        Qt::QueuedConnection);
    if (m_thread->wait(2000)) {
        delete m_thread;
        return;
    }
    // The service never answered and its thread is still blocked in it: leave the thread, and
    // the object its late reports are addressed to, to the end of the process rather than hang
    // the exit or destroy a running thread.
    (void)m_receiver.release();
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
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, utterance] { worker->say(utterance); }, Qt::QueuedConnection);
}

} // namespace zentrova
