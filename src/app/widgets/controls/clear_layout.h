#pragma once

#include <QList>

class QLayout;
class QWidget;

// What clearLayout does with the widgets it takes out of a layout.
enum class LayoutDisposal {
    // The widgets stay as they are (only the layout's items go), to be laid out again.
    Keep,
    // Deleted at once: for widgets none of whose events is being handled.
    Delete,
    // Deleted on a later turn of the event loop: one of them may be in the middle of an event
    // (the click or key that asked for the rebuild).
    DeleteLater,
    // As DeleteLater, hidden at once: no key or click reaches them meanwhile.
    HideThenDeleteLater,
    // As DeleteLater, with their object names cleared at once: lookups by name find only the
    // widgets that replace them.
    UnnameThenDeleteLater,
    // As DeleteLater, hidden and taken off their parent at once: no lookup finds them and no
    // key reaches them meanwhile.
    DetachThenDeleteLater,
};

// Takes every item out of layout and deletes the items, treating the widgets as disposal says;
// the widgets in keep stay whatever it says. A nested layout's item is deleted with that
// layout, and its widgets stay. UI thread only.
void clearLayout(QLayout* layout, LayoutDisposal disposal, const QList<QWidget*>& keep = {});
