#pragma once

#include <QList>
#include <QString>

namespace zentrova {

// One voice as a speech service lists it.
struct VoiceInfo {
    QString name;
    QString language; // tag as the service writes it: "pt-BR", "pt_br", "pt"
    QString variant;  // empty or "none" for a plain voice
};

// Which voice speaks a language given as a BCP 47 tag ("pt-BR"): a voice of exactly that
// language and region, a plain voice before its variants; failing that, the best voice of the
// language alone (plain first, one without a region before one of another region); failing
// that, none: the service's default. Among equals the service's order holds. Voices are
// offered one at a time, so a list of thousands need not be kept.
class VoiceChooser {
public:
    explicit VoiceChooser(const QString &language);

    void offer(const VoiceInfo &voice);
    // Index among the offered voices, or -1 for the service's default.
    int chosenIndex() const { return m_index; }
    QString chosenName() const { return m_name; }

private:
    QString m_language;
    QString m_region;
    int m_offered = 0;
    int m_index = -1;
    int m_rank = 0;
    QString m_name;
};

// The chooser over a whole list.
int chooseVoice(const QList<VoiceInfo> &voices, const QString &language);

} // namespace zentrova
