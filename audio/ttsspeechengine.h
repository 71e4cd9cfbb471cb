#pragma once

#include "speechengine.h"

#include <QLocale>
#include <QVoice>

#include <memory>

class QTextToSpeech;

namespace zentrova {

// SpeechEngine on the platform's text-to-speech service, on the thread that creates it.
// For an utterance with a language it speaks with a voice of exactly that locale when the
// engine has one, otherwise with the voice the engine picks for the locale; an utterance
// without a language uses the engine's default locale and voice. Rate, pitch and volume stay
// at the engine's defaults.
class TtsSpeechEngine final : public SpeechEngine {
public:
    // nullptr where the machine has no speech engine.
    static std::unique_ptr<SpeechEngine> create();
    ~TtsSpeechEngine() override;

    State state() const override;
    void say(const Utterance &utterance) override;
    void setStateHandler(StateHandler handler) override;

private:
    explicit TtsSpeechEngine(std::unique_ptr<QTextToSpeech> tts);
    void useLanguage(const QString &language);

    std::unique_ptr<QTextToSpeech> m_tts;
    StateHandler m_handler;
    bool m_haveDefaults = false;
    QLocale m_defaultLocale;
    QVoice m_defaultVoice;
    QString m_language; // the language last set up; empty for the defaults
};

} // namespace zentrova
