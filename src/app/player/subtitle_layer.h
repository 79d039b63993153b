#pragma once

#include "player/playback_engine.h"

#include <QWidget>

// Draws the current subtitle text over the video: centred, wrapped, each line on its own
// background box, kept 16 logical pixels from the left and right edges and the style's
// bottom margin (24 unless the player's controls show) from the bottom. Transparent to the mouse. A child of the video surface, covering it.
class SubtitleLayer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSideMargin = 16;
    static constexpr int kBottomMargin = 24;  // the default SubtitleStyle::bottomMargin

    explicit SubtitleLayer(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setStyle(const SubtitleStyle& style);
    SubtitleStyle style() const { return m_style; }
    // The area the text of the current layout covers (backgrounds included), in this
    // widget's coordinates; empty when there is no text.
    QRectF textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line
    {
        QRectF box;   // background box
        QString text; // the line's text
    };
    QList<Line> layoutLines() const;
    QFont subtitleFont() const;

    QString m_text;
    SubtitleStyle m_style;
};
