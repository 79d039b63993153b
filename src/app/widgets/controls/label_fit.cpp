/*
 * Sets a label's alignment from its layout direction and its minimum width from its text.
 */
#include "widgets/controls/label_fit.h"

#include <QLabel>

#include <cmath>

void alignToStart(QLabel* label, Qt::Alignment vertical)
{
    // AlignAbsolute stops Qt from mirroring left and right a second time.
    label->setAlignment(Qt::AlignAbsolute | (label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | vertical);
}

void keepTextWhole(QLabel* label, qreal focusScale)
{
    label->setMinimumWidth(0);
    const int text = label->sizeHint().width();
    // At focusScale 1.25 a hint of 100 gives 100 + 38 + 6 = 144.
    label->setMinimumWidth(text + int(std::ceil(text * (focusScale - 1.0) * 1.5)) + 6);
}
