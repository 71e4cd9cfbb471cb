// Pixels of the four access and status screens, light and dark, at the widths around the first
// width step, under the scene-graph backend this run was started with.
#include "host/scenegraphbackend.h"
#include "testing/fringepixels.h"
#include "ui/blursnapshot.h"
#include "ui/bundledfonts.h"
#include "ui/shadowimageprovider.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A static QML plugin is linked in only when something refers to it; without these two lines the
// scene's imports would fail at run time.
Q_IMPORT_QML_PLUGIN(Zentrova_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zentrova_CorePlugin)

using zentrova::test::fringePixels;

namespace {

// The colours one theme is expected to put on screen. Translucent colours are stored already
// blended with what lies beneath them, so they compare directly with grabbed pixels.
struct Scheme {
    QColor background, surface, heading, border, label;
    QColor borderOnBackground; // border-1 drawn straight on bg-app (the spinner's track)
};

// QColor ignores the alpha of a plain QRgb, so six hex digits give an opaque colour.
const Scheme light{QColor(0xF7F8FB), QColor(0xFFFFFF), QColor(0x0E1A2B),
                   QColor(0xE2E6EE), QColor(0x6B7689), QColor(0xE2E6EE)};
// Blending white at 8 % moves a channel 8 % of its way to 255. Green over the background: 16 +
// 0.08 × 239 ≈ 35, which is 0x23.
const Scheme dark{QColor(0x0A1020), QColor(0x131C2E), QColor(0xEEF1F6),
                  // white at 8 % over the surface
                  QColor(0x25, 0x2D, 0x3E), QColor(0x7A859A),
                  // white at 8 % over bg-app
                  QColor(0x1E, 0x23, 0x32)};
const QColor button(0x1247B0);
const QColor errorText(0xB73838);

// The tolerance holds for each channel separately, not for their sum, and alpha is not compared.
bool near(QColor a, QColor b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString hex(QColor c) {
    return c.name(QColor::HexRgb);
}

// Pixels of `image` inside `rect` within `tolerance` of `colour`.
int countNear(const QImage &image, QRect rect, QColor colour, int tolerance) {
    int n = 0;
    // Clipping keeps pixelColor() within the image. A rectangle wholly outside becomes empty and
    // counts 0, so the checks for a minimum fail instead of reading invalid pixels.
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += near(image.pixelColor(x, y), colour, tolerance);
    return n;
}

// The steepest step in grey between neighbours along row y: sharp stripes step by 153.
int steepestStep(const QImage &image, int y) {
    // Starts at column 1 because a pixel is compared with its left neighbour; an image one pixel
    // wide yields 0.
    int steepest = 0;
    for (int x = 1; x < image.width(); ++x)
        steepest = qMax(steepest, qAbs(qGray(image.pixel(x, y)) - qGray(image.pixel(x - 1, y))));
    return steepest;
}

// Searches depth first through the visual children, the item itself before its descendants, and
// returns the first match. Names therefore have to be unique within a scene for a lookup to be
// unambiguous.
QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// The item must not be null. Rounding goes outwards: an item from x 10.4 to 30.4 becomes columns
// 10 to 30, 21 wide, so the exact size checks also demand whole-pixel positions. The result serves
// as image coordinates only at a device pixel ratio of 1.
QRect sceneRect(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

} // namespace

// A macro rather than a function, so that the return inside QVERIFY2 leaves the test itself and
// the failure is reported at the caller's line. The point is expanded several times, so pass an
// expression without side effects.
#define CHECK_PIXEL(image, point, colour, tolerance)                                               \
    do {                                                                                           \
        const QColor actual_ = (image).pixelColor(point);                                          \
        QVERIFY2(near(actual_, colour, tolerance),                                                 \
                 qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")                    \
                                .arg((point).x())                                                  \
                                .arg((point).y())                                                  \
                                .arg(hex(actual_), hex(colour))));                                 \
    } while (false)

// Each test opens its own scene, grabs the window and compares pixels at places taken from the
// items' geometry. m_view owns that scene, so item pointers and rectangles hold only until the
// next open() or cleanup().
class TestAccessScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<QQuickView> m_view;

    // Needs a view, so call it only after open(); cleanup() leaves m_view empty.
    QQuickItem *root() const { return m_view->rootObject(); }

    QQuickItem *item(const QString &name) const { return findItem(root(), name); }

    // A fresh scene of one screen, shown and rendered at width x height.
    bool open(const QString &screen, bool isDark, int width, int height,
              const QVariantMap &extra = {}) {
        // The new view is built before the assignment destroys the previous one. That matters for
        // the first test, which replaces the scene initTestCase() left open.
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        zentrova::registerShadowImageProvider(*m_view->engine());
        // The two fixed keys are inserted after the extras and replace equal ones, so a test can't
        // override the screen or the theme through `extra`.
        QVariantMap props = extra;
        props.insert(QStringLiteral("screen"), screen);
        props.insert(QStringLiteral("dark"), isDark);
        // Has to come before setSource(): initial properties are handed over while the root object
        // is created, and setting them later would have no effect on it.
        m_view->setInitialProperties(props);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Sized before loading and showing, so that the first layout already happens at the width
        // under test. The resize mode makes the root follow the window.
        m_view->resize(width, height);
        // A local file is loaded synchronously, which is why the status can be judged on the next
        // line without waiting.
        m_view->setSource(QUrl::fromLocalFile(QStringLiteral(UIACCESS_QML_DIR "/AccessScene.qml")));
        if (m_view->status() != QQuickView::Ready) {
            for (const QQmlError &e : m_view->errors())
                qWarning("%s", qPrintable(e.toString()));
            return false;
        }
        m_view->show();
        // The window system may grant another size than the one asked for. At 639 or 640 a single
        // pixel decides which layout is shown, so a differing width counts as a failure to open.
        return QTest::qWaitForWindowExposed(m_view.get()) && m_view->width() == width;
    }

    // Waits until the software backend's blurred still has been painted `count` times; the live
    // blur of the other backends needs no waiting.
    bool waitForStill(int count) {
        // Without such an item the answer depends on the backend: right for the live blur, but a
        // failure under software rendering, where the still has to exist.
        auto *still = qobject_cast<zentrova::BlurSnapshot *>(item(QStringLiteral("blurSnapshot")));
        if (!still)
            return m_view->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
        // The spy is connected before the generation is read, so a change between the check and
        // the wait isn't missed.
        QSignalSpy painted(still, &zentrova::BlurSnapshot::generationChanged);
        // The count runs from the creation of the item: 1 is the first still, 2 the one painted
        // after a later change. The 10 s limit applies to each wait, not to the whole loop.
        while (still->generation() < count)
            if (!painted.wait(10000))
                return false;
        return true;
    }

    // Renders a frame and reads it back, so a property set just before the call already shows in
    // the image.
    QImage grab() { return m_view->grabWindow(); }

private slots:
    // If this fails, Qt Test skips the test functions, so no pixel is judged under the wrong
    // backend. A scene has to be shown first because the graphics API is settled only once the
    // scene graph starts.
    void initTestCase() {
        QVERIFY(zentrova::loadBundledFonts());
        QVERIFY(open(QStringLiteral("loading"), false, 400, 300));
        // The environment says which backend was meant, the window which one is in use. Comparing
        // them catches a run that silently fell back to the other renderer; an unset or unknown
        // value fails too.
        const QByteArray expected = qgetenv("UIACCESS_BACKEND");
        const auto api = m_view->rendererInterface()->graphicsApi();
        if (expected == "software")
            QCOMPARE(api, QSGRendererInterface::Software);
        else if (expected == "opengl")
            QCOMPARE(api, QSGRendererInterface::OpenGL);
        else
            QFAIL("UIACCESS_BACKEND must name the backend this run checks");
    }

    // Qt Test runs this after each data row, failed ones included, so a row doesn't inherit the
    // window or focus of the one before.
    void cleanup() { m_view.reset(); }

    void entryScreen_data() {
        QTest::addColumn<bool>("isDark");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("cardWidth");
        // 639 and 640 lie on either side of the width step, where the card goes from 384 to 448
        // px; 1280 shows that it grows no further.
        for (bool d : {false, true}) {
            const char *scheme = d ? "dark" : "light";
            QTest::addRow("%s 639", scheme) << d << 639 << 384;
            QTest::addRow("%s 640", scheme) << d << 640 << 448;
            QTest::addRow("%s 1280", scheme) << d << 1280 << 448;
        }
    }

    void entryScreen() {
        QFETCH(bool, isDark);
        QFETCH(int, width);
        QFETCH(int, cardWidth);
        const Scheme &s = isDark ? dark : light;
        const QString message =
            QStringLiteral("Token não encontrado. Verifique e tente novamente.");
        QVERIFY(open(QStringLiteral("entry"), isDark, width, 800,
                     {{QStringLiteral("typed"), QStringLiteral("abc123xyz")},
                      {QStringLiteral("errorText"), message}}));
        const QImage image = grab();

        CHECK_PIXEL(image, QPoint(1, 1), s.background, 1);
        CHECK_PIXEL(image, QPoint(width - 2, 798), s.background, 1);

        const QRect card = sceneRect(item(QStringLiteral("card")));
        QCOMPARE(card.width(), cardWidth);
        // right() is the last column inside the card, so this is the left margin minus the right
        // one. At 639 a 384 px card leaves 255 px, which can't be halved: starting at 128 it ends
        // at 511, and 128 + 511 + 1 - 639 = 1.
        QVERIFY(qAbs(card.left() + card.right() + 1 - width) <= 1);
        CHECK_PIXEL(image, QPoint(card.center().x(), card.top() + 8), s.surface, 1);
        CHECK_PIXEL(image, QPoint(card.left() + 8, card.bottom() - 8), s.surface, 1);
        CHECK_PIXEL(image, QPoint(card.center().x(), card.top()), s.border, 2);

        const QRect heading = sceneRect(item(QStringLiteral("heading")));
        // Only fully covered pixels have the plain text colour, as glyph edges are blended with
        // the surface. Hence a minimum count instead of an exact one.
        QVERIFY2(countNear(image, heading, s.heading, 3) > 20, "heading not drawn in fg-1");

        const QRect submit = sceneRect(item(QStringLiteral("submitButton")));
        // Sampled near the ends of the button, since a point at its centre could hit the label.
        CHECK_PIXEL(image, QPoint(submit.left() + 12, submit.center().y()), button, 1);
        CHECK_PIXEL(image, QPoint(submit.right() - 12, submit.top() + 4), button, 1);

        QQuickItem *messageItem = item(QStringLiteral("validationMessage"));
        QVERIFY(messageItem->isVisible());
        QVERIFY2(countNear(image, sceneRect(messageItem), errorText, 6) > 10,
                 "error message not drawn in #B73838");
    }

    void dialog_data() {
        QTest::addColumn<bool>("isDark");
        QTest::addColumn<int>("width");
        for (bool d : {false, true}) {
            const char *scheme = d ? "dark" : "light";
            QTest::addRow("%s 639", scheme) << d << 639;
            QTest::addRow("%s 640", scheme) << d << 640;
            QTest::addRow("%s 1280", scheme) << d << 1280;
        }
    }

    // Below 640 a full-width sheet on the bottom edge, rounded on top only; from 640 a centred
    // card of at most 384 px with four rounded corners.
    void dialog() {
        QFETCH(bool, isDark);
        QFETCH(int, width);
        const Scheme &s = isDark ? dark : light;
        const int height = 700;
        QVERIFY(open(QStringLiteral("dialog"), isDark, width, height,
                     {{QStringLiteral("typed"), QStringLiteral("novo-token")}}));
        // The software backend draws the backdrop from a still that is painted later than the
        // first layout; grabbing earlier could catch the scene without it.
        QVERIFY(waitForStill(1));
        const QImage image = grab();

        const QRect card = sceneRect(item(QStringLiteral("card")));
        // A rounded corner leaves the corner pixel of the bounding rectangle to the backdrop.
        // Matching neither the surface nor the frame is taken as proof of that, so the backdrop
        // must differ from both colours.
        auto isCard = [&](QPoint p) {
            const QColor c = image.pixelColor(p);
            return near(c, s.surface, 2) || near(c, s.border, 2);
        };
        if (width < 640) {
            QCOMPARE(card.left(), 0);
            QCOMPARE(card.width(), width);
            // bottom() is the last row inside the card, so touching the window's edge means 699 at
            // a height of 700.
            QCOMPARE(card.bottom(), height - 1);
            // Square bottom corners: the frame reaches the very corner pixels.
            CHECK_PIXEL(image, QPoint(0, height - 1), s.border, 2);
            CHECK_PIXEL(image, QPoint(width - 1, height - 1), s.border, 2);
            // One row up and two columns in, the surface must already show: a thicker bottom frame
            // or a rounded corner would reach this pixel.
            CHECK_PIXEL(image, QPoint(2, height - 2), s.surface, 1);
            // Rounded top corners.
            QVERIFY(!isCard(card.topLeft()));
            QVERIFY(!isCard(card.topRight()));
        } else {
            QCOMPARE(card.width(), 384);
            QVERIFY(qAbs(card.left() + card.right() + 1 - width) <= 1);
            // center() rounds down to a whole pixel: rows 200 to 499 give 349 although they are
            // centred on 350, hence the tolerance.
            QVERIFY(qAbs(card.center().y() - height / 2) <= 1);
            for (QPoint corner :
                 {card.topLeft(), card.topRight(), card.bottomLeft(), card.bottomRight()})
                QVERIFY2(
                    !isCard(corner),
                    qPrintable(
                        QStringLiteral("corner %1,%2 is square").arg(corner.x()).arg(corner.y())));
            CHECK_PIXEL(image, card.bottomLeft() + QPoint(5, -5), s.surface, 1);
            CHECK_PIXEL(image, card.bottomRight() + QPoint(-5, -5), s.surface, 1);
        }
        // Five pixels in on both axes is inside the fill even with a rounded corner. With a radius
        // of 12, say, the point is 7 × √2 ≈ 9.9 px from the arc's centre. The check fails if the
        // corner is cut much deeper.
        CHECK_PIXEL(image, card.topLeft() + QPoint(5, 5), s.surface, 1);
        CHECK_PIXEL(image, card.topRight() + QPoint(-5, 5), s.surface, 1);
        QVERIFY2(countNear(image, sceneRect(item(QStringLiteral("heading"))), s.heading, 3) > 20,
                 "heading not drawn in fg-1");
        const QRect submit = sceneRect(item(QStringLiteral("submitButton")));
        CHECK_PIXEL(image, QPoint(submit.left() + 12, submit.center().y()), button, 1);
    }

    // The stripes behind the backdrop come out as a smooth gradient, darkened by the 40 % black,
    // and the blur follows when they move.
    void blurBehindDialog() {
        const int width = 1280;
        QVERIFY(open(QStringLiteral("dialog"), false, width, 800));
        QVERIFY(waitForStill(1));
        const QImage before = grab();
        // A row near the top edge, so that it crosses the backdrop and not the centred card.
        const int y = 20;
        int steepest = 0;
        int lightest = 0;
        int darkest = 255;
        for (int x = 1; x < width; ++x) {
            const int g = qGray(before.pixel(x, y));
            steepest = qMax(steepest, qAbs(g - qGray(before.pixel(x - 1, y))));
            lightest = qMax(lightest, g);
            darkest = qMin(darkest, g);
        }
        // Sharp stripes under the backdrop would jump by 153 between neighbours.
        QVERIFY2(steepest <= 30, qPrintable(QString::number(steepest)));
        // An evenly coloured row would pass the step check as well, so light and dark must still
        // be told apart.
        QVERIFY2(lightest - darkest >= 40, "the stripes vanished instead of blurring");
        // Black at 40 % leaves 60 % of what lies beneath: white comes out as 0.6 × 255 = 153, so
        // 160 allows a small margin and still fails without the darkening.
        QVERIFY2(lightest <= 160, "the backdrop does not darken the panel");

        // Move the stripes by one stripe: light and dark swap places behind the backdrop.
        const int stripe = root()->property("stripe").toInt();
        // The middle of the fifth stripe, where the blur leaves most of the stripe's own tone.
        // With stripes of 40 px this is 20 + 160 = 180, between 160 and 200.
        const int probe = stripe / 2 + 4 * stripe;
        const int was = qGray(before.pixel(probe, y));
        root()->setProperty("stripeOffset", stripe);
        // Generation 2 is the first still painted after the one already grabbed. Waiting for 1
        // again would return at once and could compare the old picture with itself.
        QVERIFY(waitForStill(2));
        const QImage after = grab();
        QVERIFY2(qAbs(qGray(after.pixel(probe, y)) - was) >= 40,
                 "the blur did not follow the panel");
    }

    // Text antialiasing is greyscale under every backend: the heading and the field's label
    // show no orange or blue fringes.
    void textHasNoColourFringes_data() {
        QTest::addColumn<bool>("isDark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void textHasNoColourFringes() {
        QFETCH(bool, isDark);
        const Scheme &s = isDark ? dark : light;
        QVERIFY(open(QStringLiteral("entry"), isDark, 1280, 800));
        const QImage image = grab();
        const QRect heading = sceneRect(item(QStringLiteral("heading")));
        // Guards the fringe check below: a heading that isn't drawn has no fringes either and
        // would pass.
        QVERIFY2(countNear(image, heading, s.heading, 3) > 20, "heading not drawn");
        // Greyscale antialiasing gives the three channels the same coverage, so edge pixels lie
        // between the surface and the text colour. Subpixel rendering covers red and blue
        // differently, which tints the edges.
        const int headingFringes = fringePixels(image, heading, s.surface, s.heading);
        QVERIFY2(headingFringes <= 2, qPrintable(QString::number(headingFringes)));
        const QRect label = sceneRect(item(QStringLiteral("fieldLabel")));
        const QColor fg2 = isDark ? QColor(0xB6BFCE) : QColor(0x3D4A5E);
        const int labelFringes = fringePixels(image, label, s.surface, fg2);
        QVERIFY2(labelFringes <= 2, qPrintable(QString::number(labelFringes)));
    }

    // The primary button shows a ring like the field's while the keyboard brought the focus to
    // it, and none when the focus came otherwise.
    void buttonFocusRing_data() {
        QTest::addColumn<bool>("isDark");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ring");
        for (bool d : {false, true}) {
            const char *scheme = d ? "dark" : "light";
            QTest::addRow("%s: Tab from the field", scheme) << d << "tab" << true;
            QTest::addRow("%s: Shift+Tab", scheme) << d << "backtab" << true;
            QTest::addRow("%s: given by the program", scheme) << d << "program" << false;
            QTest::addRow("%s: Tab on, then away", scheme) << d << "away" << false;
        }
    }
    void buttonFocusRing() {
        QFETCH(bool, isDark);
        QFETCH(QString, how);
        QFETCH(bool, ring);
        const Scheme &s = isDark ? dark : light;
        QVERIFY(open(QStringLiteral("entry"), isDark, 1280, 800,
                     {{QStringLiteral("typed"), QStringLiteral("abc123xyz")}}));
        // Items get active focus and key events only in an active window, so activation is awaited
        // before focus is moved.
        m_view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
        QQuickItem *input = item(QStringLiteral("tokenInput"));
        QQuickItem *submit = item(QStringLiteral("submitButton"));
        if (how == "tab" || how == "away") {
            input->forceActiveFocus();
            QTest::keyClick(m_view.get(), Qt::Key_Tab);
        } else if (how == "backtab") {
            // Goes to the button, back to the field with Shift+Tab and forward again. The grab
            // thus sees a button that has lost the focus once and regained it by keyboard.
            input->forceActiveFocus();
            QTest::keyClick(m_view.get(), Qt::Key_Tab);
            QTest::keyClick(m_view.get(), Qt::Key_Tab, Qt::ShiftModifier);
            QVERIFY(input->hasActiveFocus());
            QTest::keyClick(m_view.get(), Qt::Key_Tab);
        } else {
            // Without an argument forceActiveFocus() passes Qt::OtherFocusReason, so the button
            // can tell this from a Tab.
            submit->forceActiveFocus();
        }
        if (how == "away") {
            // Confirms that the button did have the focus before it is taken away; otherwise a
            // missing ring would only show that Tab never arrived.
            QVERIFY(submit->hasActiveFocus());
            input->forceActiveFocus();
        } else {
            QVERIFY(submit->hasActiveFocus());
        }
        const QImage image = grab();
        const QRect b = sceneRect(submit);
        // The ring runs 2 to 4 px outside each edge: a band 6 px deep along the middle half
        // of each side holds it, the card's surface alone when there is none.
        const QList<QRect> bands{QRect(b.left() + b.width() / 4, b.top() - 6, b.width() / 2, 6),
                                 QRect(b.left() + b.width() / 4, b.bottom() + 1, b.width() / 2, 6),
                                 QRect(b.left() - 6, b.top() + b.height() / 4, 6, b.height() / 2),
                                 QRect(b.right() + 1, b.top() + b.height() / 4, 6, b.height() / 2)};
        for (const QRect &band : bands) {
            // A ring 2 px thick puts about 200 pixels into a band 100 px long. Asking for 100
            // leaves room for soft edges, as does the wide tolerance. Without a ring the whole
            // band must be surface, so a faint remnant fails too.
            const int ringPixels = countNear(image, band, button, 40);
            const int along = qMax(band.width(), band.height());
            if (ring)
                QVERIFY2(ringPixels >= along,
                         qPrintable(
                             QStringLiteral("%1 ring pixels along %2").arg(ringPixels).arg(along)));
            else
                QCOMPARE(countNear(image, band, s.surface, 2), band.width() * band.height());
        }
    }

    // The backdrop is blurred in every frame that shows the dialog, the first one included,
    // under either backend.
    void dialogNeverShowsASharpBackdrop() {
        const int width = 1280;
        QVERIFY(open(QStringLiteral("dialog"), false, width, 800));
        const QRect card = sceneRect(item(QStringLiteral("card")));
        bool seen = false;
        // There is no waitForStill() here, because the frames before the still is ready are the
        // ones under test. The loop ends at the first frame showing the dialog, or after 200
        // rounds with at most 20 ms of events each.
        for (int frame = 0; frame < 200 && !seen; ++frame) {
            const QImage image = grab();
            // Just below the card's top edge, the surface colour tells that the dialog is drawn.
            // That colour is white, so the point must not fall on a white stripe, or the bare
            // panel would count as the dialog.
            seen = near(image.pixelColor(card.center().x(), card.top() + 5), light.surface, 1);
            // Tells three states apart: 255 for the bare stripes, 153 for stripes darkened but
            // still sharp, and at most 30 once blurred. The middle one fails whether or not the
            // card is visible.
            const int steepest = steepestStep(image, 20);
            if (seen)
                QVERIFY2(steepest <= 30,
                         qPrintable(QStringLiteral("frame %1 shows the dialog over a sharp "
                                                   "panel (step %2)")
                                        .arg(frame)
                                        .arg(steepest)));
            else
                QCOMPARE(steepest, 255); // the stripes alone, the dialog not yet shown
            // Lets the scene's pending work run between grabs; without it the dialog might never
            // get to appear.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QVERIFY2(seen, "the dialog never showed");
    }

    void loadingScreen_data() {
        QTest::addColumn<bool>("isDark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The spinner's ring is a quarter blue-600 and the rest border-1, whatever its angle.
    void loadingScreen() {
        QFETCH(bool, isDark);
        const Scheme &s = isDark ? dark : light;
        QVERIFY(open(QStringLiteral("loading"), isDark, 639, 600));
        const QImage image = grab();
        CHECK_PIXEL(image, QPoint(1, 1), s.background, 1);
        const QRect spinner = sceneRect(item(QStringLiteral("spinner")));
        QCOMPARE(spinner.size(), QSize(40, 40));
        // Taken from a QRectF because QRect::center() works on the last pixel and rounds down: for
        // a 40 px square at 0 it gives 19, this gives 20.
        const QPointF centre = QRectF(spinner).center();
        int arc = 0;
        int track = 0;
        const int samples = 360;
        for (int i = 0; i < samples; ++i) {
            const qreal a = 2 * M_PI * i / samples;
            // A radius of 18 runs 2 px inside the spinner's outer edge, within the ring's stroke.
            // Its circumference is about 113 px, so 360 samples leave no gaps and hit a pixel
            // about three times.
            const QPoint p = (centre + QPointF(std::cos(a), std::sin(a)) * 18).toPoint();
            const QColor c = image.pixelColor(p);
            arc += near(c, button, 12);
            track += near(c, s.borderOnBackground, 12);
        }
        // A quarter of 360 samples is 90; 72 to 108 are accepted, as blended pixels at the arc's
        // ends may match either colour or none. The track likewise needs 216 of its ideal 270.
        QVERIFY2(arc >= samples / 5 && arc <= samples * 3 / 10, qPrintable(QString::number(arc)));
        QVERIFY2(track >= samples * 3 / 5, qPrintable(QString::number(track)));
        QVERIFY2(countNear(image, sceneRect(item(QStringLiteral("loadingText"))), s.label, 4) > 5,
                 "loading text not drawn in fg-3");
        QVERIFY(!item(QStringLiteral("retryText"))->isVisible());
    }

    // After a failed attempt a line in fg-2 under the loading text says when the next one
    // starts; the spinner and the loading text stay where they were. A refusal names its
    // status, and the gear (fg-3, 16 px from the corner) lets a technician pair again.
    void loadingScreenRetryLine_data() {
        QTest::addColumn<bool>("isDark");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QString>("text");
        const QString offline =
            QStringLiteral("Sem conexão com o serviço. Nova tentativa em 16 s.");
        const QString refusal =
            QStringLiteral("O serviço recusou este painel (HTTP 403). Nova tentativa em 16 s.");
        for (bool d : {false, true}) {
            const char *scheme = d ? "dark" : "light";
            for (int width : {639, 1280, 1920}) {
                QTest::addRow("%s %d", scheme, width) << d << width << 0 << offline;
                QTest::addRow("%s %d refused", scheme, width) << d << width << 403 << refusal;
            }
        }
    }
    void loadingScreenRetryLine() {
        QFETCH(bool, isDark);
        QFETCH(int, width);
        QFETCH(int, refused);
        QFETCH(QString, text);
        const Scheme &s = isDark ? dark : light;
        QVERIFY(open(QStringLiteral("loading"), isDark, width, 600));
        // Measured before the retry values are set on the running scene, so that the later
        // comparison reveals a spinner pushed aside by the new line.
        const QRect spinnerBefore = sceneRect(item(QStringLiteral("spinner")));
        root()->setProperty("retryInSeconds", 16);
        root()->setProperty("refusedStatus", refused);
        const QImage image = grab();
        QQuickItem *line = item(QStringLiteral("retryText"));
        QVERIFY(line->isVisible());
        QCOMPARE(line->property("text").toString(), text);
        QCOMPARE(sceneRect(item(QStringLiteral("spinner"))), spinnerBefore);
        const QRect label = sceneRect(item(QStringLiteral("loadingText")));
        const QRect r = sceneRect(line);
        // bottom() is the label's last row and both rectangles are rounded outwards, so sharing
        // one row is still accepted as being below.
        QVERIFY(r.top() >= label.bottom());
        const QColor fg2 = isDark ? QColor(0xB6BFCE) : QColor(0x3D4A5E);
        QVERIFY2(countNear(image, r, fg2, 6) > 20, "retry line not drawn in fg-2");
        QVERIFY(r.left() >= 0 && r.right() < width);

        QQuickItem *gear = item(QStringLiteral("settingsButton"));
        QCOMPARE(gear->isVisible(), refused != 0);
        const QRect g = sceneRect(gear);
        // At 639 wide the gear covers columns 603 to 622, leaving 623 to 638, 16 px, free.
        // Geometry exists for hidden items as well, so the place is also checked in the rows
        // without a refusal.
        QCOMPARE(g, QRect(width - 16 - 20, 600 - 16 - 20, 20, 20));
        const QColor fg3 = isDark ? QColor(0x7A859A) : QColor(0x6B7689);
        // Thin icon strokes are mostly blended pixels, hence the wide tolerance. The same count
        // must be 0 when the gear is hidden, so it may not be widened until the background
        // matches.
        const int drawn = countNear(image, g, fg3, 24);
        if (refused)
            QVERIFY2(drawn > 10, qPrintable(QStringLiteral("gear not drawn: %1").arg(drawn)));
        else
            QCOMPARE(drawn, 0);
    }

    void errorScreen_data() {
        QTest::addColumn<bool>("isDark");
        QTest::addColumn<int>("width");
        for (bool d : {false, true}) {
            const char *scheme = d ? "dark" : "light";
            QTest::addRow("%s 639", scheme) << d << 639;
            QTest::addRow("%s 1280", scheme) << d << 1280;
        }
    }

    void errorScreen() {
        QFETCH(bool, isDark);
        QFETCH(int, width);
        const Scheme &s = isDark ? dark : light;
        QVERIFY(open(QStringLiteral("error"), isDark, width, 800));
        const QImage image = grab();
        CHECK_PIXEL(image, QPoint(1, 1), s.background, 1);
        const QRect card = sceneRect(item(QStringLiteral("card")));
        // Both widths give 448, since 639 - 48 = 591 is already more; the margin of 24 px on each
        // side would take over below 496.
        QCOMPARE(card.width(), qMin(width - 48, 448));
        CHECK_PIXEL(image, QPoint(card.left() + 8, card.bottom() - 8), s.surface, 1);
        QVERIFY2(countNear(image, sceneRect(item(QStringLiteral("heading"))), s.heading, 3) > 20,
                 "heading not drawn in fg-1");
        const QRect reload = sceneRect(item(QStringLiteral("reloadButton")));
        CHECK_PIXEL(image, QPoint(reload.left() + 12, reload.center().y()), button, 1);

        // The disc: #B73838 at 10 % over the surface, holding the icon in #B73838.
        const QRect disc = sceneRect(item(QStringLiteral("iconDisc")));
        QCOMPARE(disc.size(), QSize(48, 48));
        // Blends one channel at 10 % opacity. Red on the light surface: 0.1 × 183 + 0.9 × 255 =
        // 247.8, rounded to 248.
        auto over = [&](int fg, int bg) { return qRound(0.1 * fg + 0.9 * bg); };
        const QColor tint(over(0xB7, s.surface.red()), over(0x38, s.surface.green()),
                          over(0x38, s.surface.blue()));
        // 21 px below the centre is close to the rim of a disc with a radius of 24, clear of the
        // icon in the middle.
        CHECK_PIXEL(image, disc.center() + QPoint(0, 21), tint, 2);
        QVERIFY2(countNear(image, disc, errorText, 6) > 10, "alert icon not drawn in #B73838");
    }
};

// Written out instead of using QTEST_MAIN so that the text mode is chosen after the application
// exists and before initTestCase() opens the first window. The exit code is not 0 when a test
// fails.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    zentrova::useGreyscaleTextAntialiasing();
    TestAccessScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessscreens.moc"
