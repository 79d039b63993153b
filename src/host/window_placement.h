#pragma once

#include <QList>
#include <QRect>
#include <optional>

class Preferences;

// Where the main window was when it last closed: its normal (not maximised, not full-screen)
// geometry and whether it was maximised or full screen. Stored in the preferences under
// "windowX", "windowY", "windowWidth", "windowHeight", "windowMaximized", "windowFullScreen".
struct WindowPlacement
{
    QRect normal;
    bool maximized = false;
    bool fullScreen = false;

    // The stored placement, or nothing when none was stored (or it is unusable).
    static std::optional<WindowPlacement> load(const Preferences& preferences);
    void save(Preferences& preferences) const;

    // `saved` moved onto the screens that exist now (their available areas, the primary
    // first): onto the screen it overlaps most, made no larger than that screen and moved
    // until it lies wholly on it; a rectangle on no screen at all (a monitor since unplugged)
    // is centred on the primary screen. `minimum` is the window's minimum size; it wins
    // over a smaller screen. With no screen, `saved` is returned as it is.
    static QRect fitToScreens(const QRect& saved, const QList<QRect>& screens, const QSize& minimum);

    // Where the window opens when nothing was stored: `preferred` centred on the primary
    // screen (the first of `screens`), made to fit it as fitToScreens does, so that a screen
    // smaller than `preferred` in logical pixels (a small monitor, or a large one at a high
    // scale) shows the whole window.
    static QRect firstPlacement(const QSize& preferred, const QList<QRect>& screens, const QSize& minimum);
};
