#include "screens/player/channel_list_panel.h"

#include "l10n.h"
#include "player/playback_session.h"
#include "services/guide/guide_data.h"
#include "services/guide/stored_now_next.h"
#include "theme/focus_look.h"
#include "theme/xt.h"
#include "widgets/input/remote_keys.h"
#include "widgets/paint/shaped_text.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPadding = 16;
constexpr int kHeaderHeight = 56;
constexpr int kFootHeight = 120;

QString timeRange(const EpgEntry& entry)
{
    const QLocale locale = QLocale::c();
    // In a left-to-right isolate: the times keep their order beside an Arabic title.
    return Tr::isolatedLtr(locale.toString(entry.start().time(), QStringLiteral("HH:mm")) + QStringLiteral(" – ")
                           + locale.toString(entry.end().time(), QStringLiteral("HH:mm")));
}

}  // namespace

ChannelListPanel::ChannelListPanel(PlaybackSession* session, const GuideData* guide, const QString& language,
                                   QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_guide(guide)
    , m_language(Tr::resolveLanguage(language))
{
    setObjectName(QStringLiteral("channelListPanel"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty("remoteOwnArrows", true);
    RemoteKeys::setFocusScope(this);
    setAccessibleName(Tr::tr(m_language, QStringLiteral("channels")));
    hide();
}

void ChannelListPanel::open()
{
    m_programmes.clear();
    m_cursor = m_session->index();
    m_first = 0;
    show();
    raise();
    keepCursorInSight();
    setFocus(Qt::OtherFocusReason);
    update();
}

void ChannelListPanel::close()
{
    if (!isVisible())
        return;
    const bool hadFocus = hasFocus();
    hide();
    m_programmes.clear();
    if (hadFocus && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    emit closed();
}

void ChannelListPanel::setCursor(int row)
{
    const int count = int(m_session->items().size());
    if (count == 0)
        return;
    m_cursor = ((row % count) + count) % count;
    keepCursorInSight();
    update();
}

int ChannelListPanel::rowsInSight() const
{
    return qMax(1, listRect().height() / kRowHeight);
}

QList<EpgEntry> ChannelListPanel::programmesOf(int row)
{
    const QList<PlayItem>& items = m_session->items();
    if (row < 0 || row >= items.size())
        return {};
    const QString& id = items.at(row).epgId;
    if (id.isEmpty() || !m_guide || !m_guide->hasChannel(id))
        return {};
    auto found = m_programmes.constFind(id);
    if (found == m_programmes.constEnd())
        found = m_programmes.insert(id, storedNowAndNext(*m_guide, id, QDateTime::currentDateTimeUtc(), 2));
    return *found;
}

void ChannelListPanel::keepCursorInSight()
{
    const int page = rowsInSight();
    if (m_cursor < m_first)
        m_first = m_cursor;
    else if (m_cursor >= m_first + page)
        m_first = m_cursor - page + 1;
    m_first = qBound(0, m_first, qMax(0, int(m_session->items().size()) - page));
}

void ChannelListPanel::activate()
{
    const int row = m_cursor;
    close();
    m_session->playIndex(row);
}

void ChannelListPanel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        setCursor(m_cursor - 1);
        break;
    case Qt::Key_Down:
        setCursor(m_cursor + 1);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_ChannelUp:
        setCursor(qMax(0, m_cursor - rowsInSight()));
        break;
    case Qt::Key_PageDown:
    case Qt::Key_ChannelDown:
        setCursor(qMin(int(m_session->items().size()) - 1, m_cursor + rowsInSight()));
        break;
    case Qt::Key_Home:
        setCursor(0);
        break;
    case Qt::Key_End:
        setCursor(int(m_session->items().size()) - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (!event->isAutoRepeat())
            activate();
        break;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        if (!event->isAutoRepeat())
            close();
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        break;  // the panel keeps the focus: sideways there is nothing to reach
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ChannelListPanel::mousePressEvent(QMouseEvent* event)
{
    const QRect list = listRect();
    if (!list.contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    const int row = m_first + (event->position().toPoint().y() - list.top()) / kRowHeight;
    if (row >= 0 && row < m_session->items().size()) {
        if (row == m_cursor)
            activate();
        else
            setCursor(row);
    }
    event->accept();
}

QRect ChannelListPanel::listRect() const
{
    return QRect(kPadding, kHeaderHeight, width() - 2 * kPadding, height() - kHeaderHeight - kFootHeight - kPadding);
}

QRect ChannelListPanel::footRect() const
{
    return QRect(kPadding, height() - kFootHeight - kPadding / 2, width() - 2 * kPadding, kFootHeight);
}

void ChannelListPanel::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto mirrored = [&](const QRect& r) {
        return rtl ? QRect(width() - r.right() - 1, r.top(), r.width(), r.height()) : r;
    };
    const Qt::Alignment start = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor back = xt.background;
    back.setAlpha(225);
    p.fillRect(rect(), back);

    QFont title = font();
    title.setPixelSize(22);
    title.setBold(true);
    QFont name = font();
    name.setPixelSize(17);
    name.setBold(true);
    QFont small = font();
    small.setPixelSize(14);

    p.setFont(title);
    p.setPen(xt.text);
    p.drawText(mirrored(QRect(kPadding + 4, 0, width() - 2 * kPadding, kHeaderHeight)), int(start | Qt::AlignVCenter),
               Tr::tr(m_language, QStringLiteral("channels")));

    const QList<PlayItem>& items = m_session->items();
    const QRect list = listRect();
    const int last = qMin(int(items.size()), m_first + rowsInSight());
    for (int row = m_first; row < last; ++row) {
        const PlayItem& item = items.at(row);
        const QRect cell(list.left(), list.top() + (row - m_first) * kRowHeight, list.width(), kRowHeight - 4);
        const bool focused = row == m_cursor && hasFocus();
        const bool playing = row == m_session->index();
        const QRectF body(mirrored(cell));
        p.setPen(Qt::NoPen);
        p.setBrush(FocusLook::fill(xt, xt.tile, playing, row == m_cursor));
        p.drawRoundedRect(body, 10, 10);
        if (playing)
            FocusLook::paintSelectionBar(p, body, layoutDirection(), xt);
        if (focused)
            FocusLook::paintRing(p, body, 10, xt);
        p.setFont(small);
        p.setPen(xt.secondaryText);
        p.drawText(mirrored(QRect(cell.left() + 10, cell.top(), 52, cell.height())), Qt::AlignCenter, item.number);
        const QRect text = mirrored(QRect(cell.left() + 66, cell.top() + 6, cell.width() - 76, cell.height() - 12));
        QString now;
        for (const EpgEntry& entry : programmesOf(row)) {
            if (entry.isNow()) {
                now = entry.title();
                break;
            }
        }
        p.setFont(name);
        p.setPen(xt.text);
        const QRect nameRect = now.isEmpty() ? text : QRect(text.left(), text.top(), text.width(), text.height() / 2 + 2);
        // Names are shaped in their own direction (an English name in the Arabic interface
        // reads left to right) and placed at the interface's side.
        const QFontMetrics nameMetrics(name);
        ShapedText::draw(p, QRect(nameRect.left(), nameRect.center().y() - nameMetrics.height() / 2, nameRect.width(),
                                  nameMetrics.height()),
                         ShapedText::lines(item.title, name, nameRect.width(), 1, layoutDirection()), name, start);
        if (!now.isEmpty()) {
            p.setFont(small);
            p.setPen(xt.secondaryText);
            const QRect nowRect(text.left(), text.top() + text.height() / 2, text.width(), text.height() / 2);
            p.drawText(nowRect, int(start | Qt::AlignVCenter), p.fontMetrics().elidedText(now, Qt::ElideRight, nowRect.width()));
        }
    }

    // The cursor's channel: its programme now and next.
    const QRect foot = footRect();
    p.setPen(QPen(xt.hairline, 1));
    p.drawLine(mirrored(QRect(foot.left(), foot.top(), foot.width(), 1)).topLeft(),
               mirrored(QRect(foot.left(), foot.top(), foot.width(), 1)).topRight());
    if (m_cursor < 0 || m_cursor >= items.size())
        return;
    const QList<EpgEntry> programmes = programmesOf(m_cursor);
    p.setFont(name);
    p.setPen(xt.text);
    const int line = 26;
    p.drawText(mirrored(QRect(foot.left() + 4, foot.top() + 8, foot.width() - 8, line)), int(start | Qt::AlignVCenter),
               p.fontMetrics().elidedText(items.at(m_cursor).number + QStringLiteral("  ") + items.at(m_cursor).title,
                                          Qt::ElideRight, foot.width() - 8));
    p.setFont(small);
    int y = foot.top() + 8 + line;
    for (int i = 0; i < programmes.size() && i < 2; ++i) {
        const EpgEntry& entry = programmes.at(i);
        const QString label = entry.isNow() ? Tr::tr(m_language, QStringLiteral("epgNow")) : Tr::tr(m_language, QStringLiteral("epgNext"));
        p.setPen(i == 0 ? xt.text : xt.secondaryText);
        const QString textLine = label + QStringLiteral("  ") + timeRange(entry) + QStringLiteral("  ") + entry.title();
        p.drawText(mirrored(QRect(foot.left() + 4, y, foot.width() - 8, line)), int(start | Qt::AlignVCenter),
                   p.fontMetrics().elidedText(textLine, Qt::ElideRight, foot.width() - 8));
        y += line;
    }
}
