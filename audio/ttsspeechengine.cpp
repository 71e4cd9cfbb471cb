#include "ttsspeechengine.h"

#include <QTextToSpeech>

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

std::unique_ptr<SpeechEngine> TtsSpeechEngine::create() {
    if (QTextToSpeech::availableEngines().isEmpty())
        return nullptr;
    auto tts = std::make_unique<QTextToSpeech>();
    if (tts->engine().isEmpty())
        return nullptr;
    return std::unique_ptr<SpeechEngine>(new TtsSpeechEngine(std::move(tts)));
}

TtsSpeechEngine::TtsSpeechEngine(std::unique_ptr<QTextToSpeech> tts)
    : m_tts(std::move(tts)) {
    QObject::connect(m_tts.get(), &QTextToSpeech::stateChanged, m_tts.get(),
                     [this](QTextToSpeech::State state) {
                         if (m_handler)
                             m_handler(fromTts(state));
                     });
}

TtsSpeechEngine::~TtsSpeechEngine() {
    QObject::disconnect(m_tts.get(), nullptr, nullptr, nullptr);
}

SpeechEngine::State TtsSpeechEngine::state() const {
    return fromTts(m_tts->state());
}

void TtsSpeechEngine::setStateHandler(StateHandler handler) {
    m_handler = std::move(handler);
}

void TtsSpeechEngine::useLanguage(const QString &language) {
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

void TtsSpeechEngine::say(const Utterance &utterance) {
    useLanguage(utterance.language);
    m_tts->say(utterance.text);
}

} // namespace zentrova
