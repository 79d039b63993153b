#pragma once

#include <QProxyStyle>

// The application style: Fusion with a few adjustments the style sheet cannot make
// (pop-up menus drawn with rounded, translucent corners; no dotted focus rectangles; the
// line edits' clear button drawn from the icon font like the other field icons).
class CorvelStyle : public QProxyStyle
{
    Q_OBJECT
public:
    CorvelStyle();

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};
