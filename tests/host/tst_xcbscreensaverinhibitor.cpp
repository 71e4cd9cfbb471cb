#include "host/xcbscreensaverinhibitor.h"

#include <QGuiApplication>
#include <QTest>

#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdlib>

using namespace zentrova;

// The X server's own screen saver, on a private Xvfb: a second client (as `xset` would) sets the
// saver to one second and watches whether it comes on while the panel's connection holds, or no
// longer holds, its suspension. The waits are for the server's real timer.
class TestXcbScreenSaverInhibitor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void saverFollowsTheSuspension_data();
    void saverFollowsTheSuspension();

private:
    uint8_t saverState();

    xcb_connection_t *m_observer = nullptr;
    xcb_window_t m_root = 0;
};

void TestXcbScreenSaverInhibitor::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_observer = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(m_observer));
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_observer)).data->root;
}

void TestXcbScreenSaverInhibitor::cleanupTestCase() {
    if (m_observer)
        xcb_disconnect(m_observer);
}

void TestXcbScreenSaverInhibitor::init() {
    // One second to blank, no cycling; then wake the screen and restart the idle count.
    xcb_set_screen_saver(m_observer, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_ALLOWED);
    xcb_force_screen_saver(m_observer, XCB_SCREEN_SAVER_RESET);
    QCOMPARE(saverState(), uint8_t(XCB_SCREENSAVER_STATE_OFF));
}

uint8_t TestXcbScreenSaverInhibitor::saverState() {
    xcb_screensaver_query_info_reply_t *info = xcb_screensaver_query_info_reply(
        m_observer, xcb_screensaver_query_info(m_observer, m_root), nullptr);
    if (!info)
        return 0xff;
    const uint8_t state = info->state;
    std::free(info);
    return state;
}

void TestXcbScreenSaverInhibitor::saverFollowsTheSuspension_data() {
    // What the panel does with its inhibitor, and whether the saver then comes on.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("blanks");
    QTest::newRow("nothing held: the saver blanks") << QStringList{} << true;
    QTest::newRow("held: the saver stays off") << QStringList{QStringLiteral("hold")} << false;
    QTest::newRow("held, then released: the saver blanks")
        << QStringList{QStringLiteral("hold"), QStringLiteral("release")} << true;
    QTest::newRow("held twice, released once: the saver blanks")
        << QStringList{QStringLiteral("hold"), QStringLiteral("hold"), QStringLiteral("release")}
        << true;
    QTest::newRow("released, then held again: the saver stays off")
        << QStringList{QStringLiteral("hold"), QStringLiteral("release"), QStringLiteral("hold")}
        << false;
    QTest::newRow("inhibitor destroyed while held: the saver blanks")
        << QStringList{QStringLiteral("hold"), QStringLiteral("destroy")} << true;
}

void TestXcbScreenSaverInhibitor::saverFollowsTheSuspension() {
    QFETCH(QStringList, steps);
    QFETCH(bool, blanks);
    // The same connection the program uses: Qt's own.
    std::unique_ptr<XcbScreenSaverInhibitor> inhibitor = XcbScreenSaverInhibitor::forApplication();
    QVERIFY(inhibitor);
    for (const QString &step : steps) {
        if (step == QLatin1String("hold"))
            inhibitor->setInhibited(true);
        else if (step == QLatin1String("release"))
            inhibitor->setInhibited(false);
        else
            inhibitor.reset();
    }
    const auto saverOn = [this] { return saverState() == XCB_SCREENSAVER_STATE_ON; };
    if (blanks) {
        QVERIFY(QTest::qWaitFor(saverOn, 5000));
    } else {
        // Well past the saver's time-out.
        QVERIFY(!QTest::qWaitFor(saverOn, 2500));
        QCOMPARE(saverState(), uint8_t(XCB_SCREENSAVER_STATE_OFF));
    }
}

QTEST_MAIN(TestXcbScreenSaverInhibitor)
#include "tst_xcbscreensaverinhibitor.moc"
