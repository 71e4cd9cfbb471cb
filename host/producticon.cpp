#include "host/producticon.h"

#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace zentrova {
namespace {

// The sizes rendered from the product's SVG when the program was built, each read from the
// resources when asked for. The window system takes them once, when the window is made; an
// icon of added files would keep all seven decoded, some 350 kB, for as long as the panel runs.
class ProductIconEngine final : public QIconEngine {
public:
    static constexpr std::array kSizes{16, 24, 32, 48, 64, 128, 256};

    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override {
        // The smallest that covers the size asked for, scaled down to it where larger.
        const int wanted = std::max(size.width(), size.height());
        int side = kSizes.back();
        for (int s : kSizes) {
            if (s >= wanted) {
                side = s;
                break;
            }
        }
        // Read as an image: a pixmap loaded from a file would stay in the pixmap cache. Named a
        // PNG, without a guess from its contents: guessing loads every image plugin first (SVG
        // and JPEG with their libraries) while the window is made.
        QImageReader reader(QStringLiteral(":/zentrova/icons/zentrova-painel-%1.png").arg(side),
                            QByteArrayLiteral("png"));
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull() || size.isEmpty())
            return QPixmap();
        if (image.width() > size.width() || image.height() > size.height())
            return QPixmap::fromImage(
                image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        return QPixmap::fromImage(image);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (int s : kSizes)
                sizes.append(QSize(s, s));
        }
        return sizes;
    }
    QIconEngine *clone() const override { return new ProductIconEngine; }
    QString key() const override { return QStringLiteral("ZentrovaProductIcon"); }
};

} // namespace

QIcon productIcon() {
    return QIcon(new ProductIconEngine);
}

} // namespace zentrova
