#pragma once

// Whether the player shows a moving picture, as a person watching the display would tell:
// grabs of the middle of its window that are lit (an empty video view is black) and that
// change from one grab to the next (the picture moves on; a frozen frame does not).

#include "e2e_harness.h"

#include <QImage>

namespace e2e {

// The display as an image (null when it could not be grabbed).
inline QImage grabDisplay(const XDisplay& display)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grab.png"));
    if (!dir.isValid() || !display.screenshot(path))
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels that are not dark.
inline double litShare(const QImage& image)
{
    if (image.isNull())
        return 0;
    qint64 lit = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            lit += qGray(row[x]) > 40;
    }
    return double(lit) / (qint64(image.width()) * image.height());
}

// The share of the pixels that differ between two images of the same size.
inline double changedShare(const QImage& a, const QImage& b)
{
    if (a.isNull() || a.size() != b.size())
        return 0;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            changed += qAbs(qRed(ra[x]) - qRed(rb[x])) + qAbs(qGreen(ra[x]) - qGreen(rb[x]))
                    + qAbs(qBlue(ra[x]) - qBlue(rb[x])) > 24;
    }
    return double(changed) / (qint64(a.width()) * a.height());
}

// Waits at most timeoutMs until the middle half of the player's window shows a moving picture:
// two grabs in a row, each at least half lit, of which at least 0.5 % of the pixels changed.
// False with what was seen last in seen otherwise.
inline bool waitForMovingPicture(const XDisplay& display, Player& player, int timeoutMs, QString* seen)
{
    QImage previous;
    double lit = 0, changed = 0;
    const bool moving = waitUntil(
        [&] {
            const QRect window = player.windowGeometry();
            const QRect middle(window.x() + window.width() / 4, window.y() + window.height() / 4,
                               window.width() / 2, window.height() / 2);
            const QImage now = window.isValid() ? grabDisplay(display).copy(middle) : QImage();
            lit = litShare(now);
            changed = changedShare(previous, now);
            const bool ok = lit >= 0.5 && litShare(previous) >= 0.5 && changed >= 0.005;
            previous = now;
            return ok;
        },
        timeoutMs, 200);
    if (!moving)
        *seen = QStringLiteral("no moving picture in the player's window (last grab: %1 % lit, %2 % changed "
                               "from the one before)")
                    .arg(lit * 100, 0, 'f', 1)
                    .arg(changed * 100, 0, 'f', 2);
    return moving;
}

} // namespace e2e
