#include "widgets/browse/sort_button.h"

#include "l10n.h"
#include "services/browse/catalog_sort.h"
#include "theme/focus_highlight.h"
#include "theme/focus_look.h"
#include "theme/xt.h"
#include "theme/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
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
    m_label->setText(Tr::tr(languageCode(), QStringLiteral("sort_") + currentMode()));
    setToolTip(Tr::tr(languageCode(), QStringLiteral("sort")));
}

QMenu* SortButton::buildMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    const QString current = currentMode();
    QPointer<SortButton> self(const_cast<SortButton*>(this));
    for (const QString& mode : sortModes()) {
        QAction* action = menu->addAction(Tr::tr(languageCode(), QStringLiteral("sort_") + mode));
        action->setCheckable(true);
        action->setChecked(mode == current);
        action->setData(mode);
        QObject::connect(action, &QAction::triggered, menu, [self, mode] {
            if (self)
                self->choose(mode);
        });
    }
    return menu;
}

void SortButton::choose(const QString& mode)
{
    emit modeChosen(mode);
    refreshText();
    if (m_onChanged) {
        auto callback = m_onChanged;
        callback();
    }
}

void SortButton::openMenu()
{
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(mapToGlobal(QPoint(0, height())));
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
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 14, 14);
}
