#include "ui/bundledfonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>
#include <QString>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace zentrova {

namespace {

// Registering a face reads nearly all of it (the font service indexes every character and
// table), where drawing needs a fraction: the glyphs shown and a few tables. The bytes are the
// executable's own, mapped from its file and never written, so the pages can go from this
// process once read and nothing is lost: what is drawn later is mapped again from the file's
// cache as it is needed. Over half a megabyte.
void releaseReadPages(const char *data, qsizetype size) {
#if defined(Q_OS_LINUX)
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = std::uintptr_t(data);
    const std::uintptr_t begin = (from + page - 1) & ~(page - 1);
    const std::uintptr_t end = (from + std::uintptr_t(size)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace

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
        else if (mapped)
            releaseReadPages(reinterpret_cast<const char *>(resource.data()),
                             qsizetype(resource.size()));
    }
    return all;
}

} // namespace zentrova
