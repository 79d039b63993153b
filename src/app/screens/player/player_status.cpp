/*
 * Shows a playback session's trouble over the picture: a turning ring while it waits or
 * reconnects, and a card with a retry button once it has failed. Both widgets start hidden;
 * follow() connects one to the session's stateChanged and reads the state once straight away, and
 * each later signal makes it read the session afresh. For the ring, the result goes through
 * setMode(), which changes visibility and animation together, and painting then works from the
 * stored mode and angle. A click on the retry button travels back to the session as retryNow().
 */
#include "screens/player/player_status.h"

#include "l10n.h"
#include "player/playback_session.h"
#include "theme/xt.h"
#include "theme/icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVariantAnimation>

PlayerStatusLayer::PlayerStatusLayer(const QString& reconnectingText, QWidget* parent)
    : QWidget(parent)
    , m_text(reconnectingText)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    // Loops until stop() is called. 360 degrees looks the same as 0, so the start of the next
    // one-second turn shows no jump.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toReal();
        // Only the ring turns. The layer covers the whole player, over the video: repainting
        // all of it at the animation's rate would redraw and recompose the window each time,
        // while the next picture is being decoded.
        update(ringRect().adjusted(-4, -4, 4, 4).toAlignedRect());
    });
    hide();
}

QString PlayerStatusLayer::text() const
{
    return m_mode == Mode::Reconnecting ? m_text : QString();
}

void PlayerStatusLayer::follow(PlaybackSession* session)
{
    const auto show = [this, session] {
        // Reconnecting is tested first, so it wins when the session reports waiting as well.
        if (session->reconnecting())
            setMode(Mode::Reconnecting);
        else if (session->waiting() && !session->failed())
            setMode(Mode::Buffering);
        else
            setMode(Mode::None);
    };
    connect(session, &PlaybackSession::stateChanged, this, show);
    show();
}

void PlayerStatusLayer::setMode(Mode mode)
{
    // stateChanged can arrive with the mode unchanged; returning here spares a full repaint.
    if (m_mode == mode)
        return;
    m_mode = mode;
    setVisible(mode != Mode::None);
    // From Buffering to Reconnecting the animation is already running and goes on, so the ring
    // keeps its angle. None stops it, so a hidden layer gets no ticks.
    if (mode == Mode::None)
        m_spin->stop();
    else if (m_spin->state() != QAbstractAnimation::Running)
        m_spin->start();
    // Repaints the whole layer, unlike a tick: the ring moves between modes, and the backdrop and
    // text reach well beyond its rectangle.
    update();
}

QRectF PlayerStatusLayer::ringRect() const
{
    const qreal r = 22;
    const QPointF centre = QRectF(rect()).center();
    // Reconnecting lifts the ring 16 pixels to make room for the text. In an 800 x 600 layer the
    // ring's top is 278 when buffering and 262 when reconnecting; its bottom is then 306, the text
    // starts at 316, and the backdrop spans 240 to 370.
    return {centre.x() - r, centre.y() - r - (m_mode == Mode::Reconnecting ? 16 : 0), 2 * r, 2 * r};
}

void PlayerStatusLayer::paintEvent(QPaintEvent*)
{
    if (m_mode == Mode::None)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (m_mode == Mode::Reconnecting) {
        const QRectF backdrop(centre.x() - 130, centre.y() - 60, 260, 130);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(backdrop, 16, 16);
    }
    const QRectF ring = ringRect();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 60), 4));
    p.drawEllipse(ring);
    p.setPen(QPen(Xt::of(this).accent, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so the
    // minus sign makes the ring turn clockwise: at m_angle 90 the arc starts at six o'clock and
    // spans 100 degrees.
    p.drawArc(ring, int(-m_angle * 16), 100 * 16);
    if (m_mode == Mode::Reconnecting) {
        p.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(16);
        p.setFont(f);
        p.drawText(QRectF(centre.x() - 130, ring.bottom() + 10, 260, 30), Qt::AlignCenter, m_text);
    }
}

PlayerErrorBox::PlayerErrorBox(const QString& message, const QString& retryText, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("playerErrorCard"));
    card->setStyleSheet(QStringLiteral("#playerErrorCard { background: rgba(0,0,0,190); border-radius: 16px; }"));
    card->setMaximumWidth(420);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto* icon = new QLabel(card);
    icon->setAlignment(Qt::AlignCenter);
    const QIcon drawn = Icons::icon(QStringLiteral("error_outline"), QColor(0xEF, 0x53, 0x50), 48);
    if (!drawn.isNull())
        icon->setPixmap(drawn.pixmap(48, 48));
    column->addWidget(icon);

    m_usual = message;
    m_message = new QLabel(message, card);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: white; font-size: 17px;"));
    column->addWidget(m_message);

    m_retry = new QPushButton(retryText, card);
    m_retry->setObjectName(QStringLiteral("retry"));
    m_retry->setMinimumHeight(44);
    connect(m_retry, &QPushButton::clicked, this, &PlayerErrorBox::retryRequested);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);

    auto* centreRow = new QHBoxLayout;
    centreRow->addStretch(1);
    centreRow->addWidget(card);
    centreRow->addStretch(1);
    outer->addLayout(centreRow);
    outer->addStretch(1);
    hide();
}

void PlayerErrorBox::follow(PlaybackSession* session, const QString& lang)
{
    connect(this, &PlayerErrorBox::retryRequested, session, &PlaybackSession::retryNow);
    const auto show = [this, session, lang] {
        // The text changes only on failure; an empty key puts the usual message back, so the
        // reason of an earlier failure does not linger.
        if (session->failed())
            m_message->setText(session->failureKey().isEmpty() ? m_usual : Tr::tr(lang, session->failureKey()));
        setVisible(session->failed());
    };
    connect(session, &PlaybackSession::stateChanged, this, show);
    show();
}

QString PlayerErrorBox::message() const
{
    return m_message->text();
}
