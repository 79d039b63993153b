#pragma once

#include "widgets/input/choice_tile.h"

// A season's tile in the season row of a series page. Left and Right move to the tile beside it
// as the row is seen (so a mirrored row is followed too) and stop at the row's ends, instead of
// leaving the row for whatever lies beside it. Up goes to the widget setUpTarget() gives (the
// page's main action) when there is one, else, like Down, on to the page's focus moves.
// The row is the tile's parent widget. UI thread only.
class SeasonTile : public ChoiceTile
{
    Q_OBJECT

public:
    SeasonTile(const QString& label, bool selected, std::function<void()> onTap, QWidget* row);

    void setUpTarget(std::function<QWidget*()> target) { m_upTarget = std::move(target); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<QWidget*()> m_upTarget;
};
