#include "theme/corvel_style.h"

#include "theme/xt.h"
#include "theme/icons.h"

#include <QMenu>
#include <QStyleFactory>

CorvelStyle::CorvelStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void CorvelStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QMenu*>(widget)) {
        // Rounded corners need a translucent window behind them.
        widget->setAttribute(Qt::WA_TranslucentBackground);
        widget->setWindowFlags(widget->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    }
}

int CorvelStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
    QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_UnderlineShortcut:
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

void CorvelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
    const QWidget* widget) const
{
    // Focus is shown by the widgets themselves (rings, borders), never by a dotted frame.
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QIcon CorvelStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Fusion's clear button is a set of bitmaps read from files (and the icon theme looked up)
    // the first time a field asks for it; the glyph matches the fields' other icons.
    if (icon == SP_LineEditClearButton) {
        const QIcon glyph = Icons::icon(QStringLiteral("cancel"), Xt::of(widget).secondaryText);
        if (!glyph.isNull())
            return glyph;
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}
