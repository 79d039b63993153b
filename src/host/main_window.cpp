/*
 * Gives the player's window its size and place at start and on close, and keeps full screen in
 * step with playback. The constructor sets a first placement, then lets a stored one override it;
 * closeEvent() writes the current one back through WindowPlacement. toggleFullScreen() serves both
 * F11 and the watched player's request. m_fullScreenForPlayer ties it to the session's end, so
 * closing the player undoes only a full screen entered while it was open.
 */
#include "main_window.h"

#include "window_placement.h"

#include "screens/player/player_screen.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

MainWindow::MainWindow(Preferences* preferences, QWidget* parent)
    : QMainWindow(parent)
    , m_preferences(preferences)
{
    setWindowTitle(QStringLiteral("Corvel Player"));
    setMinimumSize(960, 560);
    setGeometry(WindowPlacement::firstPlacement(QSize(1280, 760), availableScreens(), minimumSize()));
    restorePlacement();

    // An application shortcut: it works whatever screen, field or dialog has the focus.
    auto* fullScreen = new QAction(this);
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    fullScreen->setShortcutContext(Qt::ApplicationShortcut);
    connect(fullScreen, &QAction::triggered, this, &MainWindow::toggleFullScreen);
    addAction(fullScreen);
}

QList<QRect> MainWindow::availableScreens()
{
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    }
    return screens;
}

void MainWindow::restorePlacement()
{
    if (!m_preferences)
        return;
    const auto placement = WindowPlacement::load(*m_preferences);
    if (!placement)
        return;
    // Geometry before state: this rectangle is what the window returns to when maximised or full
    // screen ends.
    setGeometry(WindowPlacement::fitToScreens(placement->normal, availableScreens(), minimumSize()));
    Qt::WindowStates state;
    if (placement->maximized)
        state |= Qt::WindowMaximized;
    if (placement->fullScreen)
        state |= Qt::WindowFullScreen;
    setWindowState(state);
}

void MainWindow::savePlacement()
{
    if (!m_preferences)
        return;
    WindowPlacement placement;
    // While maximised or full screen, geometry() covers the screen, so the rectangle to return to
    // is stored instead.
    const bool special = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    placement.normal = special ? normalGeometry() : geometry();
    if (!placement.normal.isValid())
        placement.normal = geometry();
    placement.maximized = windowState() & Qt::WindowMaximized;
    placement.fullScreen = windowState() & Qt::WindowFullScreen;
    placement.save(*m_preferences);
}

void MainWindow::toggleFullScreen()
{
    // Keeps the maximised flag, so leaving full screen returns to a maximised window.
    const Qt::WindowStates state = windowState() ^ Qt::WindowFullScreen;
    // Set only on entering full screen with a session open; leaving full screen clears it.
    m_fullScreenForPlayer = (state & Qt::WindowFullScreen) && m_session;
    setWindowState(state);
    if (!isVisible())
        return;
    show();
}

void MainWindow::bringToFront()
{
    // Clears just the minimised bit, so a maximised or full-screen window comes back as it was.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::watchSession(PlaybackSession* session)
{
    // Connecting the same session twice would toggle twice per request, which cancels out.
    if (!session || session == m_session)
        return;
    m_session = session;
    m_fullScreenForPlayer = false;
    if (auto* player = qobject_cast<PlayerScreen*>(session->parent()))
        connect(player, &PlayerScreen::fullScreenToggleRequested, this, &MainWindow::toggleFullScreen);
    // QPointer already reads null when destroyed() is emitted, so another session found here is a
    // newer one, whose state must stay.
    connect(session, &QObject::destroyed, this, [this](QObject* gone) {
        // The player closed: a full screen it asked for ends with it.
        if (m_session && m_session.data() != gone)
            return;
        m_session = nullptr;
        if (m_fullScreenForPlayer && (windowState() & Qt::WindowFullScreen))
            setWindowState(windowState() & ~Qt::WindowFullScreen);
        m_fullScreenForPlayer = false;
    });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    savePlacement();
    QMainWindow::closeEvent(event);
}
