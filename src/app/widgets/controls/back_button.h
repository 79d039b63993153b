#pragma once

#include "widgets/input/focus_tile.h"

class QLabel;

// The round 44 × 44 back button at the top start corner of a page; its arrow points towards
// the start side in either layout direction.
class BackButton : public FocusTile
{
    Q_OBJECT

public:
    explicit BackButton(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_icon = nullptr;
};
