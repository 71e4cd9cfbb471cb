/*
 * Picks a voice by ranking each one offered against the wanted language tag. Both sides go through
 * the same parse, so case and the separator don't matter when they are compared. The chooser keeps
 * just the best rank, index and name so far, which lets chooseVoice stream a list through it.
 */
#include "voicechoice.h"

#include <QStringList>

namespace zentrova {

namespace {

struct Tag {
    QString language;
    QString region;
};

Tag parse(const QString &text) {
    const QStringList parts = text.trimmed()
                                  .toLower()
                                  .replace(QLatin1Char('_'), QLatin1Char('-'))
                                  .split(QLatin1Char('-'));
    return Tag{parts.value(0), parts.value(1)};
}

bool plain(const VoiceInfo &voice) {
    const QString variant = voice.variant.trimmed();
    return variant.isEmpty() || variant.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
}

} // namespace

VoiceChooser::VoiceChooser(const QString &language) {
    const Tag wanted = parse(language);
    m_language = wanted.language;
    m_region = wanted.region;
}

void VoiceChooser::offer(const VoiceInfo &voice) {
    // Counted before the language check, so skipped voices still advance it and the index fits the
    // caller's list.
    const int index = m_offered++;
    const Tag tag = parse(voice.language);
    if (m_language.isEmpty() || tag.language != m_language)
        return;
    // Higher is better: the region asked for, then no region, then another region; within
    // each, a plain voice before its variants.
    int rank = 2;
    // For "pt-BR": plain pt-BR 7, its variant 6, plain pt 5, plain pt-PT 3.
    if (!m_region.isEmpty() && tag.region == m_region)
        rank = 6;
    else if (tag.region.isEmpty())
        rank = 4;
    if (plain(voice))
        ++rank;
    // Strictly greater, so the earlier of two equals stays.
    if (rank > m_rank) {
        m_rank = rank;
        m_index = index;
        m_name = voice.name;
    }
}

int chooseVoice(const QList<VoiceInfo> &voices, const QString &language) {
    VoiceChooser chooser(language);
    for (const VoiceInfo &voice : voices)
        chooser.offer(voice);
    return chooser.chosenIndex();
}

} // namespace zentrova
