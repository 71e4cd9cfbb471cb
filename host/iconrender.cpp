// Build-time tool: renders the product icon from its SVG into the PNG sizes of the hicolor
// theme and, for Windows, one multi-size .ico.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

QImage render(QSvgRenderer &svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so whatever the drawing leaves uncovered must be
    // cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    return image;
}

// An .ico whose entries are PNG streams, which every Windows since Vista reads.
bool writeIco(const QString &path, const QList<QImage> &images) {
    QList<QByteArray> pngs;
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pngs << png;
    }
    QByteArray out;
    // Writes the low byte first, as the format needs, whatever the host's byte order: 256 becomes
    // 0, 1.
    auto put16 = [&out](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) {
        put16(quint16(v & 0xffff));
        put16(quint16(v >> 16));
    };
    // The header: a reserved zero, type 1 for an icon, then the number of entries.
    put16(0);
    put16(1);
    put16(quint16(images.size()));
    // PNG data starts after the 6-byte header and a 16-byte entry per image: with six images the
    // first lies at 6 + 16 * 6 = 102, and each next one follows the size of the one before.
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        const int size = images[i].width();
        // Width and height have one byte each, so 256 does not fit and is stored as 0.
        out.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));
        out.append(char(0)).append(char(0));
        put16(1);
        put16(32);
        put32(quint32(pngs[i].size()));
        put32(offset);
        offset += quint32(pngs[i].size());
    }
    // Same order as the entries, whose offsets were summed that way.
    for (const QByteArray &png : pngs)
        out.append(png);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zentrova-iconrender ICON.svg OUTDIR\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QDir out(args[2]);
    QDir().mkpath(out.path());
    QList<QImage> icoImages;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image = render(svg, size);
        if (!image.save(out.filePath(QStringLiteral("zentrova-painel-%1.png").arg(size))))
            return 1;
        // The 128 pixel image is written only as a PNG, which leaves six for the .ico.
        if (size != 128)
            icoImages << image;
    }
    return writeIco(out.filePath(QStringLiteral("zentrova-painel.ico")), icoImages) ? 0 : 1;
}
