/*
 * Stateless functions that turn a window size, a platform name or a text into the layout choices
 * of the catalogue screens.
 */
#include "widgets/browse/browse_helpers.h"

#include <QWidget>

bool isPhone(QSize windowSize)
{
    return qMin(windowSize.width(), windowSize.height()) < 600;
}

bool isPhone(const QWidget* widget)
{
    if (!widget)
        return false;
    const QWidget* window = widget->window();
    return isPhone(window ? window->size() : widget->size());
}

bool isTvPlatform(QStringView platform)
{
    return platform == QLatin1String("androidtv");
}

int tabBarSpace(bool tvLayout)
{
    return tvLayout ? 0 : 76;
}

PosterGridGeometry posterGrid(bool phone)
{
    PosterGridGeometry g;
    g.spacing = phone ? 12 : 18;
    return g;
}

Qt::LayoutDirection directionOf(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = text[i].unicode();
        // Joins a surrogate pair into one code point; a lone surrogate matches neither range and
        // is skipped. For "24 " followed by U+0623, the digits and the space are passed over and
        // the letter gives right to left.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z'))
            return Qt::LeftToRight;
        if (cp >= 0x0590 && cp <= 0x08FF)
            return Qt::RightToLeft;
    }
    return Qt::LeftToRight;
}
