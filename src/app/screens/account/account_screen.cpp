/*
 * Builds a scroll of account details once in the constructor and leaves every changing text and
 * colour to render(). The first showing asks the app state for fresh account information; the
 * answer comes back through the store's signal, which runs render() again. Until then, or without
 * any state, the page shows placeholders. The text and colour getters report what render() last
 * put on the widgets rather than asking the state.
 */
#include "screens/account/account_screen.h"

#include "l10n.h"
#include "screens/account/account_texts.h"
#include "screens/app_flow.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/controls/back_button.h"
#include "widgets/controls/figure_card.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/label_fit.h"
#include "widgets/controls/page_frame.h"
#include "widgets/input/focus_tile.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Shared by the four figure cards, so that they line up when the flow layout wraps them.
constexpr int kFigureWidth = 250;

// Looked up on each render(), so a language change needs no stored copy to be updated. Without
// settings it resolves "ar".
QString languageOf(const AppContext& context)
{
    return Tr::resolveLanguage(context.settings ? context.settings->language() : QStringLiteral("ar"));
}

} // namespace

// The parameter is moved into m_context, so everything below, handlers included, reads the member.
AccountScreen::AccountScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("accountScreen"));
    // Handed to the page frame, which supplies the holder widget. It captures the screen because
    // m_back is set here, as a side effect of building the row.
    const auto backRow = [this](QWidget* holder) {
        m_back = new BackButton(holder);
        // Does nothing when this is the navigator's only screen, as removing it would leave none
        // to go back to.
        m_back->setOnActivate([this] {
            if (m_context.navigator && m_context.navigator->depth() > 1)
                m_context.navigator->remove(this);
        });
        auto* top = new QHBoxLayout;
        top->addWidget(m_back);
        top->addStretch(1);
        return top;
    };
    const PageFrame frame = PageFrame::make(this, {.topRow = backRow,
                                                   .margins = QMargins(16, 16, 16, 0),
                                                   .bodyMargins = QMargins(16, 0, 16, 24),
                                                   .spacing = 14});
    QWidget* page = frame.body;
    QVBoxLayout* body = frame.bodyLayout;
    body->setAlignment(Qt::AlignHCenter);

    auto* icon = new QLabel(Icons::glyph(QStringLiteral("account_circle")), page);
    icon->setObjectName(QStringLiteral("accountIcon"));
    icon->setFont(Icons::font(84));
    icon->setAlignment(Qt::AlignCenter);
    body->addWidget(icon);
    m_user = new QLabel(page);
    m_user->setObjectName(QStringLiteral("accountUser"));
    // Names come from account data and are shown literally, even if they contain markup.
    m_user->setTextFormat(Qt::PlainText);
    // Keeps a name with digits or punctuation in its written order when the interface runs right
    // to left; the device line below gets the same treatment.
    m_user->setLayoutDirection(Qt::LeftToRight);
    m_user->setAlignment(Qt::AlignCenter);
    QFont large = m_user->font();
    large.setPixelSize(26);
    large.setBold(true);
    m_user->setFont(large);
    body->addWidget(m_user);

    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(10);
    badgeRow->addStretch(1);
    m_status = new QLabel(page);
    m_status->setObjectName(QStringLiteral("statusBadge"));
    m_status->setTextFormat(Qt::PlainText);
    badgeRow->addWidget(m_status);
    m_trial = new QLabel(page);
    m_trial->setObjectName(QStringLiteral("trialCaption"));
    badgeRow->addWidget(m_trial);
    badgeRow->addStretch(1);
    body->addLayout(badgeRow);

    m_figures = new QWidget(page);
    auto* flow = new FlowLayout(m_figures, 12, 12);
    flow->setCentered(true);
    // Each key does four jobs: object name suffix, index into m_cards, translation key for the
    // caption, and argument of figureValue(). A further figure needs a translation under its key
    // and a value set in render().
    for (const QString& key : {QStringLiteral("maxConnections"), QStringLiteral("activeConnections"),
                               QStringLiteral("expires"), QStringLiteral("daysLeft")}) {
        auto* card = new FigureCard(kFigureWidth, m_figures);
        card->setObjectName(QStringLiteral("figure_") + key);
        flow->addWidget(card);
        m_cards.insert(key, card);
    }
    body->addWidget(m_figures);

    m_device = new QLabel(page);
    m_device->setObjectName(QStringLiteral("deviceLine"));
    m_device->setLayoutDirection(Qt::LeftToRight);
    m_device->setAlignment(Qt::AlignCenter);
    m_device->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_device->setProperty("role", "secondary");
    body->addWidget(m_device);

    m_manage = new FocusTile(page);
    m_manage->setObjectName(QStringLiteral("manageButton"));
    m_manage->setRadius(14);
    m_manage->setFocusScale(1.04);
    m_manage->setPadding(QMargins(22, 12, 22, 12));
    auto* manageRow = new QHBoxLayout;
    manageRow->setSpacing(10);
    auto* manageIcon = new QLabel(Icons::glyph(QStringLiteral("playlist_play")), m_manage);
    manageIcon->setFont(Icons::font(22));
    manageRow->addWidget(manageIcon);
    m_manageLabel = new QLabel(m_manage);
    manageRow->addWidget(m_manageLabel);
    m_manage->contentLayout()->addLayout(manageRow);
    m_manage->setOnActivate([this] {
        if (m_context.flow)
            m_context.flow->managePlaylists();
    });
    auto* manageLine = new QHBoxLayout;
    manageLine->addStretch(1);
    manageLine->addWidget(m_manage);
    manageLine->addStretch(1);
    body->addLayout(manageLine);
    body->addStretch(1);
    // Giving the focus to the screen lands on this button. AccountMenu::close() relies on such a
    // target when it focuses the top screen.
    setFocusProxy(m_manage);

    if (m_context.state) {
        connect(m_context.state->accountStore(), &AccountStore::currentChanged, this, &AccountScreen::render);
        connect(m_context.state->accountStore(), &AccountStore::userInfoChanged, this, &AccountScreen::render);
    }
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &AccountScreen::render);
    // Comes last because render() uses the labels, cards and button without checking that they
    // exist.
    render();
}

// A widget is shown again whenever it was hidden in between, so the flag limits the request and
// the initial focus to the first time. Later showings leave the focus where it is.
void AccountScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_refreshed) {
        m_refreshed = true;
        m_manage->setFocus(Qt::OtherFocusReason);
        // The figures follow when the fresh account information arrives (changed()).
        if (m_context.state)
            m_context.state->refreshUserInfo();
    }
}

// Only reads state and writes widgets, so it can run at any time and repeatedly. Without app
// state, the account and its information are simply empty.
void AccountScreen::render()
{
    const QString lang = languageOf(m_context);
    const std::optional<Account> current = m_context.state ? m_context.state->current() : std::nullopt;
    const std::optional<UserInfo> info = m_context.state ? m_context.state->userInfo() : std::nullopt;
    const bool list = current && current->kind() == Account::Kind::M3u;
    // The same choice as in the menu header: nothing without a current playlist, the list's name
    // for M3U, else the username.
    m_user->setText(!current ? QString() : list ? current->name() : current->username());

    m_status->setText(AccountTexts::statusText(lang, info));
    // An invalid colour stands for "no information" and selects the neutral tile and text colours
    // below. With information, the badge is white on green for an active account and white on red
    // for any other status.
    m_statusColor = !info ? QColor() : AccountTexts::statusIsActive(info) ? AccountTexts::green() : AccountTexts::red();
    const Xt xt = Xt::of(this);
    m_status->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border-radius: 10px; padding: 4px 14px;"
                                           " font-weight: bold; }")
                                .arg(m_statusColor.isValid() ? m_statusColor.name() : xt.tile.name(),
                                     m_statusColor.isValid() ? QStringLiteral("white") : xt.text.name()));
    m_trial->setVisible(info && info->isTrial());
    m_trial->setText(Tr::tr(lang, QStringLiteral("trial")));
    m_trial->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(xt.accent.name()));

    // The map key doubles as the translation key, so this loop covers every card.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setCaption(Tr::tr(lang, it.key()));
    m_cards.value(QStringLiteral("maxConnections"))->setValue(AccountTexts::figure(info, &UserInfo::maxConnections));
    m_cards.value(QStringLiteral("activeConnections"))->setValue(AccountTexts::figure(info, &UserInfo::activeConnections));
    // False both when there is no account information and when it carries no date; the two cases
    // look alike from here on.
    const bool hasExpiry = info && info->expiry();
    // An M3U list has no subscription to tell about.
    m_cards.value(QStringLiteral("expires"))->setValue(hasExpiry ? formatDate(*info->expiry())
                                                       : list    ? QStringLiteral("—")
                                                                 : Tr::tr(lang, QStringLiteral("unlimited")));
    FigureCard* days = m_cards.value(QStringLiteral("daysLeft"));
    // Hiding the card does not clear its old value, which is why figureValue() checks for
    // visibility.
    days->setVisible(hasExpiry);
    if (hasExpiry) {
        // Part days are dropped: an expiry 6 days and 5 hours away gives 6, which is drawn in
        // orange, while 7 gets the invalid colour, meaning no special one.
        const qint64 left = AccountTexts::daysLeft(*info->expiry(), QDateTime::currentDateTime());
        days->setValue(Tr::count(lang, QStringLiteral("dayCount"), left),
                       AccountTexts::fewDaysLeft(left) ? AccountTexts::orange() : QColor());
    }

    const DeviceIdentity identity = m_context.state ? m_context.state->identity() : DeviceIdentity();
    m_device->setText(QStringLiteral("MAC: ") + identity.mac() + QStringLiteral("    Key: ") + identity.key());
    m_manageLabel->setText(Tr::tr(lang, QStringLiteral("managePlaylists")));
    keepTextWhole(m_manageLabel, m_manage->focusScale());
    m_manage->setAccessibleName(m_manageLabel->text());
}

QString AccountScreen::usernameText() const
{
    return m_user->text();
}

QString AccountScreen::statusText() const
{
    return m_status->text();
}

QColor AccountScreen::statusColor() const
{
    return m_statusColor;
}

// Asks for the label's own hidden flag instead of isVisible(), which would also be false while the
// screen itself is not shown.
bool AccountScreen::trialShown() const
{
    return !m_trial->isHidden();
}

// An unknown key and a hidden card both give a null text, so a days-left value from an earlier
// render() is not reported once the expiry is gone.
QString AccountScreen::figureValue(const QString& key) const
{
    FigureCard* card = m_cards.value(key);
    return card && !card->isHidden() ? card->value() : QString();
}

// An unknown key gives an invalid colour, the same value a card has been given when no highlight
// applies.
QColor AccountScreen::figureColor(const QString& key) const
{
    FigureCard* card = m_cards.value(key);
    return card ? card->valueColor() : QColor();
}

QString AccountScreen::deviceText() const
{
    return m_device->text();
}
