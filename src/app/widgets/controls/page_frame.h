#pragma once

#include <QMargins>
#include <functional>

class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The frame of a page: the screen background (BgScaffold; not for a page inside the home
// shell, which paints its own), an optional top row that stays while the rest scrolls, and the
// body, in a scroll area or not, the full width or a centred column of at most maxWidth.
// Built once into the page's own widget, before anything else is put in it, so that the focus
// chain follows the reading order: the top row's widgets, then the body's. UI thread only.
struct PageFrame
{
    struct Options
    {
        // The screen colour behind the page.
        bool background = true;
        // The body in a scroll area.
        bool scrolls = true;
        // Makes the top row's widgets (as children of its argument) and gives back their layout,
        // which goes above the body. Empty: no top row.
        std::function<QLayout*(QWidget*)> topRow;
        // Around the top row and the body together, or, with no top row, around the centred
        // column (with neither, unused: the body's margins are all there is).
        QMargins margins;
        // Greater than 0: the body is a column at most this wide, centred in the width.
        int maxWidth = 0;
        // Inside the body, and between its rows.
        QMargins bodyMargins;
        int spacing = 12;
    };

    // The scroll area of the body, or null when it does not scroll.
    QScrollArea* scroll = nullptr;
    // The parent of the body's widgets, and the layout they go in.
    QWidget* body = nullptr;
    QVBoxLayout* bodyLayout = nullptr;

    // Lays the frame out in page (which must have no layout yet); the widgets are page's.
    static PageFrame make(QWidget* page, const Options& options);
};
