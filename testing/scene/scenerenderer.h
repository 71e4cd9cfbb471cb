#pragma once

#include <QAnimationDriver>
#include <QImage>
#include <QSize>
#include <QVariantMap>

#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace zentrova::gallery {

// Drives Qt Quick animations in virtual time: nothing moves unless advance() is called, so a
// rendered frame shows every pulse at a known phase.
class ManualAnimationDriver : public QAnimationDriver {
public:
    qint64 elapsed() const override { return m_elapsed; }
    void advanceBy(qint64 ms);

private:
    qint64 m_elapsed = 0;
};

// An engine set up as the host sets it up (fonts, shadow images, import path, a fixed clock)
// and a window to render screens into, one at a time.
class SceneRenderer {
public:
    // Needs the QGuiApplication; selects the basic (single-thread) render loop unless
    // QSG_RENDER_LOOP says otherwise, so frames are rendered when asked for.
    SceneRenderer();
    ~SceneRenderer();

    QQmlEngine &engine();
    // Sets Theme.dark.
    void setDark(bool dark);
    // Shows the next scenes as on a screen whose platform scales by `platformRatio` (as
    // QT_SCREEN_SCALE_FACTORS or a desktop's setting would: the screen reports it as its
    // device pixel ratio) and on which the panel scales its interface by `interfaceFactor` on top
    // (see interfaceScale()); sizes given to show() are then logical pixels, and grabs are
    // device pixels. Drops the scene shown. (1, 1) is the plain screen.
    void setScale(qreal platformRatio, qreal interfaceFactor);

    // Creates `component` at `size` with the given properties, replacing what was shown.
    // Theme.windowWidth, which picks the width step, is set first to `windowWidth`, or to the
    // size's width when it is not given (a screen fills the window; a part of one does not).
    // Returns the root item, or nullptr (with errorString()) when it could not be created.
    QQuickItem *show(QQmlComponent &component, const QVariantMap &properties, QSize size,
                     int windowWidth = -1);
    QQuickItem *root() const;
    // Gives the shown scene a new size without creating it again (Theme.windowWidth as in
    // show()), for a scene kept across many renders whose inputs change between them. The window
    // is resized in place: meant for the offscreen platform, which answers at once.
    void resize(QSize size, int windowWidth = -1);
    // Renders the window's current frame once every item of the scene that has a bool `ready`
    // holds true (bounded wait).
    QImage grab();
    // Renders the window's current frame at once, ready or not.
    QImage grabNow();
    // Draws the window's next frame where the window shows it, ready or not, without copying it
    // out (only what changed is drawn again under the software backend); false when no frame
    // was drawn within a bounded wait.
    bool render();
    // Waits (boundedly) until no item of the scene has a bool `ready` that is false; false when
    // the wait ran out.
    bool waitUntilReady();
    // Moves every animation on by `ms` of virtual time.
    void advance(qint64 ms);
    QString errorString() const;
    QQuickWindow *window() const;

private:
    void closeWindow();

    struct Private;
    std::unique_ptr<Private> d;
};

// Window heights the gallery pairs with each width.
int galleryHeightFor(int width);

} // namespace zentrova::gallery
