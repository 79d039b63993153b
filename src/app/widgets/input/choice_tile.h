#pragma once

#include "widgets/input/focus_tile.h"

#include <functional>

class QLabel;

// A labelled choice (a season, a hidden category): radius 20, focus scale 1.04, padding
// 18 × 10, painted as selected (and its label bold) when chosen.
class ChoiceTile : public FocusTile
{
    Q_OBJECT

public:
    ChoiceTile(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    void setChosen(bool selected);
    QString label() const;

private:
    QLabel* m_label = nullptr;
};
