/*
 * Builds the page once and afterwards rewrites only texts, visibility and the start button's
 * state. A single render step derives the display from the current test object and the language,
 * and it runs again on each change signal of the test or the settings. Starting a test disposes
 * the previous object, creates a new one, connects to it and then runs it. The getters at the end
 * read back what the widgets show, so they need no state of their own.
 */
#include "screens/settings/speed_test_screen.h"

#include "l10n.h"
#include "screens/settings/page_header.h"
#include "services/settings.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/controls/back_button.h"
#include "widgets/controls/figure_card.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/label_fit.h"
#include "widgets/controls/page_frame.h"
#include "widgets/input/focus_tile.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 190;

// A missing value gives a bare em dash without a unit. A value of 12.34 is passed on as "12.3"
// together with the unit key.
QString oneDecimal(const QString& lang, std::optional<double> value, const QString& unitKey)
{
    return value ? Tr::amount(lang, QString::number(*value, 'f', 1), unitKey) : QStringLiteral("\u2014");
}

// The icon is a character of the icon font shown as label text. Font and size are set once here,
// so render() can swap the icon with setText() alone.
QLabel* glyph(const QString& name, int px, QWidget* parent)
{
    auto* label = new QLabel(Icons::glyph(name), parent);
    label->setFont(Icons::font(px));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

SpeedTestScreen::SpeedTestScreen(AppContext context, SpeedTest::Limits limits, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
    , m_limits(limits)
{
    setObjectName(QStringLiteral("speedTestScreen"));
    // Returns the header's layout for the frame's top row and keeps the back tile and the title on
    // the way. m_title must be set before the first render(), which writes to it.
    const auto headerRow = [this](QWidget* holder) {
        const PageHeader header = PageHeader::make(this, m_context.navigator, QStringLiteral("speed"), holder);
        m_back = header.back;
        m_title = header.title;
        return header.layout;
    };
    const PageFrame frame = PageFrame::make(this, {.topRow = headerRow,
                                                   .margins = QMargins(16, 16, 16, 0),
                                                   .bodyMargins = QMargins(16, 12, 16, 24),
                                                   .spacing = 14});
    QWidget* page = frame.body;
    QVBoxLayout* body = frame.bodyLayout;
    // This stretch and the one after the hint share the spare height equally, which keeps the
    // content vertically centred.
    body->addStretch(1);

    m_phase = new QLabel(page);
    m_phase->setObjectName(QStringLiteral("phaseLabel"));
    m_phase->setAlignment(Qt::AlignCenter);
    m_phase->setWordWrap(true);
    m_phase->setProperty("role", "secondary");
    body->addWidget(m_phase);

    m_big = new QLabel(page);
    m_big->setObjectName(QStringLiteral("bigNumber"));
    m_big->setAlignment(Qt::AlignCenter);
    // Keeps the figure and its unit in left-to-right order even when the interface runs right to
    // left, as in Arabic.
    m_big->setLayoutDirection(Qt::LeftToRight);
    QFont big = m_big->font();
    big.setPixelSize(56);
    big.setWeight(QFont::Black);
    m_big->setFont(big);
    body->addWidget(m_big);

    m_progress = new QProgressBar(page);
    m_progress->setObjectName(QStringLiteral("speedProgress"));
    // A range from 0 to 0 makes Qt draw a busy indicator, so no progress value is ever set.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(260, 6);
    body->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_verdict = new QLabel(page);
    m_verdict->setObjectName(QStringLiteral("verdict"));
    m_verdict->setAlignment(Qt::AlignCenter);
    m_verdict->setWordWrap(true);
    QFont verdictFont = m_verdict->font();
    verdictFont.setBold(true);
    verdictFont.setPixelSize(18);
    m_verdict->setFont(verdictFont);
    body->addWidget(m_verdict);

    m_cards = new QWidget(page);
    auto* cards = new FlowLayout(m_cards, 14, 14);
    cards->setCentered(true);
    // Each key serves as part of the object name, as the lookup key in m_figures and as the
    // translation key of the caption. Renaming one means changing render() too, which dereferences
    // these three entries without a null check.
    for (const QString& key : {QStringLiteral("ping"), QStringLiteral("download"), QStringLiteral("upload")}) {
        auto* card = new FigureCard(kCardWidth, m_cards);
        card->setObjectName(QStringLiteral("card_") + key);
        cards->addWidget(card);
        m_figures.insert(key, card);
    }
    body->addWidget(m_cards);

    auto* buttons = new QWidget(page);
    auto* buttonsLayout = new FlowLayout(buttons, 12, 12);
    buttonsLayout->setCentered(true);
    m_start = new FocusTile(buttons);
    m_start->setObjectName(QStringLiteral("startButton"));
    m_start->setRadius(14);
    m_start->setFocusScale(1.04);
    m_start->setFilled(true);
    m_start->setPadding(QMargins(22, 12, 22, 12));
    auto* startRow = new QHBoxLayout;
    startRow->setSpacing(10);
    m_startIcon = glyph(QStringLiteral("speed"), 22, m_start);
    startRow->addWidget(m_startIcon);
    m_startLabel = new QLabel(m_start);
    startRow->addWidget(m_startLabel);
    m_start->contentLayout()->addLayout(startRow);
    m_start->setOnActivate([this] { start(); });
    buttonsLayout->addWidget(m_start);

    m_web = new FocusTile(buttons);
    m_web->setObjectName(QStringLiteral("webButton"));
    m_web->setRadius(14);
    m_web->setFocusScale(1.04);
    m_web->setOutlined(true);
    m_web->setPadding(QMargins(22, 12, 22, 12));
    auto* webRow = new QHBoxLayout;
    webRow->setSpacing(10);
    webRow->addWidget(glyph(QStringLiteral("open_in_new"), 22, m_web));
    const QUrl page_(QString::fromLatin1(SpeedTest::kWebPage));
    auto* webLabel = new QLabel(page_.host(), m_web);
    webRow->addWidget(webLabel);
    keepTextWhole(webLabel, m_web->focusScale());
    m_web->contentLayout()->addLayout(webRow);
    m_web->setAccessibleName(page_.host());
    // The address is captured by value, because the local is gone by the time the tile is pressed.
    m_web->setOnActivate([page_] { QDesktopServices::openUrl(page_); });
    buttonsLayout->addWidget(m_web);
    body->addWidget(buttons);

    m_hint = new QLabel(page);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_hint->setProperty("role", "secondary");
    QFont small = m_hint->font();
    small.setPixelSize(12);
    m_hint->setFont(small);
    body->addWidget(m_hint);
    body->addStretch(1);

    // Focus given to the page as a whole lands on the start button.
    setFocusProxy(m_start);
    // Without settings there is no change signal to follow, and lang() stays with its fallback.
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &SpeedTestScreen::render);
    // The labels that render() writes were created empty. This first run fills them and hides the
    // progress bar and the verdict, so it has to come after all widgets exist.
    render();
}

SpeedTestScreen::~SpeedTestScreen()
{
    // Every transfer stops now; the test object goes once its phases have wound down.
    if (m_test)
        m_test->dispose();
}

QString SpeedTestScreen::lang() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QStringLiteral("ar"));
}

// Does nothing while a test runs. Otherwise it replaces the old test, and it reads the configured
// host anew each time, so a changed host takes effect at the next start.
void SpeedTestScreen::start()
{
    if (m_test && m_test->running())
        return;
    if (m_test)
        m_test->dispose();
    // No parent is passed here, so the object's end is left to dispose(). The QPointer turns null
    // once the object is deleted.
    m_test = new SpeedTest(SpeedTest::hostUrl(SpeedTest::configuredHost(m_context.services.preferences)), m_limits,
                           m_context.services.network);
    // Connected before run(), so that no signal sent during it is missed.
    connect(m_test, &SpeedTest::changed, this, &SpeedTestScreen::render);
    // The start button is disabled while the test runs, which moves the focus away from it:
    // it gets the focus back at the end when it had it.
    const bool startHadFocus = m_start->hasFocus() || !isAncestorOf(QApplication::focusWidget());
    // The flag is taken before render() disables the button. It is also true when the focus lies
    // outside this page or nowhere, since isAncestorOf(nullptr) is false. If another control of
    // the page had the focus, it is left there.
    connect(m_test, &SpeedTest::finished, this, [this, startHadFocus] {
        if (startHadFocus && isVisible())
            m_start->setFocus(Qt::OtherFocusReason);
        emit testEnded();
    });
    m_test->run();
    render();
}

// Keeps no memory of earlier runs, so it may be called at any time and as often as needed once the
// constructor has made the widgets.
void SpeedTestScreen::render()
{
    const QString l = lang();
    m_title->setText(Tr::tr(l, QStringLiteral("speedTest")));
    // No test object counts as Idle. The other phases therefore prove that m_test is set, which
    // the cases below and the verdict rely on when they dereference it.
    const SpeedTest::Phase phase = m_test ? m_test->phase() : SpeedTest::Phase::Idle;
    QString phaseKey;
    // The dash stays for Idle, Ping and Failed, and for Done without a download figure.
    QString big = QStringLiteral("\u2014");
    switch (phase) {
    case SpeedTest::Phase::Idle:
        phaseKey = QStringLiteral("speedIdle");
        break;
    case SpeedTest::Phase::Ping:
        phaseKey = QStringLiteral("ping");
        break;
    case SpeedTest::Phase::Download:
        phaseKey = QStringLiteral("download");
        big = QString::number(m_test->live(), 'f', 1);
        break;
    case SpeedTest::Phase::Upload:
        phaseKey = QStringLiteral("upload");
        big = QString::number(m_test->live(), 'f', 1);
        break;
    // The end state goes back to the download label and the final download figure, so the last
    // live upload reading does not remain as the big number.
    case SpeedTest::Phase::Done:
        phaseKey = QStringLiteral("download");
        if (m_test->downMbps())
            big = QString::number(*m_test->downMbps(), 'f', 1);
        break;
    case SpeedTest::Phase::Failed:
        phaseKey = QStringLiteral("speedFailed");
        break;
    }
    m_phase->setText(Tr::tr(l, phaseKey));
    m_big->setText(Tr::amount(l, big, QStringLiteral("unit_Mbps")));
    const bool runningPhase = phase == SpeedTest::Phase::Ping || phase == SpeedTest::Phase::Download
                              || phase == SpeedTest::Phase::Upload;
    m_progress->setVisible(runningPhase);
    // The verdict rates the download figure alone. A finished test without one shows no verdict.
    const bool verdict = phase == SpeedTest::Phase::Done && m_test->downMbps();
    m_verdict->setVisible(verdict);
    m_verdict->setText(verdict ? Tr::tr(l, SpeedTest::verdictKey(*m_test->downMbps())) : QString());

    for (auto it = m_figures.cbegin(); it != m_figures.cend(); ++it)
        it.value()->setCaption(Tr::tr(l, it.key()));
    // The cards depend on whether the test holds a figure, not on the phase, so each can fill
    // while the others still show a dash.
    m_figures.value(QStringLiteral("ping"))->setValue(oneDecimal(l, m_test ? m_test->pingMs() : std::nullopt, QStringLiteral("unit_ms")));
    m_figures.value(QStringLiteral("download"))
        ->setValue(oneDecimal(l, m_test ? m_test->downMbps() : std::nullopt, QStringLiteral("unit_Mbps")));
    m_figures.value(QStringLiteral("upload"))
        ->setValue(oneDecimal(l, m_test ? m_test->upMbps() : std::nullopt, QStringLiteral("unit_Mbps")));

    const bool idle = phase == SpeedTest::Phase::Idle;
    m_startIcon->setText(Icons::glyph(idle ? QStringLiteral("speed") : QStringLiteral("refresh")));
    m_startLabel->setText(Tr::tr(l, idle ? QStringLiteral("startTest") : QStringLiteral("testAgain")));
    // The text may just have changed with the phase or the language, so the fit is worked out
    // again.
    keepTextWhole(m_startLabel, m_start->focusScale());
    m_start->setAccessibleName(m_startLabel->text());
    // Qt ignores setFocus() on a disabled widget, so the finished handler in start() can return
    // the focus only after this line has enabled the button again.
    m_start->setEnabled(!runningPhase);
    m_hint->setText(Tr::tr(l, QStringLiteral("speedHint")));
}

QString SpeedTestScreen::phaseText() const
{
    return m_phase->text();
}

QString SpeedTestScreen::bigNumberText() const
{
    return m_big->text();
}

// isHidden() looks at the label's own state. isVisible() would also be false whenever the page
// itself is not on screen.
QString SpeedTestScreen::verdictText() const
{
    return m_verdict->isHidden() ? QString() : m_verdict->text();
}

// An unknown key finds a null card and gives an empty string.
QString SpeedTestScreen::cardValue(const QString& key) const
{
    FigureCard* card = m_figures.value(key);
    return card ? card->value() : QString();
}

bool SpeedTestScreen::progressShown() const
{
    return !m_progress->isHidden();
}
