#pragma once

#include <QList>
#include <QString>
#include <functional>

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

// Focus that comes into `row` from outside it by the keyboard goes to the widget `chosen` gives
// (the row's selected tile), wherever in the row the move would have landed; a click keeps the
// tile it hit, and moves inside the row are left alone. Lasts as long as `row`.
void enterRowAtChosen(QWidget* row, std::function<QWidget*()> chosen);
