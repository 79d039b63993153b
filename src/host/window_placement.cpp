/*
 * Keeps the window's geometry across runs and turns it into a rectangle that suits the screens
 * present now. save() writes four numbers and two flags, and load() gives them back only if the
 * numbers pass a range check. Loading doesn't look at the screens, so a loaded rectangle still has
 * to go through fitToScreens(), which firstPlacement() also ends in.
 */
#include "window_placement.h"

#include "platform/preferences.h"

#include <QString>

namespace {

const QString kX = QStringLiteral("windowX");
const QString kY = QStringLiteral("windowY");
const QString kWidth = QStringLiteral("windowWidth");
const QString kHeight = QStringLiteral("windowHeight");
const QString kMaximized = QStringLiteral("windowMaximized");
const QString kFullScreen = QStringLiteral("windowFullScreen");

// Sizes beyond this are no window's: a damaged or hand-edited file.
constexpr qint64 kLargest = 100'000;

qint64 area(const QRect& r)
{
    // Widened before multiplying: 100000 x 100000 would overflow an int. Rectangles that don't
    // meet intersect to an invalid one and count as 0.
    return r.isValid() ? qint64(r.width()) * r.height() : 0;
}

} // namespace

std::optional<WindowPlacement> WindowPlacement::load(const Preferences& preferences)
{
    const auto x = preferences.getInt(kX);
    const auto y = preferences.getInt(kY);
    const auto width = preferences.getInt(kWidth);
    const auto height = preferences.getInt(kHeight);
    if (!x || !y || !width || !height)
        return std::nullopt;
    // Checked while still 64-bit, so the int casts below can't cut a value short.
    if (*width <= 0 || *height <= 0 || *width > kLargest || *height > kLargest || qAbs(*x) > kLargest
        || qAbs(*y) > kLargest)
        return std::nullopt;
    WindowPlacement placement;
    placement.normal = QRect(int(*x), int(*y), int(*width), int(*height));
    placement.maximized = preferences.getBool(kMaximized).value_or(false);
    placement.fullScreen = preferences.getBool(kFullScreen).value_or(false);
    return placement;
}

void WindowPlacement::save(Preferences& preferences) const
{
    preferences.setInt(kX, normal.x());
    preferences.setInt(kY, normal.y());
    preferences.setInt(kWidth, normal.width());
    preferences.setInt(kHeight, normal.height());
    preferences.setBool(kMaximized, maximized);
    preferences.setBool(kFullScreen, fullScreen);
}

QRect WindowPlacement::fitToScreens(const QRect& saved, const QList<QRect>& screens, const QSize& minimum)
{
    if (screens.isEmpty())
        return saved;
    QRect screen;
    qint64 best = 0;
    for (const QRect& candidate : screens) {
        const qint64 overlap = area(candidate.intersected(saved));
        // Strictly greater, so on a tie the earlier screen wins.
        if (overlap > best) {
            best = overlap;
            screen = candidate;
        }
    }
    const bool lost = best == 0;
    if (lost)
        screen = screens.first();

    // The order matters: with a minimum of 800x600, a saved 3000x500 on a 1920x1080 screen becomes
    // 1920x500, then 1920x600.
    QSize size = saved.size().boundedTo(screen.size()).expandedTo(minimum);
    QRect fitted(saved.topLeft(), size);
    if (lost) {
        fitted.moveCenter(screen.center());
        return fitted;
    }
    // Inside the screen; a window larger than the screen keeps its top-left corner on it.
    fitted.moveLeft(qMax(screen.left(), qMin(fitted.left(), screen.right() - fitted.width() + 1)));
    // QRect's bottom() is top + height - 1, hence the + 1: on rows 0 to 1079, a 700 high window at
    // 600 moves to 380.
    fitted.moveTop(qMax(screen.top(), qMin(fitted.top(), screen.bottom() - fitted.height() + 1)));
    return fitted;
}

QRect WindowPlacement::firstPlacement(const QSize& preferred, const QList<QRect>& screens, const QSize& minimum)
{
    QRect wanted(QPoint(0, 0), preferred);
    if (!screens.isEmpty())
        wanted.moveCenter(screens.first().center());
    return fitToScreens(wanted, screens, minimum);
}
