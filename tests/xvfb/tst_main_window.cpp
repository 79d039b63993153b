// The main window on a real X display: where it opens the first time and the next (the
// stored placement moved onto the screens there are now), F11 and a double-click on the
// playing picture toggling full screen, and a full screen the player asked for ending with it.
#include "fake_engine.h"
#include "memory_preferences.h"

#include "main_window.h"
#include "player_watcher.h"
#include "window_placement.h"

#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "services/settings.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

// Checks the main window in two ways: placement arithmetic as a table of rectangles, and live
// windows driven by keys and mouse. Where a restart matters, one MemoryPreferences object stands
// in for the stored profile: a first window writes to it on closing, is destroyed at the end of
// its block, and a second window is built from the same object. The player test chains Navigator,
// PlayerWatcher and MainWindow by a signal, with a fake engine in place of playback. State that
// the window system changes later is polled with QTRY macros.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // A failure in initTestCase keeps Qt Test from running the test functions, so a wrong
    // environment gives one clear message in place of many window failures.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("needs the X display that the test command starts");
    }

    // Rows give the saved rectangle, the usable area of each screen with the primary first, and
    // the rectangle that must come out. The two screens lie side by side: x 0 to 1919 and x 1920
    // to 3199, with different heights.
    void fitsSavedPlacementOntoScreens_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QRect left(0, 0, 1920, 1050);
        const QRect right(1920, 0, 1280, 1000);
        QTest::newRow("kept where it was") << QRect(100, 80, 1280, 760) << QList<QRect>{left} << QRect(100, 80, 1280, 760);
        QTest::newRow("on the second monitor") << QRect(2000, 100, 1000, 700) << QList<QRect>{left, right}
                                               << QRect(2000, 100, 1000, 700);
        // No overlap with a remaining screen means centring with the size kept: (1920 - 1000) / 2
        // = 460 and (1050 - 700) / 2 = 175.
        QTest::newRow("second monitor unplugged: centred on the primary")
            << QRect(2000, 100, 1000, 700) << QList<QRect>{left} << QRect(460, 175, 1000, 700);
        // Both coordinates are out of range, one negative and one too large, and the result is
        // again the centre: (1920 - 1280) / 2 = 320, (1050 - 760) / 2 = 145.
        QTest::newRow("far off screen") << QRect(-30000, 50000, 1280, 760) << QList<QRect>{left} << QRect(320, 145, 1280, 760);
        // Part of the window is still visible here, so it is moved just far enough rather than
        // centred: x becomes 1920 - 1280 = 640 and y becomes 1050 - 760 = 290.
        QTest::newRow("hanging over the edge: pulled in") << QRect(1500, 900, 1280, 760) << QList<QRect>{left}
                                                          << QRect(640, 290, 1280, 760);
        // The second screen's area is shifted to the origin to serve as the sole screen; both
        // sides are cut to it, 2560 to 1280 and 1400 to 1000.
        QTest::newRow("larger than the screen now: shrunk") << QRect(0, 0, 2560, 1400) << QList<QRect>{right.translated(-1920, 0)}
                                                            << QRect(0, 0, 1280, 1000);
        // The window spans x 1800 to 2799, so 120 columns lie on the left screen and 880 on the
        // right. The larger share decides, and x is then pulled to that screen's left edge at
        // 1920.
        QTest::newRow("mostly on the second: goes there") << QRect(1800, 100, 1000, 700) << QList<QRect>{left, right}
                                                          << QRect(1920, 100, 1000, 700);
        // Width is cut to 800 and raised again to the minimum of 960, so the window is wider than
        // the screen. Height is cut to 600, which is above the minimum of 560 and stays.
        QTest::newRow("screen below the minimum: the minimum wins") << QRect(0, 0, 1280, 760)
                                                                    << QList<QRect>{QRect(0, 0, 800, 600)} << QRect(0, 0, 960, 600);
    }

    void fitsSavedPlacementOntoScreens()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // The last argument is the smallest size allowed, and it applies to each row; the row with
        // the 800 by 600 screen depends on it.
        QCOMPARE(WindowPlacement::fitToScreens(saved, screens, QSize(960, 560)), expected);
    }

    // Empty preferences stand for a first start. The window is never shown, so its geometry is
    // what the constructor chose, before a window manager could move it.
    void firstStartIsCentredAtItsDefaultSize()
    {
        MemoryPreferences prefs;
        MainWindow window(&prefs);
        QCOMPARE(window.size(), QSize(1280, 760));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Integer centres can differ by one pixel when one width is odd and the other even, hence
        // the tolerance.
        QVERIFY(qAbs(window.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    }

    void placementSurvivesARestart()
    {
        MemoryPreferences prefs;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Offset from the usable area's corner rather than from 0,0, so a panel at the left or top
        // does not push the window away from the chosen spot. The size differs from the default
        // 1280 by 760, so a placement that was not restored shows up.
        const QRect chosen(screen.left() + 40, screen.top() + 30, 1000, 600);
        {
            MainWindow window(&prefs);
            window.setGeometry(chosen);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // The resize may take effect only after the window is exposed; closing sooner could
            // store another size.
            QTRY_COMPARE(window.size(), chosen.size());
            window.close();
        }
        QCOMPARE(prefs.getInt(QStringLiteral("windowWidth")), 1000);
        MainWindow again(&prefs);
        QCOMPARE(again.size(), chosen.size());
        // For a usable area starting at 0,0 this gives 40,30, the corner chosen above.
        QCOMPARE(again.geometry().topLeft(), QGuiApplication::primaryScreen()->availableGeometry().intersected(chosen).topLeft());
        QVERIFY(!(again.windowState() & Qt::WindowFullScreen));
    }

    void offScreenPlacementOpensOnScreen()
    {
        MemoryPreferences prefs;
        // Saved on a monitor to the right that is no longer there.
        WindowPlacement gone{QRect(5000, 200, 1100, 700), false, false};
        // Writes the placement straight into the preferences, so the window finds it as if an
        // earlier run had stored it.
        gone.save(prefs);
        MainWindow window(&prefs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(window.x()).arg(window.y())
                                                                    .arg(window.width()).arg(window.height())));
        // The size is kept unless the screen is smaller: on a screen 1024 wide and 768 high the
        // expected size would be 1024 by 700.
        QCOMPARE(window.size(), QSize(1100, 700).boundedTo(screen.size()));
    }

    void fullScreenStateIsRemembered()
    {
        MemoryPreferences prefs;
        {
            MainWindow window(&prefs);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.toggleFullScreen();
            QTRY_VERIFY(window.isFullScreen());
            window.close();
        }
        QCOMPARE(prefs.getBool(QStringLiteral("windowFullScreen")), true);
        // The normal size is the one kept, not the full screen's.
        QCOMPARE(prefs.getInt(QStringLiteral("windowWidth")), 1280);
        // Not shown: the full-screen flag must already be set by the constructor, so that the
        // window opens that way.
        MainWindow again(&prefs);
        QVERIFY(again.windowState() & Qt::WindowFullScreen);
    }

    void f11TogglesFullScreen()
    {
        // Built without preferences, so this test neither reads nor stores a placement.
        MainWindow window;
        auto* field = new QWidget;
        // A plain QWidget accepts no keyboard focus by default; without this policy setFocus below
        // would have no effect.
        field->setFocusPolicy(Qt::StrongFocus);
        window.setCentralWidget(field);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Shortcuts go to the active window; with no window manager, make it so.
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F11);
        QTRY_VERIFY(window.isFullScreen());
        QTest::keyClick(field, Qt::Key_F11);
        QTRY_VERIFY(!window.isFullScreen());
    }

    // A spot of the picture away from the overlay's controls.
    static QPoint picture(QWidget* player) { return QPoint(player->width() / 4, player->height() / 2); }

    // A double-click on the picture goes full screen; leaving the player ends that full
    // screen, while one chosen before the player stays.
    void doubleClickOnThePictureTogglesFullScreen()
    {
        // Declared before the window and therefore destroyed after it, because the player screens
        // receive a pointer to it through their context.
        Settings settings;
        MainWindow window;
        auto* navigator = new Navigator;
        window.setCentralWidget(navigator);
        // A page under the player, so that removing the player leaves the navigator with something
        // to show.
        navigator->push(new QWidget);
        PlayerWatcher watcher;
        // Connected before the first player is pushed; the window learns of a player through this
        // signal, and needs it to end the full screen the player asked for.
        connect(&watcher, &PlayerWatcher::playerShown, &window, &MainWindow::watchPlayer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto openPlayer = [&] {
            AppContext context;
            context.settings = &settings;
            context.navigator = navigator;
            PlayerScreen::Options options;
            // The fake engine keeps the test to window behaviour: nothing is decoded and the
            // item's address need not answer.
            options.engineFactory = [](const Settings&, bool) { return std::make_unique<FakeEngine>(); };
            PlayItem item;
            item.title = QStringLiteral("Channel");
            item.url = QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts");
            auto* player = new PlayerScreen(context, {item}, 0, true, std::nullopt, options);
            navigator->push(player);
            return player;
        };

        // QPointer turns null when the screen is deleted, which lets the test wait for the
        // deletion without touching a dead object.
        QPointer<PlayerScreen> player = openPlayer();
        QTRY_VERIFY(player->isVisible());
        QTest::mouseDClick(player, Qt::LeftButton, {}, picture(player));
        QTRY_VERIFY(window.isFullScreen());
        QTest::mouseDClick(player, Qt::LeftButton, {}, picture(player));
        QTRY_VERIFY(!window.isFullScreen());

        // Full screen is entered from the picture once more, so the player is removed while its
        // own request is still in force.
        QTest::mouseDClick(player, Qt::LeftButton, {}, picture(player));
        QTRY_VERIFY(window.isFullScreen());
        player->dispose();
        navigator->remove(player);
        QTRY_VERIFY(!player);
        QTRY_VERIFY(!window.isFullScreen());

        // This time the window goes full screen with no player open, so the state belongs to the
        // user and must outlast the next player.
        window.toggleFullScreen();
        QTRY_VERIFY(window.isFullScreen());
        player = openPlayer();
        QTRY_VERIFY(player->isVisible());
        player->dispose();
        navigator->remove(player);
        QTRY_VERIFY(!player);
        QVERIFY(window.isFullScreen());
    }
};

// QTEST_MAIN creates the application object before the tests run; QTEST_GUILESS_MAIN would not do,
// since widgets need a QApplication.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
