/*
 * Draws the sort box, opens its menu and reports the choice. The button does not store a chosen
 * mode itself: choose() emits modeChosen() and then rereads m_mode, so the label changes only once
 * a listener has called setMode(). The menu deletes itself after closing, which is why it is held
 * through a QPointer and checked with isClosing(). Keys open it on release, and only when the
 * matching press was seen here.
 */
#include "widgets/browse/sort_button.h"

#include "l10n.h"
#include "services/browse/catalog_sort.h"
#include "theme/focus_highlight.h"
#include "theme/focus_look.h"
#include "theme/xt.h"
#include "theme/icons.h"
#include "widgets/browse/sort_menu.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>

SortButton::SortButton(std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(44);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 0, 10, 0);
    layout->setSpacing(8);
    m_icon = new QLabel(Icons::glyph(QStringLiteral("sort")), this);
    m_icon->setFont(Icons::font(20));
    m_label = new QLabel(this);
    m_arrow = new QLabel(Icons::glyph(QStringLiteral("arrow_drop_down")), this);
    m_arrow->setFont(Icons::font(22));
    layout->addWidget(m_icon);
    layout->addWidget(m_label);
    layout->addWidget(m_arrow);
    refreshText();
}

void SortButton::setMode(const QString& mode)
{
    m_mode = mode;
    refreshText();
}

void SortButton::setLanguage(const QString& language)
{
    m_language = language;
    refreshText();
}

QString SortButton::languageCode() const
{
    return Tr::resolveLanguage(m_language);
}

QString SortButton::currentMode() const
{
    return m_mode;
}

QString SortButton::labelText() const
{
    return m_label->text();
}

void SortButton::refreshText()
{
    // The text key is built from the mode, as in "sort_server", so each mode needs a translation
    // under that name.
    m_label->setText(Tr::tr(languageCode(), QStringLiteral("sort_") + currentMode()));
    setToolTip(Tr::tr(languageCode(), QStringLiteral("sort")));
}

void SortButton::choose(const QString& mode)
{
    // Directly connected slots run before emit returns, so a setMode() made there is already in
    // place for the lines below.
    emit modeChosen(mode);
    refreshText();
    if (m_onChanged) {
        // The copy keeps the function alive while it runs, even if it leads to this button being
        // deleted. No member may be touched after the call.
        auto callback = m_onChanged;
        callback();
    }
}

SortMenu* SortButton::openMenu()
{
    // A closing menu still exists until its deferred deletion runs; it counts as gone, and a new
    // one takes its place.
    if (m_menu && !m_menu->isClosing())
        return m_menu;
    QStringList modes;
    QStringList labels;
    for (const QString& mode : sortModes()) {
        modes.append(mode);
        labels.append(Tr::tr(languageCode(), QStringLiteral("sort_") + mode));
    }
    // The menu is a child of the host, not of the button, so it can cover the screen; the button
    // is passed as the anchor for its place and for the focus on closing.
    m_menu = new SortMenu(SortMenu::hostFor(this), this, modes, labels, currentMode());
    QPointer<SortButton> self(this);
    connect(m_menu, &SortMenu::chosen, this, [self](const QString& mode) {
        if (self)
            self->choose(mode);
    });
    m_menu->open();
    return m_menu;
}

SortMenu* SortButton::menu() const
{
    return m_menu && !m_menu->isClosing() ? m_menu.data() : nullptr;
}

void SortButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select || key == Qt::Key_Space) {
        if (!event->isAutoRepeat())
            m_pressedKey = key;
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SortButton::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select || key == Qt::Key_Space) {
        event->accept();
        // SortMenu::close() gives the focus back to this button, so a release can arrive without
        // its press; m_pressedKey is then 0 and the menu stays shut. Repeats from a held key are
        // skipped as well.
        if (!event->isAutoRepeat() && m_pressedKey == key) {
            m_pressedKey = 0;
            openMenu();
        }
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void SortButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A release after dragging off the button opens nothing.
    if (rect().contains(event->position().toPoint()))
        openMenu();
}

void SortButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void SortButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Forgets a press whose release may go elsewhere, so a later release cannot complete it.
    m_pressedKey = 0;
    update();
}

void SortButton::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = hasFocus() && FocusHighlight::showsFocus();
    p.setPen(focused ? QPen(xt.focusRing, FocusLook::kRingWidth) : QPen(xt.hairline, 1));
    p.setBrush(FocusLook::fill(xt, xt.card, false, focused));
    // A pen is centred on its outline, so the inset of 1.5 keeps strokes up to 3 wide inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 14, 14);
}
