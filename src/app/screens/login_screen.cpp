/*
 * Shows the sign-in form beside a dark brand panel and turns what is typed, pasted or sent from a
 * phone into a sign-in. The constructor builds the widgets for both modes, then retranslate()
 * fills in texts and colours, applyMode() picks the fields to show and applyLayout() places the
 * two sides; settings, panel and size changes run the matching step again. Ways of signing in from
 * the form meet in submitLogin(), which checks the fields, awaits AppState in a coroutine and
 * hands success to the flow. With a panel, and when not adding a list, a timer also asks for
 * assigned accounts. m_busy keeps these paths from overlapping.
 */
#include "screens/login_screen.h"

#include "config.h"
#include "l10n.h"
#include "models/account.h"
#include "screens/app_flow.h"
#include "screens/navigator.h"
#include "screens/pair_card.h"
#include "screens/tv_layout.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "services/xtream_exception.h"
#include "theme/app_palette.h"
#include "theme/xt.h"
#include "theme/icons.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/images/logo.h"
#include "widgets/input/tv_text_field.h"

#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLogin, "corvel.login")

namespace {

// The two sides stand next to each other only above this width: a window 701 wide has them side by
// side, one of 700 has them stacked.
constexpr int kWideAbove = 700;
constexpr int kNarrowBrandHeight = 330;
constexpr int kFormMaxWidth = 440;
// Below this height the form's margins and gaps tighten, so that the panel's message, the
// fields with their error lines and Log In fit the window (1280 × 760 and less).
constexpr int kRoomyAbove = 880;
// Milliseconds between two checks for assigned accounts, so one every ten seconds.
constexpr int kAssignmentCheckMs = 10'000;

// The brand side's background: always dark, whatever the appearance.
class BrandSide : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Built on each paint from the current height, so the shade spans the whole side after a
        // resize.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0x0E, 0x12, 0x1A));
        shade.setColorAt(1, QColor(0x07, 0x09, 0x0D));
        p.fillRect(rect(), shade);
    }
};

// A small turning arc shown in the sign-in button while busy.
class Spinner : public QWidget
{
public:
    // The widget lies over the button, so it lets mouse events through. Each 16 ms tick turns the
    // arc by 8 degrees: 45 ticks, about 0.7 seconds, make a full turn.
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 8) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the arc is shown, so an idle form causes no repaints.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Xt::of(this).onAccent, 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc counts in sixteenths of a degree and anticlockwise, hence the factor 16, and the
        // minus sign that makes the growing angle turn clockwise. The inset of 3 leaves room for
        // the pen, which is 3 wide and would otherwise be cut at the edge.
        p.drawArc(rect().adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// A point size of 0 keeps the inherited size, and without bold either the font is left untouched.
// The labels wrap, so their height depends on the width they get.
QLabel* makeLabel(QWidget* parent, int pointSize = 0, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    if (pointSize > 0 || bold) {
        QFont f = label->font();
        if (pointSize > 0)
            f.setPointSize(pointSize);
        f.setBold(bold);
        label->setFont(f);
    }
    return label;
}

// The error key of a failed sign-in, or nothing when it worked.
std::optional<QString> signInError(std::exception_ptr error)
{
    // Rethrowing lets the handlers below sort the stored exception by its type. The pointer must
    // not be null; both callers fill it in a catch block first.
    try {
        std::rethrow_exception(error);
    } catch (const XtreamException& e) {
        return e.kind();
    } catch (const std::exception& e) {
        // Not a sign-in answer; say that the server could not be used rather than nothing.
        qCWarning(lcLogin) << "sign-in failed:" << e.what();
        return XtreamException::ConnectionError;
    }
}

// Turns the outcome into a value, nothing for success and an error key for failure, so that the
// callback in submitLogin() needs no try block. The account is taken by value because the
// coroutine goes on after the caller's locals are gone; state must outlive the wait.
QCoro::Task<std::optional<QString>> signIn(AppState* state, Account account)
{
    std::exception_ptr error;
    try {
        co_await state->login(std::move(account));
        co_return std::nullopt;
    } catch (const std::exception&) {
        error = std::current_exception();
    }
    co_return signInError(error);
}

// The same contract as signIn(), for a host or code instead of a server address. The strings are
// by value so that the coroutine owns them while it is suspended.
QCoro::Task<std::optional<QString>> signInWithCode(AppState* state, QString username, QString password, QString code,
                                                   QString name)
{
    std::exception_ptr error;
    try {
        co_await state->loginWithCode(std::move(username), std::move(password), std::move(code), std::move(name));
        co_return std::nullopt;
    } catch (const std::exception&) {
        error = std::current_exception();
    }
    co_return signInError(error);
}

} // namespace

LoginScreen::LoginScreen(AppContext context, bool adding, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_adding(adding)
    , m_panelMode(Config::hasPanel())
{
    setObjectName(QStringLiteral("loginScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("loginScroll"));
    // The content follows the width of the viewport, and scrolling starts only when the form needs
    // more height than the window has.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area stays out of the focus chain, so keys go from field to field.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scroll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("loginContent"));
    content->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea#loginScroll, QWidget#loginContent { background: transparent; }"));
    // Left empty for now: applyLayout() adds the brand and form sides on its first run, once both
    // exist.
    m_sides = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_sides->setContentsMargins(0, 0, 0, 0);
    m_sides->setSpacing(0);

    // Brand side: logo, welcome text and the MAC box.
    m_brand = new BrandSide(content);
    m_brand->setObjectName(QStringLiteral("brandSide"));
    auto* brandColumn = new QVBoxLayout(m_brand);
    brandColumn->setContentsMargins(24, 24, 24, 24);
    brandColumn->setSpacing(14);
    // This stretch and its twin at the end of the column share the spare height and keep the block
    // centred.
    brandColumn->addStretch(1);
    const AppPalette palette = AppPalette::byId(context.settings ? context.settings->paletteId() : QStringLiteral("teal"));
    m_logo = new AppLogo(palette, m_brand);
    brandColumn->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_welcomeTitle = makeLabel(m_brand, 22, true);
    m_welcomeTitle->setObjectName(QStringLiteral("welcomeTitle"));
    m_welcomeTitle->setAlignment(Qt::AlignCenter);
    m_welcomeTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_welcomeTitle->hide();
    brandColumn->addWidget(m_welcomeTitle);
    m_welcome = makeLabel(m_brand, 14);
    m_welcome->setAlignment(Qt::AlignCenter);
    m_welcome->setStyleSheet(QStringLiteral("color: #E6EAF0; background: transparent;"));
    brandColumn->addWidget(m_welcome);
    auto* macBox = new QFrame(m_brand);
    macBox->setObjectName(QStringLiteral("macBox"));
    // A fixed width lets the wrapped hint take the height it needs.
    macBox->setFixedWidth(320);
    auto* macColumn = new QVBoxLayout(macBox);
    macColumn->setContentsMargins(18, 12, 18, 12);
    macColumn->setSpacing(4);
    m_macCaption = makeLabel(macBox, 11);
    m_macCaption->setObjectName(QStringLiteral("macCaption"));
    m_macCaption->setAlignment(Qt::AlignCenter);
    m_mac = makeLabel(macBox, 22, true);
    m_mac->setObjectName(QStringLiteral("macText"));
    m_mac->setAlignment(Qt::AlignCenter);
    // The address keeps its left-to-right order in a right-to-left interface too.
    m_mac->setLayoutDirection(Qt::LeftToRight);
    m_mac->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_macHint = makeLabel(macBox, 11);
    m_macHint->setAlignment(Qt::AlignCenter);
    macColumn->addWidget(m_macCaption);
    macColumn->addWidget(m_mac);
    macColumn->addWidget(m_macHint);
    // Centred by stretches rather than an alignment, so that the box gets the height its
    // wrapped hint needs for the box's width.
    auto* macRow = new QHBoxLayout;
    macRow->addStretch(1);
    macRow->addWidget(macBox);
    macRow->addStretch(1);
    brandColumn->addLayout(macRow);
    brandColumn->addStretch(1);

    // Form side.
    m_formSide = new QWidget(content);
    m_formSide->setObjectName(QStringLiteral("formSide"));
    auto* formRow = new QHBoxLayout(m_formSide);
    // Kept because applyMode() inserts the pairing card into this row and resizeEvent() changes
    // its margins.
    m_formRow = formRow;
    formRow->setContentsMargins(24, 48, 24, 48);
    auto* form = new QWidget(m_formSide);
    m_form = form;
    form->setMaximumWidth(kFormMaxWidth);
    // The stretches are 1:100:1, so the form takes nearly the whole width until it reaches its
    // maximum; what is left then goes equally to both sides and centres it.
    formRow->addStretch(1);
    formRow->addWidget(form, 100);
    formRow->addStretch(1);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    m_title = makeLabel(form, 24, true);
    m_subtitle = makeLabel(form, 12);
    m_subtitle->setProperty("role", "secondary");
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addSpacing(6);

    // The panel's login message.
    m_messageBox = new QFrame(form);
    m_messageBox->setObjectName(QStringLiteral("loginMessage"));
    auto* messageColumn = new QVBoxLayout(m_messageBox);
    messageColumn->setContentsMargins(14, 10, 14, 10);
    m_messageTitle = makeLabel(m_messageBox, 0, true);
    m_messageText = makeLabel(m_messageBox);
    messageColumn->addWidget(m_messageTitle);
    messageColumn->addWidget(m_messageText);
    m_messageBox->hide();
    column->addWidget(m_messageBox);

    // Shared by the server, username and password fields. Text of spaces alone counts as empty,
    // and the message is looked up when the check runs, so it comes in the language of that
    // moment.
    const auto required = [this](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return localized(QStringLiteral("required"));
        return std::nullopt;
    };
    m_name = new TvTextField(form);
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setLeadingIcon(QStringLiteral("badge"));
    // Where the name field is hidden, submitLogin() takes the username as the list's name.
    m_name->setVisible(!apple());
    m_server = new TvTextField(form);
    m_server->setObjectName(QStringLiteral("serverField"));
    m_server->setLeadingIcon(QStringLiteral("link"));
    m_server->setInputHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_server->setTextDirection(Qt::LeftToRight);
    m_server->setValidator(required);
    m_server->setAutofocus(true);
    m_username = new TvTextField(form);
    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->setLeadingIcon(QStringLiteral("person"));
    m_username->setInputHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_username->setTextDirection(Qt::LeftToRight);
    m_username->setValidator(required);
    m_password = new TvTextField(form);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setLeadingIcon(QStringLiteral("lock"));
    m_password->setPassword(true);
    m_password->setTextDirection(Qt::LeftToRight);
    m_password->setValidator(required);
    m_name->setTextDirection(Qt::LeftToRight);
    m_host = new TvTextField(form);
    m_host->setObjectName(QStringLiteral("hostField"));
    m_host->setLeadingIcon(QStringLiteral("dns"));
    m_host->setInputHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_host->setTextDirection(Qt::LeftToRight);
    m_host->setOnSubmit([this] { submitLogin(); });
    // In panel mode the server and host fields both go into the column, and applyMode() shows
    // exactly one of them. The submit chain must therefore ask serverMode() when it runs, not when
    // it is set up.
    if (m_panelMode) {
        // Username first; the server (when the panel allows typing one) or the host/code last.
        m_server->setAutofocus(false);
        m_username->setAutofocus(true);
        // On to the field after the password, past the show-password button (which Tab
        // still reaches): the next thing typed is the host, code or server, never the password.
        m_password->setOnSubmit([this] { (serverMode() ? m_server : m_host)->setFocus(Qt::TabFocusReason); });
        m_server->setOnSubmit([this] { submitLogin(); });
        for (TvTextField* field : {m_name, m_username, m_password, m_server, m_host})
            column->addWidget(field);
    } else {
        m_password->setOnSubmit([this] { submitLogin(); });
        // Here the host field is in no layout. Hiding it keeps it from appearing loose on the form
        // and makes submitLogin() pass over it.
        m_host->hide();
        for (TvTextField* field : {m_name, m_server, m_username, m_password})
            column->addWidget(field);
    }

    m_switch = new QPushButton(form);
    m_switch->setObjectName(QStringLiteral("serverSwitch"));
    m_switch->setProperty("variant", "text");
    m_switch->setAutoDefault(false);
    m_switch->setFocusPolicy(Qt::StrongFocus);
    m_switch->hide();
    // Only flips the user's wish; whether the server field really appears is up to serverMode().
    connect(m_switch, &QPushButton::clicked, this, [this] { setUseServer(!m_useServer); });
    column->addWidget(m_switch, 0, Qt::AlignRight);  // the end side: mirrored for right-to-left

    m_error = makeLabel(form);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->hide();
    column->addWidget(m_error);

    m_loginButton = new QPushButton(form);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setFixedHeight(50);
    m_loginButton->setAutoDefault(false);
    m_loginButton->setFocusPolicy(Qt::StrongFocus);
    // A layout inside the button centres the spinner on it; setBusy() blanks the button's text so
    // that the two don't overlap.
    auto* buttonLayout = new QHBoxLayout(m_loginButton);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(m_loginButton);
    m_spinner->hide();
    buttonLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_loginButton, &QPushButton::clicked, this, [this] { submitLogin(); });
    column->addWidget(m_loginButton);

    // An M3U list instead of an Xtream login: its own form.
    m_m3uButton = new QPushButton(form);
    m_m3uButton->setObjectName(QStringLiteral("m3uButton"));
    m_m3uButton->setProperty("variant", "text");
    m_m3uButton->setAutoDefault(false);
    m_m3uButton->setFocusPolicy(Qt::StrongFocus);
    // Ignored while a sign-in is running, as its result may take the user elsewhere.
    connect(m_m3uButton, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_context.flow)
            m_context.flow->addList(std::nullopt);
    });
    column->addWidget(m_m3uButton, 0, Qt::AlignHCenter);

    m_autoHint = makeLabel(form, 11);
    m_autoHint->setProperty("role", "secondary");
    m_autoHint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_autoHint);
    column->addStretch(1);

    // Close (when adding, or when there is a screen to go back to) and the version.
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setProperty("variant", "text");
    m_close->setFixedSize(44, 44);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setAutoDefault(false);
    m_close->setVisible(m_adding);
    connect(m_close, &QPushButton::clicked, this, [this] {
        // The last screen of the navigator is not removed, since nothing would be left to show.
        if (m_context.navigator && m_context.navigator->depth() > 1)
            m_context.navigator->remove(this);
    });
    m_version = new QLabel(QStringLiteral("v") + QString::fromLatin1(Config::version), this);
    m_version->setProperty("role", "secondary");
    // The label floats over the form's corner, so clicks there have to pass through to what lies
    // below.
    m_version->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Keyboard order: the fields top to bottom, the switch, the sign-in button, then close.
    QWidget* reveal = m_password->revealButton() ? static_cast<QWidget*>(m_password->revealButton()) : m_password;
    const QList<QWidget*> order = m_panelMode
        ? QList<QWidget*>{m_name, m_username, m_password, reveal, m_server, m_host, m_switch, m_loginButton, m_m3uButton, m_close}
        : QList<QWidget*>{m_name, m_server, m_username, m_password, reveal, m_loginButton, m_m3uButton, m_close};
    for (qsizetype i = 1; i < order.size(); ++i) {
        // Without a reveal button, reveal is the password field itself and the list holds it twice
        // in a row; that pair is skipped.
        if (order[i] != order[i - 1])
            QWidget::setTabOrder(order[i - 1], order[i]);
    }
    // Focusing the screen as a whole leads to the first field that has to be filled in.
    setFocusProxy(m_panelMode ? m_username : m_server);

    // A link that arrives whole (pasted) is taken apart at once. One typed character at a
    // time would be cut at "username=" before the rest is typed: a typed link is taken apart
    // when the form is sent.
    connect(m_server, &TvTextField::textChanged, this, [this](const QString& text) {
        // A typed character adds 1 to the length and is left alone; a 60-character link pasted
        // into the empty field adds 60 and is taken apart. Deleting gives a negative difference,
        // which the signed type allows.
        const qsizetype before = m_lastServerLength;
        m_lastServerLength = text.size();
        if (text.size() - before > 1)
            parsePastedLink();
    });
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &LoginScreen::retranslate);
    if (m_context.state) {
        // One panel update can change both the texts and the fields on offer, so it runs both
        // steps.
        connect(m_context.state->panelSync(), &PanelSync::panelInfoChanged, this, &LoginScreen::retranslate);
        connect(m_context.state->panelSync(), &PanelSync::panelInfoChanged, this, &LoginScreen::applyMode);
    }
    retranslate();
    applyMode();
    applyLayout();

    if (m_panelMode && m_context.state) {
        // Current messages, welcome block and flags.
        m_context.state->loadPanelInfo();
        // The screen for adding a list doesn't poll. m_poll is not set up there or in direct mode,
        // which is why it is tested before each stop().
        if (!m_adding) {
            connect(m_context.state, &AppState::assignedApplied, this, &LoginScreen::assignedApplied);
            m_poll = new QTimer(this);
            m_poll->setInterval(kAssignmentCheckMs);
            connect(m_poll, &QTimer::timeout, this, [this] { checkAssigned(); });
            m_poll->start();
            // The first check waits for the event loop, after the constructor has returned:
            // assignedApplied() ignores a result while the screen is not in the navigator.
            QTimer::singleShot(0, this, [this] { checkAssigned(); });
        }
    }
}

LoginScreen::~LoginScreen() = default;

// Without a panel the answer is always yes. With one it takes both the user's choice and the
// panel's permission: if the panel withdraws manualHost(), the form falls back to the host field
// even though m_useServer is still true.
bool LoginScreen::serverMode() const
{
    return !m_panelMode || (m_useServer && m_context.state && m_context.state->manualHost());
}

// Brings the visible fields in line with the mode and the panel's flags. It can be called again at
// any time: an existing pairing card is kept as long as its conditions hold.
void LoginScreen::applyMode()
{
    const bool server = serverMode();
    m_server->setVisible(server);
    m_host->setVisible(m_panelMode && !server);
    m_switch->setVisible(m_panelMode && m_context.state && m_context.state->manualHost());
    // The pairing card, while its conditions hold (made and dropped with them: it polls).
    const bool pairing = m_panelMode && m_context.state && m_context.state->pair() && !m_useServer
                         && isTvLayout(m_context.state);
    if (pairing && !m_pairCard) {
        m_pairCard = new PairCard(m_context, [this](const QString& u, const QString& p, const QString& c) { fromPhone(u, p, c); },
                                  m_formSide);
        // Index of the form plus one puts the card right after the form and before the closing
        // stretch, so the pair is centred together.
        m_formRow->insertWidget(m_formRow->indexOf(m_form) + 1, m_pairCard, 0, Qt::AlignVCenter);
    } else if (!pairing && m_pairCard) {
        delete m_pairCard;
    }
    m_form->setMaximumWidth(m_pairCard ? 380 : kFormMaxWidth);
    if (m_wide) {
        // With the card beside it the form side needs a larger share: of 1500 pixels it gets 1020
        // instead of 900, and the brand side 480 instead of 600.
        m_sides->setStretchFactor(m_brand, m_pairCard ? 32 : 40);
        m_sides->setStretchFactor(m_formSide, m_pairCard ? 68 : 60);
    }
    // The text names the mode a click leads to, not the current one.
    m_switch->setText(localized(!m_useServer ? QStringLiteral("useServerUrl")
                                : apple()    ? QStringLiteral("useHostCode")
                                             : QStringLiteral("useHostCodeC")));
}

void LoginScreen::setUseServer(bool on)
{
    m_useServer = on;
    applyMode();
    // The field that appeared takes the focus, so the keyboard goes on where the eye does.
    if (m_switch->hasFocus())
        (serverMode() ? m_server : m_host)->setFocus(Qt::OtherFocusReason);
}

// Does nothing while a sign-in from this form is running, so the two don't compete; the next tick
// tries again.
void LoginScreen::checkAssigned()
{
    // The state applies what the panel assigns (one check at a time, this one or its own
    // periodic one); the screen follows the outcome in assignedApplied().
    if (m_busy || !m_context.state)
        return;
    m_context.state->applyAssigned();
}

// The signal can arrive when the screen has already left the navigator, and is then ignored.
// Polling ends only when the flow answers true; otherwise the timer goes on asking.
void LoginScreen::assignedApplied(bool signedIn)
{
    // A sign-in of this screen's own decides where it goes.
    if (m_busy || !m_context.navigator || !m_context.navigator->contains(this))
        return;
    // The flow puts the home shell or the playlists in place of this screen, or leaves it.
    if (m_context.flow && m_context.flow->assignmentsApplied(signedIn) && m_poll)
        m_poll->stop();
}

// Receives the credentials from the pairing card. A result without a username is dropped, as is
// one that arrives during a sign-in.
void LoginScreen::fromPhone(const QString& username, const QString& password, const QString& code)
{
    if (m_busy || username.isEmpty())
        return;
    // Must come before submitLogin(), which reads the mode again: in server mode the code just
    // received would not be used.
    setUseServer(false);
    m_username->setText(username);
    m_password->setText(password);
    m_host->setText(code);
    submitLogin();
}

// Decided when the program is built. It hides the name field and selects the wording of the code
// texts.
bool LoginScreen::apple()
{
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

// Outside Apple platforms the texts about codes have a second wording under the same key with a C
// added: "resellerCode" becomes "resellerCodeC", while "required" stays as it is.
QString LoginScreen::codeKey(const QString& key)
{
    if (apple())
        return key;
    if (key == QLatin1String("resellerCode") || key.startsWith(QLatin1String("code")))
        return key + QLatin1Char('C');
    return key;
}

// Without settings the texts are in Arabic.
QString LoginScreen::localized(const QString& key) const
{
    const QString lang = m_context.settings ? Tr::resolveLanguage(m_context.settings->language()) : QStringLiteral("ar");
    return Tr::tr(lang, key);
}

// isVisible() is also false while the screen itself is hidden, so the result is empty then even if
// an error is set.
QString LoginScreen::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

// Sets every text and themed colour again, and runs on each settings or panel change, also in the
// middle of a sign-in. It must therefore respect the current state: a busy button stays blank and
// a shown error is translated anew.
void LoginScreen::retranslate()
{
    const Xt xt = Xt::of(this);
    m_title->setText(localized(QStringLiteral("loginTitle")));
    // No panel in direct mode: the plain subtitle.
    m_subtitle->setText(localized(Config::hasPanel() ? QStringLiteral("loginSubtitleNew") : QStringLiteral("loginSubtitle")));
    m_name->setLabel(localized(QStringLiteral("playlistName")));
    m_server->setLabel(localized(QStringLiteral("server")));
    m_server->setHint(localized(QStringLiteral("serverHint")));
    m_username->setLabel(localized(QStringLiteral("username")));
    m_password->setLabel(localized(QStringLiteral("password")));
    m_loginButton->setText(m_busy ? QString() : localized(QStringLiteral("loginBtn")));
    m_m3uButton->setText(localized(QStringLiteral("m3uAdd")));
    m_autoHint->setText(localized(QStringLiteral("macAutoHint")));
    const std::optional<PanelWelcome> welcome =
        m_panelMode && m_context.state ? m_context.state->welcome() : std::nullopt;
    m_welcomeTitle->setText(welcome ? welcome->title : QString());
    m_welcomeTitle->setVisible(welcome && !welcome->title.isEmpty());
    // The panel's own welcome text wins; a missing or empty one gives way to the built-in line.
    m_welcome->setText(welcome && !welcome->text.isEmpty() ? welcome->text : localized(QStringLiteral("loginWelcome")));
    const std::optional<PanelMessage> message =
        m_panelMode && m_context.state ? m_context.state->loginMessage() : std::nullopt;
    m_messageBox->setVisible(message.has_value());
    m_messageTitle->setText(message ? message->title : QString());
    // Title and text are hidden one by one when empty, so that neither leaves a blank line in the
    // box.
    m_messageTitle->setVisible(message && !message->title.isEmpty());
    m_messageTitle->setStyleSheet(QStringLiteral("color: %1;").arg(xt.accent.name()));
    m_messageText->setText(message ? message->text : QString());
    m_messageText->setVisible(message && !message->text.isEmpty());
    m_messageBox->setStyleSheet(QStringLiteral("QFrame#loginMessage { border: 1px solid %1; border-radius: 12px; }")
                                    .arg(xt.accent.name()));
    m_host->setLabel(localized(codeKey(QStringLiteral("resellerCode"))));
    m_macCaption->setText(localized(QStringLiteral("macLabel")));
    m_macCaption->setStyleSheet(QStringLiteral("color: #AEB6C4; background: transparent;"));
    m_mac->setText(m_context.state ? m_context.state->identity().mac() : QString());
    m_mac->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(xt.accent.name()));
    m_macHint->setText(localized(QStringLiteral("macHint")));
    m_macHint->setStyleSheet(QStringLiteral("color: #AEB6C4; background: transparent;"));
    // The box is found by its object name, and the result is used unchecked here and in
    // applyLayout(): the name must stay the same as in the constructor.
    m_brand->findChild<QFrame*>(QStringLiteral("macBox"))
        ->setStyleSheet(QStringLiteral("QFrame#macBox { border: 1px solid %1; border-radius: 16px; background: rgba(255,255,255,10); }")
                            .arg(xt.accent.name()));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(xt.error.name()));
    // The key is kept rather than the finished text, so the error can follow a change of language.
    if (!m_errorKey.isEmpty())
        m_error->setText(localized(codeKey(m_errorKey)));
    m_close->setIcon(Icons::icon(QStringLiteral("close"), xt.text, 24));
    m_close->setIconSize(QSize(24, 24));
    m_close->setToolTip(localized(QStringLiteral("close")));
    m_close->setAccessibleName(localized(QStringLiteral("close")));
    if (m_context.settings)
        m_logo->setAppPalette(AppPalette::byId(m_context.settings->paletteId()));
}

// Works only when the width crosses the threshold; m_layoutDone makes the first call go through
// whatever m_wide holds.
void LoginScreen::applyLayout()
{
    const bool wide = width() > kWideAbove;
    if (m_layoutDone && wide == m_wide)
        return;
    m_layoutDone = true;
    m_wide = wide;
    if (wide) {
        m_sides->setDirection(QBoxLayout::LeftToRight); // mirrored for right-to-left: brand on the start side
        // Lifts the fixed height that the stacked layout sets as both minimum and maximum; without
        // this the brand side would stay 330 high.
        m_brand->setMinimumHeight(0);
        m_brand->setMaximumHeight(QWIDGETSIZE_MAX);
        m_sides->setStretchFactor(m_brand, 40);
        m_sides->setStretchFactor(m_formSide, 60);
        m_brand->layout()->setContentsMargins(24, 24, 24, 24);
        m_brand->layout()->setSpacing(14);
    } else {
        m_sides->setDirection(QBoxLayout::TopToBottom);
        m_brand->setFixedHeight(kNarrowBrandHeight);
        // Tighter, so that the logo, the welcome line and the MAC box with its two-line hint
        // fit the fixed height.
        m_brand->layout()->setContentsMargins(24, 6, 24, 6);
        m_brand->layout()->setSpacing(6);
        m_sides->setStretchFactor(m_brand, 0);
        m_sides->setStretchFactor(m_formSide, 1);
    }
    // The MAC box tightens with the brand side (its Arabic caption takes a taller line).
    if (QLayout* macColumn = m_brand->findChild<QFrame*>(QStringLiteral("macBox"))->layout())
        macColumn->setContentsMargins(18, wide ? 12 : 6, 18, wide ? 12 : 6);
    // True on the first run only. The stretch factors set above found no widget in the layout
    // then, so they are given again here.
    if (m_sides->indexOf(m_brand) < 0) {
        m_sides->addWidget(m_brand, wide ? 40 : 0);
        m_sides->addWidget(m_formSide, wide ? 60 : 1);
    }
}

// The event may be null, because showEvent() calls this directly to place things again; don't read
// from it here.
void LoginScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
    // At a height of 760 the margins are 12 and the gaps 8, at 900 they are 48 and 12: the tight
    // form saves 72 pixels on the margins alone.
    const bool roomy = height() > kRoomyAbove;
    const int edge = roomy ? 48 : 12;
    m_formRow->setContentsMargins(24, edge, 24, edge);
    m_form->layout()->setSpacing(roomy ? 12 : 8);
    const int margin = 12;
    // The corner widgets are in no layout, so mirroring is done by hand. For a width of 1280 the
    // close button, 44 wide, goes to x = 1224, or to 1212 when the scroll bar is visible;
    // right-to-left it is at 12.
    const bool rtl = isRightToLeft();
    // Close at the top end corner, the version at the bottom end corner.
    m_close->move(rtl ? margin : width() - m_close->width() - margin - (m_scroll->verticalScrollBar()->isVisible() ? 12 : 0), margin);
    m_close->raise();
    // The label's size has to be settled before its width and height are used to place it.
    m_version->adjustSize();
    m_version->move(rtl ? margin : width() - m_version->width() - margin, height() - m_version->height() - margin);
    m_version->raise();
}

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A close button also when there is a screen to go back to.
    const bool canGoBack = m_context.navigator && m_context.navigator->depth() > 1 && m_context.navigator->contains(this);
    // Decided here because the constructor runs before the screen is in the navigator and can only
    // go by m_adding.
    m_close->setVisible(m_adding || canGoBack);
    resizeEvent(nullptr);
}

// Splits a link in the server field into server, username and password. Text that is not such a
// link is left as it is, and a part the link lacks doesn't overwrite what is already in its field.
void LoginScreen::parsePastedLink()
{
    // Recorded before the text is replaced: if the replacement reports a change, a server shorter
    // than the link gives a negative difference and is not taken for another paste.
    m_lastServerLength = m_server->text().size();
    const std::optional<Account::PastedLink> link = Account::parsePastedLink(m_server->text());
    if (!link)
        return;
    if (link->username)
        m_username->setText(*link->username);
    if (link->password)
        m_password->setText(*link->password);
    m_server->setText(link->server);
}

// Nothing is disabled here: the methods and the list button that start something test m_busy
// themselves, and a new action has to do the same.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_loginButton->setText(busy ? QString() : localized(QStringLiteral("loginBtn")));
}

// An empty text hides the line. m_errorKey is not touched, so callers keep it in step with what is
// shown.
void LoginScreen::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        keepLogInInView();
}

void LoginScreen::keepLogInInView()
{
    // Once the error lines are laid out: in a window too short for the whole form, the
    // form scrolls so that Log In (with the error above it) stays in sight.
    QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(m_loginButton, 0, 12); });
}

void LoginScreen::submitLogin()
{
    if (m_busy || !m_context.state)
        return;
    // Comes before the checks, so that a username and password carried by a typed link count as
    // filled in.
    parsePastedLink();
    // Check every shown field; the first one in error takes the focus.
    TvTextField* firstBad = nullptr;
    for (TvTextField* field : {m_name, m_server, m_username, m_password, m_host}) {
        // isHidden() tells whether the field itself was hidden, whatever the state of its parents,
        // so only the fields the mode leaves out are skipped.
        if (field->isHidden())
            continue;
        // validate() stands first on purpose: the other way round, the fields after the first bad
        // one would not be checked or show their errors.
        if (!field->validate() && !firstBad)
            firstBad = field;
    }
    if (firstBad) {
        firstBad->setFocus(Qt::OtherFocusReason);
        keepLogInInView();
        return;
    }

    // Set before the coroutine starts, so a second press of Enter or the button returns at the
    // top.
    setBusy(true);
    // Cleared along with the text; otherwise the next retranslate() would write the old error back
    // into the label.
    m_errorKey.clear();
    setError({});

    const QString username = m_username->text().trimmed();
    const QString name = m_name->isHidden() ? QString() : m_name->text().trimmed();
    // The id is the current time in milliseconds, and an empty name falls back to the username.
    const Account account(QString::number(QDateTime::currentMSecsSinceEpoch()), name.isEmpty() ? username : name,
                          m_server->text(), username, m_password->text().trimmed());

    // The mode and the texts are read once, before the wait: a panel update meanwhile may change
    // the visible fields but not the sign-in under way.
    const bool withCode = !serverMode();
    const QString code = m_host->text().trimmed();
    const QString password = m_password->text().trimmed();
    QCoro::Task<std::optional<QString>> signingIn = withCode
        ? signInWithCode(m_context.state, username, password, code, name)
        : signIn(m_context.state, account);
    runFor(this, std::move(signingIn), [this](const std::optional<QString>& errorKey) {
        const bool ok = !errorKey;
        // Comes first, so that the receivers of submitFinished() and the flow find the form idle
        // again.
        setBusy(false);
        if (!ok) {
            // The plain key is stored; codeKey() is applied when it is shown, here and in
            // retranslate().
            m_errorKey = *errorKey;
            setError(localized(codeKey(*errorKey)));
        }
        // Sent before reportSignedIn(), which comes last because the flow may then put another
        // screen in place of this one.
        emit submitFinished(ok);
        if (ok)
            reportSignedIn();
    });
}

void LoginScreen::reportSignedIn()
{
    // Stopped before the flow takes over, so that no further check for assigned accounts starts
    // from this screen.
    if (m_poll)
        m_poll->stop();
    if (m_context.flow)
        m_context.flow->signedIn();
}
