#include "widgets/input/remote_keys.h"

#include "widgets/input/focus_tile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <tuple>

namespace {

const char kScopeProperty[] = "remoteFocusScope";
const char kOwnArrowsProperty[] = "remoteOwnArrows";
const char kSearchListsProperty[] = "remoteSearchLists";

using WidgetRefs = QList<QPointer<QWidget>>;

bool isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

bool isBack(int key)
{
    return key == Qt::Key_Escape || key == Qt::Key_Back;
}

bool isLineField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) != nullptr;
}

// Widgets that move something of their own with the arrows.
bool ownsArrows(const QWidget* w)
{
    if (w->property(kOwnArrowsProperty).toBool())
        return true;
    return qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSlider*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QComboBox*>(w);
}

QRect windowRect(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

bool canTakeFocus(const QWidget* w, const QWidget* window)
{
    return w->window() == window && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()
        && w->isVisible() && !w->focusProxy() && w->width() > 0 && w->height() > 0;
}

QWidget* scopeOf(QWidget* from, QWidget* root)
{
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (w->property(kScopeProperty).toBool())
            return w;
        if (w == root)
            break;
    }
    return root;
}

// The part of w the user can see, as far as containers that do not also hold `from` clip it
// (a scroll area's viewport, a row scrolled sideways): tiles half hidden under a bar the
// focus is in count only with their visible part, while the rest of the focus's own scroll
// area stays reachable (moving there scrolls it into view). Empty when nothing of it shows.
QRect reachableRect(const QWidget* w, const QWidget* from)
{
    QRect r = windowRect(w);
    const QWidget* window = w->window();
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (from && p->isAncestorOf(from))
            break;
        r &= windowRect(p);
        if (r.isEmpty())
            break;
    }
    return r;
}

// The nearest element from `from` towards the arrow `key`, by window geometry, counting an
// element beside the current one's span (across the direction) as farther by twice the gap.
QWidget* neighbour(const QRect& from, const QWidget* fromWidget, int key, QWidget* scope)
{
    const QWidget* window = scope->window();
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    QWidget* best = nullptr;
    // The best one's rank, compared in order (smaller first).
    using Rank = std::tuple<qint64, qint64, qint64>;
    Rank bestRank;

    const auto children = scope->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (w == fromWidget || !canTakeFocus(w, window))
            continue;
        if (fromWidget && fromWidget->isAncestorOf(w))
            continue;
        const QRect r = reachableRect(w, fromWidget);
        if (r.isEmpty())
            continue;
        // Gap along the direction (edge to edge; negative when they overlap) and the
        // centre must lie beyond the current centre.
        int gap = 0;
        bool ahead = false;
        switch (key) {
        case Qt::Key_Up:
            gap = from.top() - (r.bottom() + 1);
            ahead = r.center().y() < from.center().y();
            break;
        case Qt::Key_Down:
            gap = r.top() - (from.bottom() + 1);
            ahead = r.center().y() > from.center().y();
            break;
        case Qt::Key_Left:
            gap = from.left() - (r.right() + 1);
            ahead = r.center().x() < from.center().x();
            break;
        case Qt::Key_Right:
            gap = r.left() - (from.right() + 1);
            ahead = r.center().x() > from.center().x();
            break;
        }
        const int extent = vertical ? qMin(r.height(), from.height()) : qMin(r.width(), from.width());
        if (!ahead || gap < -extent / 2)
            continue;
        // Overlap across the direction.
        const int crossStart = vertical ? qMax(r.left(), from.left()) : qMax(r.top(), from.top());
        const int crossEnd = vertical ? qMin(r.right(), from.right()) : qMin(r.bottom(), from.bottom());
        const bool inBand = crossEnd >= crossStart;
        const int crossGap = inBand ? 0 : crossStart - crossEnd;
        const int centreOffset = vertical ? qAbs(r.center().x() - from.center().x())
                                          : qAbs(r.center().y() - from.center().y());
        const qint64 mainScore = inBand ? qMax(0, gap) : qint64(qMax(0, gap)) + 2 * qint64(crossGap);
        const qint64 crossScore = centreOffset;
        // Sideways, what lies in the same band comes first (along a bar, the next tab before
        // a tile above it). Up and down, the nearest comes first, with the band as a tie-break:
        // from a bar into a page, the row just above rather than whatever is straight above at
        // the page's top.
        const qint64 outOfBand = inBand ? 0 : 1;
        const Rank rank = vertical ? Rank(mainScore, outOfBand, crossScore) : Rank(outOfBand, mainScore, crossScore);
        const bool better = !best || rank < bestRank;
        if (better) {
            best = w;
            bestRank = rank;
        }
    }
    return best;
}

// The scroll areas around `from`, innermost first, whose content scrolls along the arrow's
// axis, up to `scope`: a move looks in them first, so that Down from a row of a page reaches
// the page's next row (scrolled into view) before a bar drawn over the page's lower edge.
QList<QWidget*> scrollingAreasAround(QWidget* from, int key, QWidget* scope)
{
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    QList<QWidget*> areas;
    for (QWidget* w = from->parentWidget(); w && w != scope; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area)
            continue;
        const QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        if (bar && bar->maximum() > bar->minimum())
            areas.append(area);
    }
    return areas;
}

// The element of `list` that takes the focus back from a search field: a list view itself;
// inside a pane its first list view (before the buttons over it), else its first focusable
// element (the first tile of a scroll area); else the widget itself.
QWidget* returnTargetIn(QWidget* list)
{
    if (!list || !list->isVisible())
        return nullptr;
    const QWidget* window = list->window();
    if (qobject_cast<QAbstractItemView*>(list))
        return canTakeFocus(list, window) ? list : nullptr;
    const auto views = list->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views)
        if (canTakeFocus(view, window))
            return view;
    const auto children = list->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (canTakeFocus(w, window))
            return w;
    return canTakeFocus(list, window) ? list : nullptr;
}

void ensureVisible(QWidget* target)
{
    for (QWidget* w = target->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            if (area->widget() && area->widget()->isAncestorOf(target))
                area->ensureWidgetVisible(target, 24, 24);
        }
    }
}

} // namespace

RemoteKeys::RemoteKeys(QWidget* root, QObject* parent)
    : QObject(parent)
    , m_root(root)
{
    qApp->installEventFilter(this);
}

RemoteKeys::~RemoteKeys()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void RemoteKeys::setFocusScope(QWidget* widget, bool on)
{
    if (widget)
        widget->setProperty(kScopeProperty, on);
}

void RemoteKeys::setSearchField(QLineEdit* field, const QList<QWidget*>& lists)
{
    if (!field)
        return;
    WidgetRefs refs;
    for (QWidget* list : lists)
        if (list)
            refs.append(list);
    field->setProperty(kSearchListsProperty, QVariant::fromValue(refs));
}

bool RemoteKeys::belongsToRoot(QWidget* widget) const
{
    return m_root && widget && (widget == m_root || m_root->isAncestorOf(widget));
}

void RemoteKeys::requestKeyboard()
{
    // The desktop has a physical keyboard: the request has nothing to show.
    emit keyboardRequested();
}

bool RemoteKeys::moveFocus(int key)
{
    if (!m_root || !isArrow(key))
        return false;
    // Widgets just built or re-filled (a season's episodes, a re-rendered row of buttons)
    // get their geometry from layouts that run later; run them now, so that the move sees
    // them where they will be drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = nullptr;
    if (focus && belongsToRoot(focus)) {
        QWidget* scope = scopeOf(focus, m_root);
        for (QWidget* area : scrollingAreasAround(focus, key, scope)) {
            if ((target = neighbour(windowRect(focus), focus, key, area)))
                break;
        }
        if (!target)
            target = neighbour(windowRect(focus), focus, key, scope);
    } else {
        // Nothing focused yet: enter from the edge the arrow points away from.
        const QRect area = windowRect(m_root);
        QRect edge;
        switch (key) {
        case Qt::Key_Down: edge = QRect(area.left(), area.top() - 2, area.width(), 1); break;
        case Qt::Key_Up: edge = QRect(area.left(), area.bottom() + 2, area.width(), 1); break;
        case Qt::Key_Right: edge = QRect(area.left() - 2, area.top(), 1, area.height()); break;
        case Qt::Key_Left: edge = QRect(area.right() + 2, area.top(), 1, area.height()); break;
        }
        target = neighbour(edge, nullptr, key, m_root);
    }
    if (!target)
        return false;
    target->setFocus(Qt::OtherFocusReason);
    ensureVisible(target);
    return true;
}

bool RemoteKeys::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || m_dispatching || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!belongsToRoot(widget))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QWidget* focus = QApplication::focusWidget();
    const bool firstDelivery = widget == focus || (!focus && widget == widget->window());

    if (firstDelivery) {
        if (widget == m_root && type == QEvent::KeyPress && isBack(key->key())) {
            // The root itself has the focus: nothing below can have used the key.
            if (!key->isAutoRepeat())
                emit backRequested();
            return true;
        }
        return type == QEvent::KeyPress ? onKeyPress(widget, key) : onKeyRelease(widget, key);
    }

    // The key went up the parent chain unused and now reaches the root.
    if (widget == m_root && type == QEvent::KeyPress) {
        if (isBack(key->key())) {
            if (!key->isAutoRepeat())
                emit backRequested();
            return true;
        }
        if (key->key() == Qt::Key_Select) {
            // An activation no element handled itself (in practice a text field).
            if (!key->isAutoRepeat())
                requestKeyboard();
            return true;
        }
    }
    return false;
}

bool RemoteKeys::onKeyPress(QWidget* target, QKeyEvent* event)
{
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;

    if (isBack(key) && isLineField(target) && onSearchBack(static_cast<QLineEdit*>(target), event))
        return true;

    if (isArrow(key) && plain) {
        if (isLineField(target)) {
            // Left and right move the cursor; up and down leave the field.
            if (key == Qt::Key_Left || key == Qt::Key_Right)
                return false;
            moveFocus(key);
            return true;
        }
        if (ownsArrows(target)) {
            // Let the widget use the arrow first; move on only when it has no use for it.
            QKeyEvent copy(event->type(), key, event->modifiers(), event->text(), event->isAutoRepeat(),
                ushort(event->count()));
            copy.setAccepted(true);
            m_dispatching = true;
            static_cast<QObject*>(target)->event(&copy);
            m_dispatching = false;
            if (copy.isAccepted())
                return true;
            return moveFocus(key);
        }
        // A tile, a button, anything else: arrows move the focus. When nothing lies in that
        // direction the key goes on (a scroll area may still scroll).
        return moveFocus(key);
    }

    if (key == Qt::Key_Select || ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain)) {
        if (qobject_cast<FocusTile*>(target))
            return false; // tiles activate themselves on release
        if (auto* button = qobject_cast<QAbstractButton*>(target)) {
            if (!event->isAutoRepeat())
                m_selectPressedOn = button;
            return true;
        }
        if (key == Qt::Key_Select && isLineField(target)) {
            if (!event->isAutoRepeat())
                requestKeyboard();
            return true;
        }
    }
    return false;
}

bool RemoteKeys::onSearchBack(QLineEdit* field, QKeyEvent* event)
{
    const QVariant lists = field->property(kSearchListsProperty);
    if (!lists.isValid())
        return false;
    // One press, one step: a held key neither clears and leaves nor runs on out of the section.
    if (event->isAutoRepeat())
        return true;
    if (!field->text().isEmpty()) {
        field->clear();
        return true;
    }
    for (const QPointer<QWidget>& list : lists.value<WidgetRefs>()) {
        if (QWidget* target = returnTargetIn(list)) {
            target->setFocus(Qt::OtherFocusReason);
            ensureVisible(target);
            return true;
        }
    }
    return false;
}

bool RemoteKeys::onKeyRelease(QWidget* target, QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto* button = qobject_cast<QAbstractButton*>(target);
        if (!button || qobject_cast<FocusTile*>(target))
            return key == Qt::Key_Select && isLineField(target);
        if (!event->isAutoRepeat() && m_selectPressedOn == button) {
            m_selectPressedOn = nullptr;
            if (button->isEnabled())
                button->click();
        }
        return true;
    }
    return false;
}

bool RemoteKeys::isRecallKey(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_LastNumberRedial)
        return true;
    return event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
