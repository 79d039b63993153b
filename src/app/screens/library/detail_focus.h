#pragma once

#include <QList>
#include <QString>

class QWidget;

// Detail pages re-render their actions and episode rows from scratch when AppState notifies;
// these keep the keyboard focus where it was across such a re-render.

// The object name of the child of host that holds the focus (or an ancestor of it), or empty
// when the focus is elsewhere.
QString focusedChildName(const QWidget* host);

// Gives the focus to the widget of `widgets` named `keep`; when `keep` is not empty but no
// longer among them, to `fallback`; when nothing was focused there, to `first` (the page's
// initial focus, null once given).
void restoreActionFocus(const QList<QWidget*>& widgets, const QString& keep, QWidget* fallback, QWidget* first);
