// The main window on a real X display: where it opens the first time and the next (the
// stored placement moved onto the screens there are now), F11 and a double-click on the
// playing picture toggling full screen, and a full screen the player asked for ending with it.
#include "fake_engine.h"
#include "memory_preferences.h"

#include "main_window.h"
#include "window_placement.h"

#include "player/session_announcer.h"
#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "services/settings.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

// Qt Test runs the slots in the order they are declared. The placement arithmetic is checked first
// on plain rectangles, without a window. After that, real windows are shown, closed and reopened
// over one preferences object, and the last two tests drive full screen with keys and mouse.
// Window state changes reach the X server and come back as events, so checks on a shown window
// mostly poll with QTRY macros.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QTEST_MAIN has already built the application by now, which can succeed on a platform
        // plugin that needs no X server. The explicit check turns such a run into a failure, and a
        // failing initTestCase keeps the other tests from running.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("needs the X display that the test command starts");
    }

    void fitsSavedPlacementOntoScreens_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        // The two monitors stand side by side: the second starts at x 1920, where the first ends,
        // and is both narrower and lower, so a row can tell which one was used.
        const QRect left(0, 0, 1920, 1050);
        const QRect right(1920, 0, 1280, 1000);
        QTest::newRow("kept where it was") << QRect(100, 80, 1280, 760) << QList<QRect>{left} << QRect(100, 80, 1280, 760);
        QTest::newRow("on the second monitor") << QRect(2000, 100, 1000, 700) << QList<QRect>{left, right}
                                               << QRect(2000, 100, 1000, 700);
        // No part of the saved rectangle touches the remaining screen, so its position is dropped
        // and its size kept: (1920 - 1000) / 2 = 460 and (1050 - 700) / 2 = 175.
        QTest::newRow("second monitor unplugged: centred on the primary")
            << QRect(2000, 100, 1000, 700) << QList<QRect>{left} << QRect(460, 175, 1000, 700);
        QTest::newRow("far off screen") << QRect(-30000, 50000, 1280, 760) << QList<QRect>{left} << QRect(320, 145, 1280, 760);
        // A window that still overlaps a screen is moved only as far as needed, not centred: 1920
        // - 1280 = 640 and 1050 - 760 = 290.
        QTest::newRow("hanging over the edge: pulled in") << QRect(1500, 900, 1280, 760) << QList<QRect>{left}
                                                          << QRect(640, 290, 1280, 760);
        // Moving the second monitor back by 1920 makes it a lone 1280x1000 screen at the origin;
        // the saved 2560x1400 is cut to exactly that.
        QTest::newRow("larger than the screen now: shrunk") << QRect(0, 0, 2560, 1400) << QList<QRect>{right.translated(-1920, 0)}
                                                            << QRect(0, 0, 1280, 1000);
        // The window spans x 1800 to 2800, so 120 columns lie on the first screen and 880 on the
        // second. The larger share decides, and x is then pulled to the second screen's left edge
        // at 1920.
        QTest::newRow("mostly on the second: goes there") << QRect(1800, 100, 1000, 700) << QList<QRect>{left, right}
                                                          << QRect(1920, 100, 1000, 700);
        // Each dimension is limited on its own: the width shrinks to 800 and is raised to the
        // minimum 960, while the height stops at 600, which is above the minimum 560. The result
        // may therefore be wider than the screen.
        QTest::newRow("screen below the minimum: the minimum wins") << QRect(0, 0, 1280, 760)
                                                                    << QList<QRect>{QRect(0, 0, 800, 600)} << QRect(0, 0, 960, 600);
    }

    void fitsSavedPlacementOntoScreens()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // The last argument is the minimum size that the undersized-screen row relies on; changing
        // it here changes that row's expected rectangle.
        QCOMPARE(WindowPlacement::fitToScreens(saved, screens, QSize(960, 560)), expected);
    }

    // The first window on screens given in device pixels at a scale: the desktop's free area
    // in logical pixels is the device size over the scale, less its panels.
    void firstPlacementFitsTheScreen_data()
    {
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        // Only width and height are divided by the scale. The panel heights and x are already
        // logical pixels, so 2560x1440 at 2 with a top bar of 32 gives a free area of 1280x688
        // starting at y 32.
        const auto at = [](int width, int height, qreal scale, int top = 0, int bottom = 0, int x = 0) {
            return QRect(x, top, qRound(width / scale), qRound(height / scale) - top - bottom);
        };
        QTest::newRow("2560x1440 at 2x") << QList<QRect>{at(2560, 1440, 2)} << QRect(0, 0, 1280, 720);
        QTest::newRow("2560x1440 at 2x, top bar") << QList<QRect>{at(2560, 1440, 2, 32)} << QRect(0, 32, 1280, 688);
        QTest::newRow("1920x1080 at 1.5x") << QList<QRect>{at(1920, 1080, 1.5)} << QRect(0, 0, 1280, 720);
        // There is room to spare across but not down: x is centred at (1366 - 1280) / 2 = 43,
        // while the height is cut from 760 to 768 - 40 = 728.
        QTest::newRow("1366x768 at 1x, bottom panel") << QList<QRect>{at(1366, 768, 1, 0, 40)} << QRect(43, 0, 1280, 728);
        QTest::newRow("1280x800 at 1.25x") << QList<QRect>{at(1280, 800, 1.25)} << QRect(0, 0, 1024, 640);
        QTest::newRow("1920x1080 at 1x: the default size, centred") << QList<QRect>{at(1920, 1080, 1)}
                                                                     << QRect(320, 160, 1280, 760);
        QTest::newRow("3840x2160 at 2x: the default size, centred") << QList<QRect>{at(3840, 2160, 2)}
                                                                     << QRect(320, 160, 1280, 760);
        // The free area comes to 819x480, smaller than the minimum both ways, so the window takes
        // 960x560 from the screen's top left corner and sticks out at the right and bottom.
        QTest::newRow("1024x600 at 1.25x: the minimum wins") << QList<QRect>{at(1024, 600, 1.25)} << QRect(0, 0, 960, 560);
        // The primary screen is the first in the list, wherever it lies on the desktop. The larger
        // screen at the origin would hold the full default size, yet must not be chosen.
        QTest::newRow("primary at 2x right of a larger one: on the primary")
            << QList<QRect>{at(2560, 1440, 2, 0, 0, 1920), at(1920, 1080, 1)} << QRect(1920, 0, 1280, 720);
    }

    void firstPlacementFitsTheScreen()
    {
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // The default size given here, 1280x760, is the same one that
        // firstStartIsCentredAtItsDefaultSize expects from a real window.
        const QRect placed = WindowPlacement::firstPlacement(QSize(1280, 760), screens, QSize(960, 560));
        QCOMPARE(placed, expected);
    }

    void firstStartIsCentredAtItsDefaultSize()
    {
        MemoryPreferences prefs;
        MainWindow window(&prefs);
        QCOMPARE(window.size(), QSize(1280, 760));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::center() rounds to whole pixels, so the two centres may differ by one when the
        // widths are not both even or both odd.
        QVERIFY(qAbs(window.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
    }

    void placementSurvivesARestart()
    {
        MemoryPreferences prefs;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // An offset of 40 and 30 from the screen's corner and a size other than the default keep
        // this placement from being mistaken for a first start.
        const QRect chosen(screen.left() + 40, screen.top() + 30, 1000, 600);
        {
            // The inner scope destroys the first window before the second is built, so the second
            // can learn the placement only from the preferences.
            MainWindow window(&prefs);
            window.setGeometry(chosen);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_COMPARE(window.size(), chosen.size());
            window.close();
        }
        QCOMPARE(prefs.getInt(QStringLiteral("windowWidth")), 1000);
        MainWindow again(&prefs);
        QCOMPARE(again.size(), chosen.size());
        QCOMPARE(again.geometry().topLeft(), QGuiApplication::primaryScreen()->availableGeometry().intersected(chosen).topLeft());
        QVERIFY(!(again.windowState() & Qt::WindowFullScreen));
    }

    void offScreenPlacementOpensOnScreen()
    {
        MemoryPreferences prefs;
        // Saved on a monitor to the right that is no longer there.
        WindowPlacement gone{QRect(5000, 200, 1100, 700), false, false};
        // The placement has to be in the store before the window is constructed. Its size differs
        // from the default, so the size check below shows that it was really read.
        gone.save(prefs);
        MainWindow window(&prefs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(window.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                    .arg(window.x()).arg(window.y())
                                                                    .arg(window.width()).arg(window.height())));
        // The saved size is kept unless the screen is smaller: on a free area of 1024x768, the
        // expected size would be 1024x700.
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
        MainWindow again(&prefs);
        // The state is already set by the constructor, as this second window is never shown.
        QVERIFY(again.windowState() & Qt::WindowFullScreen);
    }

    void f11TogglesFullScreen()
    {
        MainWindow window;
        auto* field = new QWidget;
        // The key is sent to a focused child rather than to the window itself, as happens in use,
        // so the shortcut must work from inside the central widget.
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
        // Declared before the window, the settings are destroyed after it, so they outlive the
        // player screens that point to them.
        Settings settings;
        MainWindow window;
        auto* navigator = new Navigator;
        window.setCentralWidget(navigator);
        navigator->push(new QWidget);
        // This must be connected before the first player opens, because the window learns of a
        // session only through the signal. Without it, a full screen begun from the picture would
        // not end with the player.
        connect(SessionAnnouncer::instance(), &SessionAnnouncer::sessionStarted, &window, &MainWindow::watchSession);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto openPlayer = [&] {
            AppContext context;
            context.settings = &settings;
            context.navigator = navigator;
            PlayerScreen::Options options;
            // A fake engine stands in for playback, so the address below is never played and the
            // test depends on window behaviour alone.
            options.engineFactory = [](const EngineOptions&, bool) { return std::make_unique<FakeEngine>(); };
            PlayItem item;
            item.title = QStringLiteral("Channel");
            item.url = QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts");
            auto* player = new PlayerScreen(context, {item}, 0, true, std::nullopt, options);
            navigator->push(player);
            return player;
        };

        // The QPointer turns null once the screen is destroyed, which lets the checks below wait
        // for the deletion instead of holding a dangling pointer.
        QPointer<PlayerScreen> player = openPlayer();
        QTRY_VERIFY(player->isVisible());
        QTest::mouseDClick(player, Qt::LeftButton, {}, picture(player));
        QTRY_VERIFY(window.isFullScreen());
        QTest::mouseDClick(player, Qt::LeftButton, {}, picture(player));
        QTRY_VERIFY(!window.isFullScreen());

        // Full screen is entered from the picture once more, this time to be left by closing the
        // player rather than by a second double-click.
        QTest::mouseDClick(player, Qt::LeftButton, {}, picture(player));
        QTRY_VERIFY(window.isFullScreen());
        player->dispose();
        navigator->remove(player);
        QTRY_VERIFY(!player);
        QTRY_VERIFY(!window.isFullScreen());

        // Here the window itself goes full screen before a player exists, so the session that
        // follows did not ask for it and must leave it alone.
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

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
