#include "ui/bundledfonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>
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
        // The faces are stored uncompressed: hand the font database the bytes where they are
        // mapped in the executable rather than a heap copy of each.
        const QResource resource(path);
        const bool mapped =
            resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression;
        const int id =
            mapped
                ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                      reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())))
                : QFontDatabase::addApplicationFont(path);
        if (id < 0)
            all = false;
    }
    return all;
}

} // namespace zentrova
