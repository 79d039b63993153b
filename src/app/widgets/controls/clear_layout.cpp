/*
 * Empties a layout from the front until takeAt() returns null, then leaves, deletes or schedules
 * each widget found.
 */
#include "widgets/controls/clear_layout.h"

#include <QLayout>
#include <QWidget>

void clearLayout(QLayout* layout, LayoutDisposal disposal, const QList<QWidget*>& keep)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        QWidget* w = item->widget();
        // Deleting the item leaves its widget alive, which is why the pointer is read first.
        delete item;
        // Spacers and nested layouts have no widget, so nothing is left to dispose of.
        if (!w || keep.contains(w))
            continue;
        switch (disposal) {
        case LayoutDisposal::Keep:
            break;
        case LayoutDisposal::Delete:
            delete w;
            break;
        case LayoutDisposal::DeleteLater:
            w->deleteLater();
            break;
        case LayoutDisposal::HideThenDeleteLater:
            w->hide();
            w->deleteLater();
            break;
        case LayoutDisposal::UnnameThenDeleteLater:
            w->setObjectName(QString());
            w->deleteLater();
            break;
        case LayoutDisposal::DetachThenDeleteLater:
            w->hide();
            // With no parent left to delete it, the widget depends on the deleteLater() below.
            w->setParent(nullptr);
            w->deleteLater();
            break;
        }
    }
}
