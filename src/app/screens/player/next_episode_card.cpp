/*
 * Shows a countdown box over the player and emits playNextRequested() when the time runs out or
 * the button is activated. start() runs two timers: m_deadline, a single shot that ends the
 * countdown, and m_tick, which only refreshes the text from the time m_deadline has left. Both
 * ways to the end meet in finish(), where m_active lets the signal out once per start.
 */
#include "screens/player/next_episode_card.h"

#include "l10n.h"
#include "widgets/input/focus_tile.h"

#include <QFrame>
#include <QLabel>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

constexpr int kCardWidth = 380;
constexpr int kMargin = 40;
// Room kept under the card for the overlay's bottom controls.
constexpr int kBottomRoom = 150;

} // namespace

NextEpisodeCard::NextEpisodeCard(const QString& language, QWidget* parent)
    : QWidget(parent)
    , m_language(language)
{
    setObjectName(QStringLiteral("nextEpisodeCard"));

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("nextEpisodeBox"));
    m_card->setStyleSheet(QStringLiteral("#nextEpisodeBox { background: rgba(0,0,0,200); border-radius: 16px; }"));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(10);

    m_countdown = new QLabel(m_card);
    m_countdown->setObjectName(QStringLiteral("nextEpisodeCountdown"));
    m_countdown->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 600;"));
    column->addWidget(m_countdown);

    m_title = new QLabel(m_card);
    m_title->setObjectName(QStringLiteral("nextEpisodeTitle"));
    m_title->setWordWrap(true);
    m_title->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200); font-size: 15px;"));
    column->addWidget(m_title);

    m_playNow = new FocusTile(m_card);
    m_playNow->setObjectName(QStringLiteral("nextEpisodePlayNow"));
    m_playNow->setRadius(12);
    m_playNow->setFilled(true);
    m_playNow->setPadding(QMargins(18, 10, 18, 10));
    m_playNowLabel = new QLabel(Tr::tr(m_language, QStringLiteral("playNow")), m_playNow);
    m_playNowLabel->setAlignment(Qt::AlignCenter);
    m_playNowLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    m_playNow->setChild(m_playNowLabel);
    m_playNow->setOnActivate([this] { finish(); });
    column->addWidget(m_playNow, 0, Qt::AlignLeading);

    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &NextEpisodeCard::finish);
    m_tick = new QTimer(this);
    // Four refreshes a second: with one a second, a late tick could skip a number.
    m_tick->setInterval(250);
    connect(m_tick, &QTimer::timeout, this, &NextEpisodeCard::updateText);
    hide();
}

void NextEpisodeCard::start(const QString& nextTitle, Duration countdown)
{
    m_active = true;
    // A negative countdown becomes 0, which ends on the next turn of the event loop.
    m_left = std::max(countdown, Duration{0});
    m_title->setText(nextTitle);
    // A title that starts in Latin letters would otherwise take the left edge in Arabic,
    // away from the line above it.
    m_title->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    // Started before updateText(), because secondsLeft() reads the time this timer has left.
    m_deadline->start(m_left);
    m_tick->start();
    updateText();
    show();
    raise();
    // Placed after the title and the countdown are set, since the box takes its height from their
    // size hint.
    place();
}

void NextEpisodeCard::cancel()
{
    m_active = false;
    m_deadline->stop();
    m_tick->stop();
    hide();
}

int NextEpisodeCard::secondsLeft() const
{
    if (!m_active)
        return 0;
    const auto left = m_deadline->isActive() ? Duration(m_deadline->remainingTime()) : Duration{0};
    // Rounds up, so 0 appears only at the end: 4001 ms gives 5000 / 1000 = 5, and 4000 ms gives
    // 4999 / 1000 = 4.
    return int((std::max(left, Duration{0}).count() + 999) / 1000);
}

QString NextEpisodeCard::countdownText() const
{
    return m_countdown->text();
}

QString NextEpisodeCard::nextTitle() const
{
    return m_title->text();
}

void NextEpisodeCard::finish()
{
    if (!m_active)
        return;
    // Stops everything before the signal goes out, so a listener that calls start() again is not
    // undone afterwards.
    cancel();
    emit playNextRequested();
}

void NextEpisodeCard::updateText()
{
    m_countdown->setText(Tr::tr(m_language, QStringLiteral("nextEpisodeIn")).replace(QStringLiteral("{n}"), QString::number(secondsLeft())));
}

void NextEpisodeCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void NextEpisodeCard::place()
{
    // At the bottom, on the side where lines end (the right, mirrored in Arabic).
    const int width = std::min(kCardWidth, std::max(200, this->width() - 2 * kMargin));
    const int height = m_card->sizeHint().height();
    // In a widget 1280 wide the box is 380 wide and starts at 1280 - 40 - 380 = 860, or at 40 when
    // mirrored.
    const int x = isRightToLeft() ? kMargin : this->width() - kMargin - width;
    // In a low widget the box gives up the room for the controls before it gives up the top
    // margin.
    const int y = std::max(kMargin, this->height() - kBottomRoom - height);
    m_card->setGeometry(x, y, width, height);
    // Only the card takes the pointer; the picture around it stays the player's.
    setMask(QRegion(m_card->geometry()));
}
