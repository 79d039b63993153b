/*
 * Shows a list of channels that are painted, not built from widgets: the model reads the view's
 * own rows and the delegate draws logo, name, position and heart. The cursor is the base view's
 * current index and covers whole rows; keys and clicks end in activateRow(), and the owner hears
 * of them through callbacks that carry row numbers. Moving the cursor with the focus in the list,
 * or entering the list, reports the row through onCurrentChanged. m_logos holds the logo addresses
 * of the rows around the visible area; it is refreshed before painting and decides which arriving
 * images cause a repaint.
 */
#include "widgets/browse/channel_list_view.h"

#include "theme/focus_highlight.h"
#include "theme/xt.h"
#include "theme/icons.h"
#include "widgets/images/image_loader.h"
#include "widgets/images/net_image.h"
#include "widgets/paint/shaped_text.h"
#include "widgets/paint/tile_painter.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

constexpr int kHeart = 36;
constexpr int kLogo = 44;


// F on a keyboard, the favourites key of a remote.
bool isFavoriteKey(const QKeyEvent* event)
{
    if (event->key() == Qt::Key_Favorites)
        return true;
    // The keypad flag is masked out; with Shift, Ctrl or another modifier held, F isn't the
    // favourites key.
    return event->key() == Qt::Key_F && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

// A thin window onto the view's m_channels. Replacing that list has to go through reset(), or the
// base view would keep indexes into the old one.
class ChannelListView::Model : public QAbstractListModel
{
public:
    explicit Model(ChannelListView* view) : QAbstractListModel(view), m_view(view) {}
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(m_view->m_channels.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_view->m_channels.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_view->m_channels.at(index.row()).name();
        return {};
    }
    void reset(const std::function<void()>& change)
    {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    ChannelListView* m_view;
};

// Draws a row from both ends inwards: the logo at the start side, the heart at the end side, then
// the two text lines in the space between. The favourite state and the archive mark are asked for
// at paint time, so a repaint is enough to show a change in them.
class ChannelDelegate : public QStyledItemDelegate
{
public:
    explicit ChannelDelegate(ChannelListView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The gap below a row is part of its cell; partRect() cuts it off again.
        return QSize(200, ChannelListView::kRowHeight + ChannelListView::kRowGap);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const LiveStream& channel = m_view->m_channels.at(row);
        const Xt xt = Xt::of(m_view);
        const bool rtl = m_view->isRightToLeft();
        const bool focusShown = m_view->hasFocus() && FocusHighlight::showsFocus();
        const bool isCurrent = m_view->currentIndex().row() == row;
        // The previewed channel is marked only while the list has the focus or in touch mode, so
        // the mark goes away when the focus moves elsewhere.
        const bool selected = channel.id() == m_view->m_previewedId
            && (m_view->hasFocus() || FocusHighlight::mode() == FocusHighlight::Mode::Touch);

        const QRect rowRect = m_view->partRect(row, ChannelListView::Part::Row);
        TileLook look;
        look.radius = 16;
        look.focusScale = 1.02;
        look.selected = selected;
        look.focused = focusShown && isCurrent;
        look.hovered = option.state & QStyle::State_MouseOver;
        look.direction = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        const QRectF body = paintTile(*p, rowRect, look, xt);
        const QColor fg = xt.text;

        const QRectF inner = body.adjusted(10, 6, -10, -6);
        const Qt::LayoutDirection dir = rtl ? Qt::RightToLeft : Qt::LeftToRight;
        const QRect innerRect = inner.toRect();
        // Logo at the start side.
        const QRect logo = QStyle::visualRect(dir, innerRect,
                                              QRect(innerRect.left(), int(inner.center().y()) - kLogo / 2, kLogo, kLogo));
        // The well behind the logo, drawn once and copied like the row's tile.
        TileLook well;
        // Only the logo's background; the image is painted over it, 3 pixels further in on each
        // side.
        well.radius = 10;
        well.flat = true;
        well.color = xt.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12);
        paintTile(*p, QRectF(logo), well, xt);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        NetImage::paint(*p, QRectF(logo).adjusted(3, 3, -3, -3), channel.icon(), NetImage::Fit::Contain,
                        QStringLiteral("tv"), 6, m_view, xt, false);
        p->restore();

        // Heart at the end side.
        const QRect heart = m_view->partRect(row, ChannelListView::Part::Heart);
        // Without a predicate no channel counts as a favourite.
        const bool favorite = m_view->m_isFavorite && m_view->m_isFavorite(channel);
        TileLook heartLook;
        heartLook.radius = kHeart / 2.0;
        heartLook.flat = true;
        heartLook.color = QColor(Qt::transparent);
        const QRectF heartBody = paintTile(*p, heart, heartLook, xt);
        p->save();
        p->setFont(Icons::font(22));
        p->setPen(favorite ? QColor(0xE5, 0x39, 0x35) : fg);
        p->drawText(heartBody, Qt::AlignCenter,
                    Icons::glyph(favorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border")));
        p->restore();

        // Name and position between them.
        QRect text = innerRect;
        // Leaves 12 pixels beside the logo and 8 beside the heart; the two change sides in a
        // right-to-left layout.
        if (rtl)
            text.setLeft(heart.right() + 8), text.setRight(logo.left() - 12);
        else
            text.setLeft(logo.right() + 12), text.setRight(heart.left() - 8);
        p->save();
        QFont name = m_view->font();
        name.setPixelSize(15);
        name.setBold(true);
        QFont small = m_view->font();
        small.setPixelSize(12);
        const QFontMetrics fmName(name);
        const QFontMetrics fmSmall(small);
        // Centres both lines as one block. With heights of 18 and 15 around a centre of 33, the
        // name starts at 33 - 16 = 17 and the second line at 35.
        const int nameTop = text.center().y() - (fmName.height() + fmSmall.height()) / 2;
        p->setPen(fg);
        const Qt::Alignment align = rtl ? Qt::AlignRight : Qt::AlignLeft;
        ShapedText::draw(*p, QRect(text.left(), nameTop, text.width(), fmName.height()),
                         ShapedText::lines(channel.name(), name, text.width(), 1, p->layoutDirection()),
                         name, align);
        const QColor muted = xt.secondaryText;
        p->setFont(small);
        p->setPen(muted);
        const QString number = QString::number(channel.numberAt(row));
        const QRect second(text.left(), nameTop + fmName.height(), text.width(), fmSmall.height());
        // The alignment is already chosen for the layout; AlignAbsolute keeps Qt from swapping
        // left and right a second time.
        p->drawText(second, int(align | Qt::AlignAbsolute | Qt::AlignVCenter), number);
        const QString mark = m_view->m_archiveMark ? m_view->m_archiveMark(channel) : QString();
        if (!mark.isEmpty()) {
            // After the position, on the reading side, in the accent.
            const int skip = fmSmall.horizontalAdvance(number) + 12;
            // Starts the mark past the number and a gap of 12: a number 20 pixels wide moves it by
            // 32. What doesn't fit in the remaining width is elided.
            QRect markRect = second;
            if (rtl)
                markRect.setRight(second.right() - skip);
            else
                markRect.setLeft(second.left() + skip);
            p->setPen(xt.accent);
            p->drawText(markRect, int(align | Qt::AlignAbsolute | Qt::AlignVCenter),
                        fmSmall.elidedText(mark, Qt::ElideRight, markRect.width()));
        }
        p->restore();
    }

private:
    ChannelListView* m_view;
};

ChannelListView::ChannelListView(QWidget* parent)
    : QListView(parent)
    , m_model(new Model(this))
{
    setModel(m_model);
    setItemDelegate(new ChannelDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(ImageLoader::instance(), &ImageLoader::ready, this, [this](const QString& url) {
        // The loader is shared, so addresses wanted elsewhere arrive here too; the set lookup
        // drops them before any row is visited.
        if (!m_logos.contains(url))
            return;
        // Only the rows showing this logo are painted again.
        const auto [first, last] = rowsInSight();
        for (int row = first; row <= last; ++row)
            if (m_channels.at(row).icon() == url)
                viewport()->update(partRect(row, Part::Row));
    });
    connect(FocusHighlight::instance(), &FocusHighlight::modeChanged, viewport(), qOverload<>(&QWidget::update));
}

ChannelListView::~ChannelListView()
{
    // Requests are held under this view's pointer, so they are given up before it becomes invalid.
    ImageLoader::instance()->releaseAll(this);
}

void ChannelListView::setChannels(const QList<LiveStream>& channels, const QString& keepId)
{
    // Holds back onCurrentChanged while the list is swapped: the cursor changes made by the reset
    // and by the code below aren't the user's.
    m_settingChannels = true;
    m_model->reset([&] { m_channels = channels; });
    int row = -1;
    if (!keepId.isEmpty()) {
        // Compared as UTF-8, as held: no text conversion per row of a long list.
        const QByteArray keep = keepId.toUtf8();
        // The first channel with this id wins if there are several.
        for (qsizetype i = 0; i < m_channels.size(); ++i) {
            if (m_channels.at(i).idUtf8() == keep) {
                row = int(i);
                break;
            }
        }
    }
    // With no id to keep, or one that isn't in the new list, the view starts again at the top with
    // the first row current. An empty list leaves no current row.
    if (row < 0) {
        verticalScrollBar()->setValue(0);
        row = m_channels.isEmpty() ? -1 : 0;
    }
    if (row >= 0) {
        setCurrentIndex(m_model->index(row));
        scrollTo(m_model->index(row));
    }
    m_settingChannels = false;
    // Called directly, so logos of the former list are let go now and not at the next paint.
    updateLogos();
    viewport()->update();
}

void ChannelListView::setPreviewedId(const QString& id)
{
    if (id == m_previewedId)
        return;
    m_previewedId = id;
    viewport()->update();
}

void ChannelListView::setArchiveMark(std::function<QString(const LiveStream&)> markOf)
{
    m_archiveMark = std::move(markOf);
    viewport()->update();
}

QString ChannelListView::archiveMarkOf(int row) const
{
    if (!m_archiveMark || row < 0 || row >= m_channels.size())
        return QString();
    return m_archiveMark(m_channels.at(row));
}

void ChannelListView::setIsFavorite(std::function<bool(const LiveStream&)> isFavorite)
{
    m_isFavorite = std::move(isFavorite);
    viewport()->update();
}

void ChannelListView::refresh()
{
    viewport()->update();
}

int ChannelListView::currentRow() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

bool ChannelListView::setCurrentRow(int row)
{
    // An invalid row leaves the cursor where it was. A valid one is reported through
    // onCurrentChanged if the view has the focus, unlike the row chosen in setChannels().
    if (row < 0 || row >= m_channels.size())
        return false;
    setCurrentIndex(m_model->index(row));
    viewport()->update();
    return true;
}

QRect ChannelListView::partRect(int row, Part part) const
{
    // A row outside the list has an invalid index and so an empty rectangle, which callers can
    // test points against without a range check.
    QRect cell = visualRect(m_model->index(row));
    if (cell.isEmpty())
        return {};
    // Cuts off the gap, so a click between two rows hits neither.
    cell.setHeight(kRowHeight);
    if (part == Part::Row)
        return cell;
    // The heart sits inside the row, at its end side.
    const QRect heart(cell.right() - 14 - kHeart - 6, cell.top() + (kRowHeight - 12 - kHeart) / 2 + 3, kHeart + 6,
                      kHeart + 6);
    // The target is 42 pixels square, 6 more than kHeart. In a cell 300 wide starting at 0 it
    // spans 243 to 284; mirrored for right-to-left, 15 to 56.
    return QStyle::visualRect(layoutDirection(), cell, heart);
}

void ChannelListView::activateRow(int row, Part part)
{
    if (row < 0 || row >= m_channels.size())
        return;
    if (part == Part::Heart) {
        if (onToggleFavorite)
            onToggleFavorite(row);
        // The heart is drawn from m_isFavorite, so the repaint after the callback picks up the new
        // state.
        viewport()->update();
        return;
    }
    if (onActivate)
        onActivate(row);
}

void ChannelListView::activateCurrent()
{
    activateRow(currentRow(), Part::Row);
}

void ChannelListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    // Reported only for a valid row, outside setChannels(), and with the focus in the list; a row
    // set without the focus is reported later by focusInEvent().
    if (!m_settingChannels && current.isValid() && hasFocus() && onCurrentChanged)
        onCurrentChanged(current.row());
}

namespace {

// -1 or +1 for the keys that move a row (Shift with Up or Down, Channel Up or Down), else 0.
int moveStep(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_ChannelUp: return -1;
    case Qt::Key_ChannelDown: return 1;
    // Shift has to be the only modifier besides the keypad flag. Ctrl+Shift+Up gives 0 and then
    // acts as a plain Up in keyPressEvent().
    case Qt::Key_Up: return mods == Qt::ShiftModifier ? -1 : 0;
    case Qt::Key_Down: return mods == Qt::ShiftModifier ? 1 : 0;
    default: return 0;
    }
}

} // namespace

void ChannelListView::keyPressEvent(QKeyEvent* event)
{
    // The owner sees the key before the list does; returning true ends the handling here.
    if (onKey && onKey(event)) {
        event->accept();
        return;
    }
    const int key = event->key();
    // The favourites key shares the press and release handling of the activation keys;
    // keyReleaseEvent() tells them apart.
    if (KeyActivation::isActivationKey(key) || isFavoriteKey(event)) {
        m_activation.press(event);
        return;
    }
    const int row = currentRow();
    // Without onMove, Shift+Up and Shift+Down fall through and move the cursor. With it, the key
    // is consumed even when there is no current row.
    if (const int step = moveStep(event); step != 0 && onMove) {
        if (row >= 0)
            onMove(row, step);
        event->accept();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        const int next = row + (key == Qt::Key_Up ? -1 : 1);
        // At either end the key is passed to the parent, so the focus can leave the list.
        if (row < 0 || next < 0 || next >= m_channels.size()) {
            event->ignore();
            return;
        }
        setCurrentIndex(m_model->index(next));
        viewport()->update();
        event->accept();
        return;
    }
    // The row is the only stop: sideways the focus leaves the list (the heart answers the
    // mouse and the favourite key).
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

void ChannelListView::keyReleaseEvent(QKeyEvent* event)
{
    const bool favorite = isFavoriteKey(event);
    if (!KeyActivation::isActivationKey(event->key()) && !favorite) {
        QListView::keyReleaseEvent(event);
        return;
    }
    // The favourites key toggles the heart of the current row, though the cursor never rests on
    // the heart itself.
    if (m_activation.release(event))
        activateRow(currentRow(), favorite ? Part::Heart : Part::Row);
}

void ChannelListView::mousePressEvent(QMouseEvent* event)
{
    m_pressedRow = -1;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && partRect(index.row(), Part::Row).contains(pos)) {
        m_pressedRow = index.row();
        // The heart lies within the row's rectangle, so it is tested first; otherwise a click on
        // it would count as a click on the row.
        m_pressedPart = partRect(index.row(), Part::Heart).contains(pos) ? Part::Heart : Part::Row;
        // The focus is taken first, because currentChanged() reports the new row only while the
        // view has it.
        setFocus(Qt::MouseFocusReason);
        setCurrentIndex(index);
        viewport()->update();
    }
    event->accept();
}

void ChannelListView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint pos = event->position().toPoint();
    // Sliding off the pressed part cancels the click. If the list has become shorter meanwhile,
    // the missing row's empty rectangle contains no point.
    if (m_pressedRow >= 0 && partRect(m_pressedRow, m_pressedPart).contains(pos))
        activateRow(m_pressedRow, m_pressedPart);
    m_pressedRow = -1;
}

void ChannelListView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Entering the list shows the row under the cursor in the preview.
    if (currentRow() >= 0 && onCurrentChanged)
        onCurrentChanged(currentRow());
    viewport()->update();
}

void ChannelListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // A key held while the focus leaves must not act on a release that comes later.
    m_activation.reset();
    viewport()->update();
}

void ChannelListView::paintEvent(QPaintEvent* event)
{
    // Scrolling and resizing lead to a paint, so the set follows them from here. It is updated
    // before the rows are drawn, so a logo arriving for one of them passes the check in the ready
    // handler.
    updateLogos();
    QListView::paintEvent(event);
}

std::pair<int, int> ChannelListView::rowsInSight() const
{
    // A last row of -1 makes the callers' loops run zero times.
    if (m_channels.isEmpty() || viewport()->height() <= 0)
        return {0, -1};
    const QModelIndex top = indexAt(QPoint(4, 0));
    const int first = top.isValid() ? top.row() : 0;
    // The 2 extra rows cover those cut off at the edges. A viewport ten cells high with row 20 on
    // top gives 20 to 32, limited to the last channel.
    const int perPage = viewport()->height() / (kRowHeight + kRowGap) + 2;
    return {first, qMin(int(m_channels.size()) - 1, first + perPage)};
}

void ChannelListView::updateLogos()
{
    // The logos of the rows in sight are wanted; any other request of this view is let go.
    QSet<QString> wanted;
    const auto [first, last] = rowsInSight();
    for (int row = first; row <= last; ++row) {
        const QString icon = m_channels.at(row).icon();
        if (!icon.isEmpty())
            wanted.insert(icon);
    }
    ImageLoader* loader = ImageLoader::instance();
    // Compares the former set with the new one, so it has to run before m_logos is replaced.
    // Nothing is requested here; this step only releases.
    for (const QString& url : std::as_const(m_logos)) {
        if (!wanted.contains(url))
            loader->release(url, this);
    }
    m_logos = wanted;
}
