// zentrova-gallery OUTDIR: renders every screen state of every *Scenes.qml file at the widths
// the file names, to OUTDIR/<scene>-<width>[-dark].png, for review and for the tests.
#include "testing/scene/scenerenderer.h"

#include "host/scenegraphbackend.h"
#include "ui/interfacescale.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// A statically linked QML plugin has to be referenced like this to be linked in and registered;
// without it, a scene that imports its module would not load.
Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zentrova_CorePlugin)

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as the first argument, so 2 means exactly one directory was given.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zentrova-gallery OUTDIR\n");
        return 2;
    }
    const QDir out(args.at(1));
    // mkpath also succeeds when the directory already exists, so a repeated run writes into the
    // same place.
    if (!QDir().mkpath(out.absolutePath())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(out.absolutePath()));
        return 1;
    }
    // Qt Quick takes its backend choice only before the first window is created, so this has to
    // come before the renderer.
    zentrova::chooseSceneGraphBackend();
    zentrova::gallery::SceneRenderer renderer;

    // Failures are counted rather than ending the run, so one broken scene does not keep the
    // others from being rendered; any failure still makes the exit status 1.
    int failures = 0;
    const QDir scenesDir(QStringLiteral(":/gallery"));
    for (const QString &file :
         scenesDir.entryList({QStringLiteral("*Scenes.qml")}, QDir::Files, QDir::Name)) {
        QQmlComponent listComponent(&renderer.engine(),
                                    QUrl(QStringLiteral("qrc:/gallery/") + file));
        std::unique_ptr<QObject> list(listComponent.create());
        if (!list) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file),
                         qPrintable(listComponent.errorString()));
            ++failures;
            continue;
        }
        const QVariantList scenes = list->property("scenes").toList();
        for (const QVariant &v : scenes) {
            const QVariantMap scene = v.toMap();
            const QString name = scene.value(QStringLiteral("name")).toString();
            // The cast gives null when the entry is missing or holds another type, and that scene
            // is then skipped as a failure.
            auto *component =
                qvariant_cast<QQmlComponent *>(scene.value(QStringLiteral("component")));
            if (!component) {
                std::fprintf(stderr, "%s: scene %s has no component\n", qPrintable(file),
                             qPrintable(name));
                ++failures;
                continue;
            }
            const bool dark = scene.value(QStringLiteral("dark")).toBool();
            // Set for each scene, because a scene without a "dark" entry reads as false and must
            // not inherit the previous one's theme.
            renderer.setDark(dark);
            const QVariantMap props = scene.value(QStringLiteral("properties")).toMap();
            // Window sizes: "sizes" ([[w, h], ...], named <w>x<h>), else "widths" with the
            // scene's or the gallery's height (named by the width alone); and "screens"
            // ([[w, h, ratio], ...], named <w>x<h>-ratio<ratio>): a whole screen of w x h device
            // pixels whose platform scales by ratio, with the interface scaled as the panel
            // scales it there.
            struct Size {
                // The order of the fields matters: entries are built, and later unpacked, by
                // position.
                QSize size;
                QString name;
                bool wholeScreen = false;
                qreal platformRatio = 1;
            };
            QList<Size> sizes;
            // A missing list reads as empty, and the three lists add up: a scene naming both sizes
            // and widths is rendered at all of them.
            for (const QVariant &s : scene.value(QStringLiteral("sizes")).toList()) {
                const QVariantList wh = s.toList();
                const QSize size(wh.value(0).toInt(), wh.value(1).toInt());
                sizes.append({size, QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
            }
            for (const QVariant &w : scene.value(QStringLiteral("widths")).toList()) {
                const int width = w.toInt();
                const int height = scene.contains(QStringLiteral("height"))
                                       ? scene.value(QStringLiteral("height")).toInt()
                                       : zentrova::gallery::galleryHeightFor(width);
                sizes.append({QSize(width, height), QString::number(width)});
            }
            for (const QVariant &s : scene.value(QStringLiteral("screens")).toList()) {
                const QVariantList whr = s.toList();
                const QSize device(whr.value(0).toInt(), whr.value(1).toInt());
                // A missing third number means a ratio of 1. For example, [3840, 2160, 2] is named
                // 3840x2160-ratio2.
                const qreal ratio = whr.value(2, 1).toReal();
                sizes.append({device,
                              QStringLiteral("%1x%2-ratio%3")
                                  .arg(device.width())
                                  .arg(device.height())
                                  .arg(ratio),
                              true, ratio});
            }
            for (const auto &[size, sizeName, wholeScreen, platformRatio] : std::as_const(sizes)) {
                QSize windowSize = size;
                if (wholeScreen) {
                    // The platform ratio is applied before the screen is asked for its ratio
                    // below; the interface factor is not known yet, so it stays at 1 until then.
                    renderer.setScale(platformRatio, 1);
                    // What the panel reads on such a screen: its logical size and the ratio
                    // the platform reports.
                    const QSize logical = (QSizeF(size) / platformRatio).toSize();
                    const qreal factor = zentrova::interfaceScale(
                        logical, QGuiApplication::primaryScreen()->devicePixelRatio(), false);
                    renderer.setScale(platformRatio, factor);
                    // For 3840x2160 at ratio 2 the logical size is 1920x1080; were the factor 1.5,
                    // the window would be 1280x720, which the two scales bring back to 3840x2160.
                    windowSize = (QSizeF(logical) / factor).toSize();
                }
                const bool shown = renderer.show(*component, props, windowSize);
                if (!shown) {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(name),
                                 qPrintable(renderer.errorString()));
                    ++failures;
                } else {
                    // A dark scene "card" at width 800 goes to card-800-dark.png. Scenes that
                    // agree in name, size and theme overwrite one another.
                    const QString path = out.filePath(
                        QStringLiteral("%1-%2%3.png")
                            .arg(name, sizeName, dark ? QStringLiteral("-dark") : QString()));
                    if (!renderer.grab().save(path)) {
                        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                        ++failures;
                    }
                }
                // Done after a failed show too, so that the next plain size is not drawn at this
                // screen's scale.
                if (wholeScreen)
                    renderer.setScale(1, 1);
            }
        }
        // The next file's list is created before its first scene sets the theme, so it has to
        // start from light.
        renderer.setDark(false);
    }
    return failures == 0 ? 0 : 1;
}
