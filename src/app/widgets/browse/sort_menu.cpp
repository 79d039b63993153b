#include "widgets/browse/sort_menu.h"

#include "theme/xt.h"
#include "widgets/controls/label_fit.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kGap = 8;        // between the button and the panel
constexpr int kMinWidth = 280;
constexpr int kEdge = 12;      // the panel keeps this far from the host's edges

} // namespace

SortMenu::SortMenu(QWidget* host, QWidget* anchor, const QStringList& modes, const QStringList& labels,
                   const QString& current)
    : QWidget(host)
    , m_modes(modes)
    , m_current(current)
    , m_anchor(anchor)
{
    setObjectName(QStringLiteral("sortMenu"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("sortMenuPanel"));
    RemoteKeys::setFocusScope(m_panel);
    const Xt xt = Xt::of(host ? host : this);
    m_panel->setStyleSheet(QStringLiteral("QFrame#sortMenuPanel { background-color: %1; border-radius: 18px;"
                                          " border: 1px solid %2; }"
                                          " QScrollArea#sortMenuScroll, QScrollArea#sortMenuScroll > QWidget > QWidget"
                                          " { background: transparent; }")
                               .arg(xt.card.name(), xt.hairline.name()));
    // The tiles scroll inside the panel when they are more than the window's height holds;
    // the focused one is always scrolled into sight.
    auto* frame = new QVBoxLayout(m_panel);
    frame->setContentsMargins(10, 10, 10, 10);
    m_scroll = new QScrollArea(m_panel);
    m_scroll->setObjectName(QStringLiteral("sortMenuScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    // Room for a focused tile's lift and ring inside the scrolled area.
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    m_scroll->setWidget(content);
    frame->addWidget(m_scroll);
    for (qsizetype i = 0; i < modes.size(); ++i) {
        const QString mode = modes.at(i);
        auto* tile = new ChoiceTile(labels.value(i), mode == current, [this, mode] { choose(mode); }, content);
        tile->setObjectName(QStringLiteral("sort_") + mode);
        tile->setFocusScale(1.02);
        tile->setAccessibleName(labels.value(i));
        // A list reads from its start edge, unlike the centred chips.
        if (auto* label = tile->findChild<QLabel*>())
            alignToStart(label);
        column->addWidget(tile);
        m_tiles.append(tile);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (auto* tile = qobject_cast<ChoiceTile*>(now); tile && m_tiles.contains(tile))
            m_scroll->ensureWidgetVisible(tile, 0, 8);
    });
    if (host)
        host->installEventFilter(this);
    // A menu whose button goes (its screen is left or deleted) goes with it.
    if (anchor) {
        anchor->installEventFilter(this);
        connect(anchor, &QObject::destroyed, this, [this] {
            m_anchor = nullptr;
            close();
        });
    }
}

QWidget* SortMenu::hostFor(QWidget* anchor)
{
    QWidget* host = anchor;
    while (host && host->parentWidget() && !host->parentWidget()->isWindow())
        host = host->parentWidget();
    return host;
}

ChoiceTile* SortMenu::tile(const QString& mode) const
{
    const qsizetype at = m_modes.indexOf(mode);
    return at >= 0 ? m_tiles.value(at) : nullptr;
}

void SortMenu::open()
{
    place();
    show();
    raise();
    ChoiceTile* first = tile(m_current);
    if (!first && !m_tiles.isEmpty())
        first = m_tiles.first();
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

void SortMenu::close()
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    if (m_anchor && m_anchor->isVisible())
        m_anchor->setFocus(Qt::OtherFocusReason);
    emit closed();
    deleteLater();
}

void SortMenu::choose(const QString& mode)
{
    if (m_closing)
        return;
    // Closed first: the focus is back on the button when the screen reloads for the new mode.
    close();
    emit chosen(mode);
}

void SortMenu::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    setGeometry(host->rect());
    // The panel as tall as its tiles, or as the window allows with the tiles scrolling.
    const QMargins frame = m_panel->layout()->contentsMargins();
    const QSize content = m_scroll->widget()->sizeHint();
    const QSize hint(content.width() + frame.left() + frame.right() + m_scroll->verticalScrollBar()->sizeHint().width(),
                     content.height() + frame.top() + frame.bottom());
    const int width = std::min(std::max({kMinWidth, hint.width(), m_anchor ? m_anchor->width() : 0}),
                               std::max(kMinWidth, host->width() - 2 * kEdge));
    QRect button = m_anchor ? QRect(m_anchor->mapTo(host, QPoint(0, 0)), m_anchor->size()) : QRect();
    int top = button.isValid() ? button.bottom() + 1 + kGap : kEdge;
    const int height = std::min(hint.height(), std::max(120, host->height() - top - kEdge));
    if (top + height > host->height() - kEdge)
        top = std::max(kEdge, host->height() - kEdge - height);
    QRect panel(0, top, width, height);
    // The panel's start edge on the button's start edge, kept inside the host.
    if (isRightToLeft())
        panel.moveRight(button.isValid() ? button.right() : host->width() - 1 - kEdge);
    else
        panel.moveLeft(button.isValid() ? button.left() : kEdge);
    if (panel.left() < kEdge)
        panel.moveLeft(kEdge);
    if (panel.right() > host->width() - 1 - kEdge)
        panel.moveRight(host->width() - 1 - kEdge);
    m_panel->setGeometry(panel);
}

void SortMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 89)); // 35 % black, as the other menus
}

void SortMenu::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()))
        QTimer::singleShot(0, this, [this] { close(); });
}

void SortMenu::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        if (!event->isAutoRepeat())
            close();
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // At the list's ends and across it the focus stays in the menu.
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool SortMenu::focusNextPrevChild(bool next)
{
    // Tab cycles through the menu's tiles only.
    if (m_tiles.isEmpty())
        return true;
    qsizetype at = m_tiles.indexOf(qobject_cast<ChoiceTile*>(QApplication::focusWidget()));
    at = at < 0 ? 0 : (at + (next ? 1 : -1) + m_tiles.size()) % m_tiles.size();
    m_tiles[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool SortMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        place();
    else if (watched == m_anchor && event->type() == QEvent::Hide)
        close();
    return QWidget::eventFilter(watched, event);
}
