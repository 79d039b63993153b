#pragma once

#include "screens/home_screen.h"

// The first screen when a playlist is current: the home shell, shown at once, while the
// current playlist is checked in the background (AppState::currentWorks). When the check says
// the playlist does not work, the app flow is told (it puts the playlists screen above this
// one while this one is still on the stack). UI thread only.
class StartScreen : public HomeScreen
{
    Q_OBJECT

public:
    explicit StartScreen(AppContext context, QWidget* parent = nullptr);

    // Whether the background check has finished (for tests and the benchmark).
    bool checkDone() const { return m_checkDone; }

signals:
    void checkFinished(bool works);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runCheck();

    bool m_checkStarted = false;
    bool m_checkDone = false;
};
