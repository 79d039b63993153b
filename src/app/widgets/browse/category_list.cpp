/*
 * Puts a header strip with two buttons above the view that draws the rows, and passes the view's
 * selections and moves on to callbacks installed by the owner. The move callback is the switch for
 * reordering: without it the strip is hidden and setReordering(true) is refused. updateHeader()
 * derives the header's texts and visibility from the mode, the callbacks and the language, so it
 * runs after a change to one of these. The selected row gets the focus once through
 * applyAutofocus(), tried when rows arrive and after the widget is shown, and later whenever the
 * refocus counter signals.
 */
#include "widgets/browse/category_list.h"

#include "l10n.h"
#include "theme/xt.h"
#include "widgets/browse/category_view.h"
#include "widgets/input/focus_tile.h"
#include "theme/icons.h"
#include "widgets/input/section_nav.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString textOf(const QWidget* w, const QString& lang, const char* key)
{
    // A language that was set wins; an empty one falls back to the layout, so a right-to-left
    // widget reads "ar" texts.
    const QString l = lang.isEmpty() ? (w->isRightToLeft() ? QStringLiteral("ar") : QStringLiteral("en")) : lang;
    return Tr::tr(l, QString::fromLatin1(key));
}

// A small header button: icon and label on a transparent tile, radius 10, focus scale 1.05.
FocusTile* smallButton(QWidget* parent, QLabel** icon, QLabel** label)
{
    auto* tile = new FocusTile(parent);
    tile->setRadius(10);
    tile->setFocusScale(1.05);
    tile->setFlat(true);
    tile->setColor(QColor(Qt::transparent));
    tile->setPadding(QMargins(8, 4, 8, 4));
    auto* row = new QWidget(tile);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    *icon = new QLabel(row);
    (*icon)->setFont(Icons::font(16));
    *label = new QLabel(row);
    QFont f = (*label)->font();
    f.setPixelSize(12);
    f.setBold(true);
    (*label)->setFont(f);
    layout->addWidget(*icon);
    layout->addWidget(*label);
    tile->setChild(row);
    return tile;
}

} // namespace

CategoryList::CategoryList(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(6, 0, 6, 0);
    header->setSpacing(4);
    m_edit = smallButton(m_header, &m_editIcon, &m_editLabel);
    m_edit->setObjectName(QStringLiteral("editOrder"));
    // The mode is read at activation time, so this one button both enters and leaves reordering.
    m_edit->setOnActivate([this] { setReordering(!m_reordering); });
    QLabel* resetIcon = nullptr;
    QLabel* resetLabel = nullptr;
    m_reset = smallButton(m_header, &resetIcon, &resetLabel);
    m_reset->setObjectName(QStringLiteral("resetOrder"));
    m_reset->setOnActivate([this] {
        if (m_onReset) {
            // A copy is called, because the owner may install another callback from inside this
            // one and would then replace a function that is still running.
            auto callback = m_onReset;
            callback();
        }
    });
    resetIcon->setText(Icons::glyph(QStringLiteral("restart_alt")));
    // No member holds this label; updateHeader() finds it by this name.
    resetLabel->setObjectName(QStringLiteral("resetLabel"));
    header->addWidget(m_edit);
    header->addWidget(m_reset);
    header->addStretch(1);
    layout->addWidget(m_header);

    m_view = new CategoryView(this);
    m_view->onSelect = [this](const QString& id) {
        if (m_onSelect) {
            auto callback = m_onSelect;
            callback(id);
        }
    };
    m_view->onMove = [this](const QString& id, int step) { moveItem(id, step); };
    layout->addWidget(m_view, 1);
    setFocusProxy(m_view);
    // No move callback is set yet, so this first pass hides the strip.
    updateHeader();
}

CategoryList::~CategoryList()
{
    disconnect(m_counterConnection);
}

void CategoryList::setRows(const QList<CategoryItem>& rows, const QString& selectedId)
{
    m_selectedId = selectedId;
    // The selected id goes in before the rows, as the view falls back to it when the row under the
    // cursor has gone.
    m_view->setSelectedId(selectedId);
    m_view->setRows(rows);
    // The cursor follows the selection only while the view lacks the focus; a user moving through
    // the rows keeps their place.
    if (m_view->currentRow() < 0 || (!m_view->hasFocus() && m_view->currentId() != selectedId))
        m_view->setCurrent(selectedId);
    applyAutofocus();
}

void CategoryList::setOnSelect(SelectCallback callback)
{
    m_onSelect = std::move(callback);
}

void CategoryList::setOnMove(MoveCallback callback)
{
    m_onMove = std::move(callback);
    // Leaving the mode still works with the callback already empty, since the guard in
    // setReordering() only stops turning it on.
    if (!m_onMove && m_reordering)
        setReordering(false);
    updateHeader();
}

void CategoryList::setOnReset(std::function<void()> callback)
{
    const bool had = bool(m_onReset);
    m_onReset = std::move(callback);
    if (had != bool(m_onReset))
        updateHeader();
}

void CategoryList::setRefocusCounter(ObservableCounter* counter)
{
    if (counter == m_counter)
        return;
    // Otherwise the previous counter would go on calling restoreFocus().
    disconnect(m_counterConnection);
    m_counter = counter;
    if (counter)
        m_counterConnection = connect(counter, &ObservableCounter::changed, this, [this] { restoreFocus(); });
}

void CategoryList::setLanguage(const QString& lang)
{
    if (lang == m_lang)
        return;
    m_lang = lang;
    updateHeader();
}

void CategoryList::setReordering(bool on)
{
    if (on && !m_onMove)
        return;
    m_reordering = on;
    m_view->setReordering(on);
    updateHeader();
}

void CategoryList::updateHeader()
{
    m_header->setVisible(bool(m_onMove));
    m_editIcon->setText(Icons::glyph(m_reordering ? QStringLiteral("check") : QStringLiteral("swap_vert")));
    m_editLabel->setText(textOf(this, m_lang, m_reordering ? "orderDone" : "editOrder"));
    if (auto* label = m_reset->findChild<QLabel*>(QStringLiteral("resetLabel")))
        label->setText(textOf(this, m_lang, "resetOrder"));
    const bool showReset = m_reordering && bool(m_onReset);
    // The focus moves to the edit button before the reset button is hidden, so that Qt doesn't
    // pick the next widget itself.
    if (!showReset && m_reset->hasFocus())
        m_edit->setFocus();
    m_reset->setVisible(showReset);
}

void CategoryList::moveItem(const QString& id, int step)
{
    if (m_onMove) {
        auto callback = m_onMove;
        callback(id, step);
    }
    // Runs from the event loop, once the callback has returned and any rows it set are in place;
    // 0.5 centres the moved row.
    QTimer::singleShot(0, this, [this] {
        if (QApplication::focusWidget())
            m_view->scrollToCurrent(0.5, 150);
    });
}

void CategoryList::restoreFocus()
{
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        // With the selected row absent, the focus stays where it is.
        if (!m_view->setCurrent(m_selectedId))
            return;
        m_view->setFocus(Qt::OtherFocusReason);
        m_view->scrollToCurrent(0.3);
    });
}

void CategoryList::applyAutofocus()
{
    if (m_autofocusDone || !isVisible())
        return;
    if (!m_view->setCurrent(m_selectedId))
        return;
    // Set only on success, so a try made while hidden or before the selected row exists is
    // repeated by the next setRows() or show.
    m_autofocusDone = true;
    m_view->setFocus(Qt::OtherFocusReason);
}

void CategoryList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { applyAutofocus(); });
}

void CategoryList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange)
        updateHeader();
}
