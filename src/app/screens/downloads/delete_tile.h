#pragma once

#include <QString>

#include <functional>

class FocusTile;
class QWidget;

// The bin at the end of a Downloads row (a download's or a recording's): a small focus tile
// with the delete glyph that runs onActivate by OK or a click. Owned by parent.
FocusTile* makeDeleteTile(QWidget* parent, const QString& objectName, std::function<void()> onActivate);
