#pragma once

#include "player/playback_session.h"

#include <QMainWindow>
#include <QPointer>

class Preferences;

// The program's one window: titled "Corvel Player", never smaller than 960 × 560. The first
// time it opens 1280 × 760 (less where the primary screen's free area is smaller), centred on
// the primary screen; afterwards where and as large as
// it was when it last closed (kept in `preferences`, moved onto the screens that exist now),
// maximised or full screen again if it was. F11 toggles full screen anywhere, a double-click
// on the playing picture too. The app puts its root in it (runApp).
//
// `preferences` may be null (nothing remembered); it is not owned and must outlive the window.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(Preferences* preferences = nullptr, QWidget* parent = nullptr);

    void toggleFullScreen();
    // Brings the window forward: shown, not minimised, raised and given the focus.
    void bringToFront();

    // Stores where the window is now (also done when it closes).
    void savePlacement();

    // A playback session that started inside the window: the double-click on its player
    // screen (the session's parent) toggles full screen, and full screen entered while it
    // was open ends with it.
    void watchSession(PlaybackSession* session);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The available areas of the screens, the primary first.
    static QList<QRect> availableScreens();
    void restorePlacement();

    Preferences* m_preferences = nullptr;
    QPointer<PlaybackSession> m_session;
    // Full screen was entered while the current player was open.
    bool m_fullScreenForPlayer = false;
};
