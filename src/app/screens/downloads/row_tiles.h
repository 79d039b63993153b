#pragma once

#include <QString>

#include <functional>

class FocusTile;
class QWidget;

// The two tiles of a Downloads row (a download's or a recording's), owned by parent; each
// runs onActivate by OK or a click.
// The row's main tile, which holds the row's content (set with setChild).
FocusTile* makeRowTile(QWidget* parent, const QString& objectName, std::function<void()> onActivate);
// The bin at the row's end: a small tile with the delete glyph.
FocusTile* makeDeleteTile(QWidget* parent, const QString& objectName, std::function<void()> onActivate);
