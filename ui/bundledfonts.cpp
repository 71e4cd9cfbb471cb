#include "ui/bundledfonts.h"

#include <QFontDatabase>
#include <QString>

namespace zentrova {

bool loadBundledFonts() {
    static const char *const faces[] = {
        "Manrope-Light.ttf",         "Manrope-Regular.ttf",      "Manrope-Medium.ttf",
        "Manrope-SemiBold.ttf",      "Manrope-Bold.ttf",         "Manrope-ExtraBold.ttf",
        "JetBrainsMono-Regular.ttf", "JetBrainsMono-Medium.ttf", "JetBrainsMono-Bold.ttf",
    };
    bool all = true;
    for (const char *face : faces) {
        const QString path = QStringLiteral(":/zentrova/fonts/") + QLatin1String(face);
        if (QFontDatabase::addApplicationFont(path) < 0)
            all = false;
    }
    return all;
}

} // namespace zentrova
