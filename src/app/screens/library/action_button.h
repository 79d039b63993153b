#pragma once

#include "widgets/input/focus_tile.h"

#include <functional>

class QLabel;

// An action of a detail page: an icon and a label on a rounded tile, filled with the accent
// colour (the page's main action) or outlined.
class ActionButton : public FocusTile
{
    Q_OBJECT

public:
    ActionButton(const QString& icon, const QString& text, bool filled, std::function<void()> onTap,
                 QWidget* parent = nullptr);

    QString text() const;

private:
    QLabel* m_text = nullptr;
};
