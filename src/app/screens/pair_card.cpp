/*
 * Draws a white pairing card and keeps it supplied with a live code from the panel. start()
 * requests a code; its answer fills the shared code, address and seconds fields, starts the
 * one-second countdown and the poll, and render() copies those fields into the labels. Each poll
 * answer goes through applyPoll(), which hands credentials to the callback or asks for a new code.
 * The paths that end a code lead back to start(), which stops both timers first, so the old code
 * is neither counted down nor polled while the new one is on its way.
 */
#include "screens/pair_card.h"

#include "l10n.h"
#include "models/panel_text.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/icons.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <qrencode.h>

namespace {

constexpr int kQrSide = 150;

// Shortens the address for display. At most one leading scheme goes, and the comparison is
// case-sensitive; a text without either prefix comes back unchanged.
QString withoutScheme(QString page)
{
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (page.startsWith(scheme))
            return page.mid(scheme.size());
    }
    return page;
}

// The QR code's area: the code scaled to the area without smoothing.
class QrArea : public QWidget
{
public:
    explicit QrArea(const QImage* image, QWidget* parent)
        : QWidget(parent)
        , m_image(image)
    {
        setFixedSize(kQrSide, kQrSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image->isNull())
            return;
        QPainter p(this);
        // The image has one pixel per module and is stretched to the area. Smoothing would blur
        // the edges between modules, which a phone camera needs sharp.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(rect(), *m_image);
    }

private:
    // Points at the card's own m_qr, not a copy: the card assigns a new image there and calls
    // update(), with nothing to hand over. The image must stay at that address while the area can
    // paint.
    const QImage* m_image;
};

} // namespace

PairCard::PairCard(AppContext context, Paired onPaired, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_onPaired(std::move(onPaired))
{
    setObjectName(QStringLiteral("pairCard"));
    setFixedWidth(250);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(8);
    // Fixed dark text, because paintEvent() fills the card with white whatever the theme; theme
    // colours could become unreadable on it.
    const QString dark = QStringLiteral("color: #1A1F29; background: transparent;");
    auto* icon = new QLabel(Icons::glyph(QStringLiteral("phone_iphone")), this);
    icon->setFont(Icons::font(28));
    icon->setStyleSheet(dark);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    for (QLabel** label : {&m_title, &m_hint, &m_loading, &m_or, &m_codeLabel, &m_wait}) {
        *label = new QLabel(this);
        (*label)->setWordWrap(true);
        (*label)->setAlignment(Qt::AlignCenter);
        (*label)->setStyleSheet(dark);
    }
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    column->addWidget(m_title);
    column->addWidget(m_hint);
    m_qrArea = new QrArea(&m_qr, this);
    column->addWidget(m_qrArea, 0, Qt::AlignCenter);
    column->addWidget(m_loading);
    column->addWidget(m_or);
    m_codeLabel->setObjectName(QStringLiteral("pairCode"));
    // Keeps the code's characters in left-to-right order when the window is mirrored for Arabic.
    m_codeLabel->setLayoutDirection(Qt::LeftToRight);
    QFont big = m_codeLabel->font();
    big.setPixelSize(28);
    big.setBold(true);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    m_codeLabel->setFont(big);
    column->addWidget(m_codeLabel);
    column->addWidget(m_wait);

    m_countdown = new QTimer(this);
    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, &PairCard::tick);
    m_poll = new QTimer(this);
    m_poll->setInterval(3000);
    connect(m_poll, &QTimer::timeout, this, [this] { check(); });
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(20'000);
    connect(m_retry, &QTimer::timeout, this, [this] { start(); });
    // The first render() shows the loading text, since no code exists until start() gets its
    // answer.
    render();
    start();
}

PairCard::~PairCard() = default;

// Minutes are not padded, seconds are: 545 gives 545 / 60 = 9 and 545 % 60 = 5, so "9:05". A
// negative count shows as "0:00".
QString PairCard::countdown(int seconds)
{
    seconds = qMax(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QImage PairCard::qrCode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits the text at this error
    // correction level. The result belongs to the caller and must go back through QRcode_free().
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    constexpr int quiet = 4;
    // The quiet zone is added on both sides: a code 25 modules wide gives an image of 25 + 2 * 4 =
    // 33 pixels, and module (0, 0) lands on pixel (4, 4).
    const int side = code->width + 2 * quiet;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Only the lowest bit of a module's byte says whether it is black; the other bits
            // describe its role in the symbol.
            if (code->data[y * code->width + x] & 1)
                image.setPixel(x + quiet, y + quiet, 1);
        }
    }
    QRcode_free(code);
    return image;
}

void PairCard::start()
{
    m_countdown->stop();
    m_poll->stop();
    if (!m_context.state)
        return;
    runFor(this, m_context.state->panel().pairStart(), [this](const std::optional<PairStart>& started) {
        if (!started) {
            // Without a code render() falls back to the loading text. The other two timers are
            // already stopped, so the single-shot retry is what brings the card back to start().
            m_code.clear();
            m_qr = QImage();
            m_retry->start();
        } else {
            m_code = started->code;
            m_url = started->url;
            m_page = withoutScheme(started->page);
            m_secondsLeft = int(started->seconds);
            // The QR code carries the full address with its scheme, while m_page is the shortened
            // text for people to read.
            m_qr = qrCode(m_url);
            m_countdown->start();
            m_poll->start();
        }
        render();
        emit codeChanged();
    });
}

void PairCard::tick()
{
    --m_secondsLeft;
    // The last second goes straight to a new code: with 2 left, one tick draws "0:01" and the next
    // calls start() without drawing "0:00".
    if (m_secondsLeft < 1) {
        start();
        return;
    }
    render();
}

void PairCard::check()
{
    // An answer can take longer than the poll interval; m_polling keeps a second request from
    // starting until the first is answered.
    if (m_polling || m_code.isEmpty() || !m_context.state)
        return;
    m_polling = true;
    runFor(this, m_context.state->panel().pairPoll(m_code), [this](const std::optional<Json>& answer) {
        m_polling = false;
        // A failed poll is dropped and the code stays; the next timeout asks again.
        if (answer)
            applyPoll(*answer);
    });
}

void PairCard::applyPoll(const Json& answer)
{
    const QString status = panelText(answer[u"status"]);
    if (status == QLatin1String("ready")) {
        // Signing in may close the card.
        QPointer<PairCard> self(this);
        if (m_onPaired)
            m_onPaired(panelText(answer[u"username"]), panelText(answer[u"password"]), panelText(answer[u"code"]));
        // The pointer is null if the callback deleted the card, and then no member may be touched.
        // A status other than the two handled here leaves code and timers running.
        if (self)
            start();
    } else if (status == QLatin1String("expired")) {
        start();
    }
}

void PairCard::render()
{
    const QString lang = m_context.settings ? Tr::resolveLanguage(m_context.settings->language()) : QStringLiteral("ar");
    m_title->setText(Tr::tr(lang, QStringLiteral("pairTitle")));
    m_hint->setText(Tr::tr(lang, QStringLiteral("pairHint")));
    const bool hasCode = !m_code.isEmpty();
    m_qrArea->setVisible(hasCode);
    // The area can't notice that the image behind its pointer changed, so it is told to repaint.
    m_qrArea->update();
    m_loading->setVisible(!hasCode);
    m_loading->setText(Tr::tr(lang, QStringLiteral("pairLoading")));
    for (QLabel* label : {m_or, m_codeLabel, m_wait})
        label->setVisible(hasCode);
    m_or->setText(Tr::tr(lang, QStringLiteral("pairOr")).replace(QStringLiteral("{url}"), m_page));
    m_codeLabel->setText(m_code);
    m_wait->setText(Tr::tr(lang, QStringLiteral("pairWait")).replace(QStringLiteral("{t}"), countdown(m_secondsLeft)));
}

void PairCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(rect(), 18, 18);
}
