#pragma once

#include <Qt>

class QLabel;

// Aligns a label's text to the start side of its layout direction, whatever the direction
// of the text itself (a Latin name in an Arabic window starts at the right).
void alignToStart(QLabel* label, Qt::Alignment vertical = Qt::AlignVCenter);

// A focus tile lays its content out shrunk while it is not focused; a label inside one keeps
// room for its whole text with this (call again after its text or font changes).
void keepTextWhole(QLabel* label, qreal focusScale);
