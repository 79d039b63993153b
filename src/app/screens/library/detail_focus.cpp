/*
 * Keeps the keyboard focus steady while a page rebuilds its widgets. A caller reads the name with
 * focusedChildName before the rebuild, gives the new widgets the same object names, and hands the
 * name to restoreActionFocus afterwards. enterRowAtChosen works apart from these two, by listening
 * to the application's focus changes.
 */
#include "screens/library/detail_focus.h"

#include <QApplication>
#include <QWidget>

QString focusedChildName(const QWidget* host)
{
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->parentWidget() == host)
            return w->objectName();
    }
    return {};
}

void restoreActionFocus(const QList<QWidget*>& widgets, const QString& keep, QWidget* fallback, QWidget* first)
{
    QWidget* target = nullptr;
    if (!keep.isEmpty()) {
        for (QWidget* w : widgets) {
            if (w->objectName() == keep) {
                target = w;
                break;
            }
        }
        if (!target)
            target = fallback;
    } else {
        target = first;
    }
    if (!target)
        return;
    // A widget just added to a shown page is shown on the next turn; focus given to it
    // before then would be lost when the old widget goes.
    if (!target->isVisible() && target->parentWidget() && target->parentWidget()->isVisible())
        target->show();
    target->setFocus(Qt::OtherFocusReason);
}

void enterRowAtChosen(QWidget* row, std::function<QWidget*()> chosen)
{
    QObject::connect(qApp, &QApplication::focusChanged, row, [row, chosen = std::move(chosen)](QWidget* old, QWidget* now) {
        // Setting the focus below raises this signal again, but by then old lies inside the row,
        // so the handler returns here instead of looping.
        if (!now || !row->isAncestorOf(now) || (old && row->isAncestorOf(old)))
            return;
        if (QApplication::mouseButtons() != Qt::NoButton)
            return;
        QWidget* target = chosen();
        if (target && target != now && target->isVisible() && target->isEnabled())
            target->setFocus(Qt::OtherFocusReason);
    });
}
