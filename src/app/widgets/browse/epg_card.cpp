/*
 * Fetches one channel's short guide and shows it as a list that is torn down and built again on
 * each change. A request runs as a coroutine; its answer is stored and the body is then rebuilt
 * from the stored entries, the count, the language and the clock, so no row is updated in place.
 * An unset entry list means the answer is pending, an empty one that there is nothing to list. A
 * generation number, raised with each request, ties an answer to the request it belongs to.
 */
#include "widgets/browse/epg_card.h"

#include "l10n.h"
#include "theme/xt.h"
#include "widgets/controls/badge.h"
#include "widgets/controls/busy_spinner.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/controls/label_fit.h"
#include "theme/icons.h"
#include "widgets/controls/progress_bar.h"
#include "widgets/paint/tile_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTickMs = 60'000;
// Ticks per fetch: 10 × 60,000 ms makes a new request every ten minutes; the nine ticks between
// only move the progress against the clock.
constexpr int kRefreshTicks = 10;

// A free coroutine that takes its arguments by value: the copies live in its frame across the
// wait, so a card that is destroyed or given another source meanwhile leaves it nothing dangling.
// Without a fetch there is no wait, and the empty list is delivered before the caller goes on.
QCoro::Task<> loadGuide(QPointer<EpgCard> card, quint64 generation,
                        std::function<QCoro::Task<QList<EpgEntry>>(QString, int)> fetch, QString streamId, int limit,
                        std::function<void(quint64, QList<EpgEntry>)> deliver)
{
    QList<EpgEntry> entries;
    if (fetch)
        entries = co_await fetch(streamId, limit);
    // The card may have been deleted during the wait; the pointer is null then and the answer is
    // dropped.
    if (card)
        deliver(generation, entries);
}

} // namespace

EpgCard::EpgCard(GuideSource source, const QString& streamId, int count, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
    , m_streamId(streamId)
    , m_count(count)
{
    setObjectName(QStringLiteral("epgCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_titleIcon = new QLabel(Icons::glyph(QStringLiteral("calendar_month")), this);
    m_titleIcon->setFont(Icons::font(18));
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    bold.setPixelSize(15);
    m_title->setFont(bold);
    header->addWidget(m_titleIcon);
    header->addWidget(m_title, 1);
    layout->addLayout(header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(8);
    layout->addWidget(m_body);
    // Takes the spare height, so a short list stays under the title instead of spreading out.
    layout->addStretch(1);

    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &EpgCard::refreshNow);
    // Needs the title label and the body layout made above, since it sets the one and fills the
    // other.
    setLanguage(m_lang);
    reloadGuide();
    m_timer->start();
}

EpgCard::~EpgCard()
{
    m_timer->stop();
}

void EpgCard::setChannel(GuideSource source, const QString& streamId)
{
    // Compared before the new source is moved in. The source is stored even when nothing changed,
    // so the next fetch goes through the new callable while the guide on show stays.
    const bool changed = streamId != m_streamId || source.key != m_source.key;
    m_source = std::move(source);
    if (!changed)
        return;
    m_streamId = streamId;
    reloadGuide();
}

void EpgCard::setCount(int count)
{
    // Rebuilds from the entries already held, without a request: a guide asked for with count 3
    // was limited to 5 entries, so a higher count may fill up only after the next fetch.
    if (count == m_count)
        return;
    m_count = count;
    rebuild();
}

void EpgCard::reload()
{
    reloadGuide();
}

void EpgCard::setLanguage(const QString& lang)
{
    m_lang = lang;
    m_title->setText(Tr::tr(m_lang, QStringLiteral("epgTitle")));
    rebuild();
}

void EpgCard::reloadGuide()
{
    // If channel A was asked for as 4 and a switch to B makes it 5, A's late answer still carries
    // 4 and is dropped below.
    const quint64 generation = ++m_generation;
    // Back to pending before the rebuild, so the old entries never stand under a new channel; the
    // busy bar shows until the answer comes.
    m_epg.reset();
    rebuild();
    QPointer<EpgCard> self(this);
    // With count 3 five entries are asked for: the running programme may take the first place,
    // three more are listed and one is spare.
    QCoro::Task<> running = loadGuide(self, generation, m_source.fetch, m_streamId, m_count + 2,
                                      [self](quint64 gen, QList<EpgEntry> entries) {
                                          if (!self || gen != self->m_generation)
                                              return;
                                          self->m_epg = std::move(entries);
                                          self->rebuild();
                                      });
    // Nobody awaits the task: a QCoro coroutine runs on after its task object is gone, and the
    // entries come back through the callback.
    Q_UNUSED(running);
}

void EpgCard::refreshNow()
{
    // Counts each call, from the timer or from outside, so a manual refresh also brings the next
    // fetch nearer.
    ++m_ticks;
    if (m_ticks % kRefreshTicks == 0) {
        reloadGuide();
        return; // loadGuide rebuilds
    }
    rebuild();
}

void EpgCard::paintEvent(QPaintEvent*)
{
    const Xt xt = Xt::of(this);
    QPainter p(this);
    // Drawn from its corners and stretched: the antialiased fill of the whole card would be
    // split across threads and waited for on every paint.
    const QString key = QStringLiteral("corvel-epg-card:%1:%2")
                            .arg(QString::number(xt.card.rgba64(), 16), QString::number(xt.hairline.rgba64(), 16));
    // The 18 pixel margins hold the whole 16 pixel corner with its outline, so what gets stretched
    // is straight edge and plain fill.
    paintStretched(p, rect(), QMargins(18, 18, 18, 18), key, [&](QPainter& painter, const QSizeF& size) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(xt.hairline, 1));
        painter.setBrush(xt.card);
        // Half a pixel inwards, so the 1 pixel outline falls on whole pixels inside the card.
        painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    });
}

QString EpgCard::formatTime(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return QStringLiteral("%1:%2").arg(local.time().hour(), 2, 10, QLatin1Char('0')).arg(local.time().minute(), 2, 10,
                                                                                            QLatin1Char('0'));
}

void EpgCard::rebuild()
{
    // Taking an item out of the layout hands over the item but not its widget, so both are
    // disposed of: the item now, the widget once control is back in the event loop.
    while (QLayoutItem* item = m_bodyLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_nowShown = false;
    m_nowTitle.clear();
    m_nowProgress = 0;
    m_listedTimes.clear();
    m_listedTitles.clear();

    const Xt xt = Xt::of(this);
    const bool rtl = isRightToLeft();
    // Each of the three outcomes sets the state first and emits rebuilt once at its end, so a
    // listener reads values that match the body.
    if (!m_epg) {
        m_state = State::Loading;
        m_bodyLayout->addWidget(new BusySpinner(BusySpinner::Shape::Bar, m_body));
        emit rebuilt();
        return;
    }
    if (m_epg->isEmpty()) {
        m_state = State::Empty;
        auto* none = new QLabel(Tr::tr(m_lang, QStringLiteral("epgNone")), m_body);
        none->setProperty("role", QStringLiteral("secondary"));
        none->setWordWrap(true);
        m_bodyLayout->addWidget(none);
        emit rebuilt();
        return;
    }
    m_state = State::Entries;
    // Read once, so the test for the running programme and its progress use the same moment.
    const QDateTime now = this->now();
    qsizetype next = 0;
    const EpgEntry& first = m_epg->first();
    if (first.isNow(now)) {
        next = 1;
        m_nowShown = true;
        m_nowTitle = first.title();
        m_nowProgress = first.progress(now);
        auto* line = new QWidget(m_body);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new Badge(Tr::tr(m_lang, QStringLiteral("epgNow")), xt.accentFill, line));
        // A programme's title sits at the start side of the interface whatever its script.
        auto* title = new ClampedLabel(1, line);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setFullText(first.title());
        title->setToolTip(first.title());
        row->addWidget(title, 1);
        m_bodyLayout->addWidget(line);
        auto* times = new QLabel(Tr::isolatedLtr(formatTime(first.start()) + QStringLiteral(" - ") + formatTime(first.end())),
                                 m_body);
        times->setProperty("role", QStringLiteral("secondary"));
        alignToStart(times);
        m_bodyLayout->addWidget(times);
        auto* bar = new ProgressBar(m_nowProgress, m_body);
        bar->setBarHeight(5);
        bar->setColor(QColor(0xFF, 0x98, 0x00));
        m_bodyLayout->addWidget(bar);
    }
    // With count 3 this lists entries 1 to 3 after a running first entry, or 0 to 2 when the first
    // has not started or is over; a shorter guide ends it early.
    for (qsizetype i = next; i < m_epg->size() && i < next + m_count; ++i) {
        const EpgEntry& entry = m_epg->at(i);
        auto* line = new QWidget(m_body);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const QString time = formatTime(entry.start());
        auto* timeLabel = new QLabel(Tr::isolatedLtr(time), line);
        timeLabel->setFixedWidth(54);
        timeLabel->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        timeLabel->setProperty("role", QStringLiteral("secondary"));
        auto* title = new ClampedLabel(1, line);
        title->setFullText(entry.title());
        title->setToolTip(entry.title());
        row->addWidget(timeLabel);
        row->addWidget(title, 1);
        m_bodyLayout->addWidget(line);
        // Both lists grow together, so the same index in each describes the same row.
        m_listedTimes.append(time);
        m_listedTitles.append(entry.title());
    }
    emit rebuilt();
}
