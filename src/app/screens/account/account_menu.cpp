/*
 * Lays a shaded overlay with a panel of focusable tiles over the navigator, which is its parent
 * widget. The constructor builds the fixed widgets once; render() then fills in the texts and
 * rebuilds the playlist rows, and runs again on each connected account, reseller or settings
 * signal. A new menu stays unplaced and unfocused until open() is called, and close() ends it for
 * good, with deletion deferred to the event loop. Tile actions therefore work on a copied context
 * and let the navigator, not the menu, carry what happens after closing.
 */
#include "screens/account/account_menu.h"

#include "l10n.h"
#include "screens/account/account_screen.h"
#include "screens/account/account_texts.h"
#include "screens/app_flow.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/controls/clear_scroll_area.h"
#include "widgets/controls/label_fit.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Distance in pixels from the navigator's top edge to the panel; place() keeps this edge fixed
// while the panel grows.
constexpr int kTop = 58;
constexpr int kEndMargin = 20;
constexpr int kMaxWidth = 380;
// Taken off the navigator's height to cap the panel. As the panel starts at 58, one at this cap
// ends 90 - 58 = 32 pixels above the bottom edge.
constexpr int kBottomReserve = 90;
constexpr int kOpenMs = 160;

// The dot before a playlist's name: green for the current playlist, grey for the others.
class Dot : public QWidget
{
public:
    Dot(bool current, QWidget* parent)
        : QWidget(parent)
        , m_current(current)
    {
        setFixedSize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_current ? AccountTexts::green() : QColor(0x9E, 0x9E, 0x9E));
        p.drawEllipse(rect());
    }

private:
    bool m_current;
};

// The glyph's text and the icon font belong together, so both are set here and callers pass only a
// name and a pixel size.
QLabel* iconLabel(const QString& name, int px, QWidget* parent)
{
    auto* label = new QLabel(Icons::glyph(name), parent);
    label->setFont(Icons::font(px));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The base class is initialised before m_context, so the navigator is read from the context before
// the context is moved from. After that only m_context may be used.
AccountMenu::AccountMenu(AppContext context)
    : QWidget(context.navigator)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("accountMenu"));
    // paintEvent() lays a translucent shade, so Qt must not fill the background first, or the
    // screen beneath would be hidden.
    setAttribute(Qt::WA_NoSystemBackground);
    // The shade itself takes no focus from clicks or Tab. Keys reach keyPressEvent() by passing up
    // from the focused tile when that tile leaves them unhandled.
    setFocusPolicy(Qt::NoFocus);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("accountMenuPanel"));
    RemoteKeys::setFocusScope(m_panel);
    auto* panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ClearScrollArea(m_panel);
    panelLayout->addWidget(scroll);
    auto* content = new QWidget;
    // Kept because place() derives the panel's height from this widget's size hint.
    m_content = content;
    scroll->setWidget(content);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(14, 16, 14, 14);
    body->setSpacing(6);

    // Header: avatar, username, expiry.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* avatar = iconLabel(QStringLiteral("person"), 28, content);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(48, 48);
    header->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_user = new QLabel(content);
    m_user->setObjectName(QStringLiteral("menuUser"));
    QFont bold = m_user->font();
    bold.setBold(true);
    m_user->setFont(bold);
    // The name comes from account data, so any markup in it is shown literally.
    m_user->setTextFormat(Qt::PlainText);
    // Overrides the minimum width a label takes from its text, so a long name cannot force the
    // panel wider.
    m_user->setMinimumWidth(1);
    m_expiry = new QLabel(content);
    m_expiry->setObjectName(QStringLiteral("menuExpiry"));
    m_expiry->setProperty("role", "secondary");
    texts->addWidget(m_user);
    texts->addWidget(m_expiry);
    header->addLayout(texts, 1);
    body->addLayout(header);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("divider"));
    body->addSpacing(6);
    body->addWidget(divider);
    body->addSpacing(4);

    // caption() and actionTile() create their widgets under m_panel; adding them to this layout
    // moves them under the scrolled content widget.
    m_playlistCaption = caption();
    body->addWidget(m_playlistCaption);
    m_rows = new QWidget(content);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    body->addWidget(m_rows);

    // Each label comes back through the last argument, so that render() can write its text again
    // when the language changes.
    m_add = actionTile(QStringLiteral("menuAddPlaylist"), QStringLiteral("add"), &m_addLabel);
    m_manage = actionTile(QStringLiteral("menuManagePlaylists"), QStringLiteral("playlist_play"), &m_manageLabel);
    body->addWidget(m_add);
    body->addWidget(m_manage);
    body->addSpacing(6);
    m_accountCaption = caption();
    body->addWidget(m_accountCaption);
    m_subscription = actionTile(QStringLiteral("menuSubscription"), QStringLiteral("account_circle"), &m_subscriptionLabel);
    m_reload = actionTile(QStringLiteral("menuReload"), QStringLiteral("refresh"), &m_reloadLabel);
    body->addWidget(m_subscription);
    body->addWidget(m_reload);
    body->addStretch(1);

    // Each action closes the menu first; the context is copied, as the menu is gone then.
    const AppContext ctx = m_context;
    m_add->setOnActivate([this, ctx] {
        close();
        if (ctx.flow)
            ctx.flow->addPlaylist();
    });
    m_manage->setOnActivate([this, ctx] {
        close();
        if (ctx.flow)
            ctx.flow->managePlaylists();
    });
    // close() first hands the focus back to the screen underneath, and only then is the new screen
    // pushed. In the reverse order the closing menu would act on the focus after the new screen
    // had arrived.
    m_subscription->setOnActivate([this, ctx] {
        close();
        if (ctx.navigator)
            ctx.navigator->push(new AccountScreen(ctx));
    });
    m_reload->setOnActivate([this] { reload(); });

    // All these signals lead to the full render(), so no handler has to know which part of the
    // panel changed. With the menu as receiver, the connections end when it is destroyed.
    if (m_context.state) {
        AccountStore* accounts = m_context.state->accountStore();
        connect(accounts, &AccountStore::accountsChanged, this, &AccountMenu::render);
        connect(accounts, &AccountStore::currentChanged, this, &AccountMenu::render);
        connect(accounts, &AccountStore::userInfoChanged, this, &AccountMenu::render);
        connect(m_context.state->panelSync(), &PanelSync::resellersChanged, this, &AccountMenu::render);
    }
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &AccountMenu::render);
    // No layout manages the overlay, so it has to watch the navigator itself to follow changes of
    // size and direction.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    render();
}

AccountMenu::~AccountMenu() = default;

// Read afresh on each call, so a changed setting takes effect at the next render(). Without
// settings the value resolved is "ar".
QString AccountMenu::lang() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QStringLiteral("ar"));
}

QLabel* AccountMenu::caption()
{
    auto* label = new QLabel(m_panel);
    label->setProperty("role", "secondary");
    label->setContentsMargins(6, 4, 6, 2);
    return label;
}

// Writes the new text label to *label, which must not be null. The label stays empty until
// render() sets its text.
FocusTile* AccountMenu::actionTile(const QString& objectName, const QString& icon, QLabel** label)
{
    auto* tile = new FocusTile(m_panel);
    tile->setObjectName(objectName);
    tile->setRadius(12);
    tile->setFlat(true);
    tile->setColor(Qt::transparent);
    tile->setFocusScale(1.02);
    tile->setPadding(QMargins(10, 9, 10, 9));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(iconLabel(icon, 22, tile));
    *label = new QLabel(tile);
    row->addWidget(*label, 1);
    tile->contentLayout()->addLayout(row);
    return tile;
}

// Texts are overwritten in place, while the playlist rows are thrown away and made again. It can
// run while the menu is open, so the keyboard focus has to be carried over from the old rows to
// the new ones.
void AccountMenu::render()
{
    const QString l = lang();
    const std::optional<Account> current = m_context.state ? m_context.state->current() : std::nullopt;
    // An M3U list has no user name and no subscription: its name, and no expiry.
    const bool list = current && current->kind() == Account::Kind::M3u;
    const QString user = !current ? QString() : list ? current->name() : current->username();
    // Shortened to what fits beside the avatar: a 380 pixel panel leaves 270 for the name, a 200
    // pixel one leaves 90. The margins, avatar and spacing take 14 + 14 + 48 + 12 = 88 of the 110
    // deducted.
    m_user->setText(m_user->fontMetrics().elidedText(user, Qt::ElideRight, std::max(40, panelWidth() - 110)));
    m_user->setToolTip(user);
    alignToStart(m_user);
    alignToStart(m_expiry);
    m_expiry->setText(list ? Tr::tr(l, QStringLiteral("expires")) + QStringLiteral(": —")
                           : AccountTexts::expiryLine(l, m_context.state ? m_context.state->userInfo() : std::nullopt));
    m_playlistCaption->setText(Tr::tr(l, QStringLiteral("playlist")));
    m_accountCaption->setText(Tr::tr(l, QStringLiteral("account")));
    m_addLabel->setText(Tr::tr(l, QStringLiteral("addPlaylist")));
    m_manageLabel->setText(Tr::tr(l, QStringLiteral("managePlaylists")));
    m_subscriptionLabel->setText(Tr::tr(l, QStringLiteral("subscription")));
    m_reloadLabel->setText(Tr::tr(l, QStringLiteral("reload")));

    const Xt xt = Xt::of(this);
    // The highlight is written with its alpha channel, which the plain name() would drop. The
    // avatar's radius of 24 is half its fixed size of 48, which makes it a circle.
    m_panel->setStyleSheet(QStringLiteral("QFrame#accountMenuPanel { background-color: %1; border-radius: 18px;"
                                          " border: 1px solid %2; }\nQFrame#divider { color: %2; }\n"
                                          "QLabel#avatar { background-color: %3; border-radius: 24px; color: %4; }")
                               .arg(xt.card.name(), xt.hairline.name(), xt.focusHighlight.name(QColor::HexArgb),
                                    xt.accent.name()));

    // The rows, rebuilt; the focus stays on the same playlist.
    QString focusedId;
    // The playlist id is recovered from the object name given to the row below: "menuRow_abc"
    // yields "abc". It stays empty when the focus is outside the rows.
    if (QWidget* f = QApplication::focusWidget(); f && m_rows->isAncestorOf(f))
        focusedId = f->objectName().mid(QStringLiteral("menuRow_").size());
    // Parks the focus on a tile that survives the rebuild; otherwise Qt would move it elsewhere as
    // the focused row goes away. It also remains here if that playlist no longer exists.
    if (!focusedId.isEmpty())
        m_add->setFocus(Qt::OtherFocusReason);
    // The old rows must leave m_rows before new ones with the same object names arrive, or
    // rowFor() could find a discarded row.
    clearLayout(m_rowsLayout, LayoutDisposal::DetachThenDeleteLater);
    FocusTile* initial = nullptr;
    FocusTile* refocus = nullptr;
    // Optional rather than an empty string, so that having no current playlist cannot match an
    // account by accident.
    const std::optional<QString> currentId = current ? std::optional<QString>(current->id()) : std::nullopt;
    if (m_context.state) {
        for (const Account& account : m_context.state->accounts()) {
            const bool isCurrent = currentId && *currentId == account.id();
            auto* row = new FocusTile(m_rows);
            row->setObjectName(QStringLiteral("menuRow_") + account.id());
            row->setRadius(12);
            row->setFlat(true);
            row->setFocusScale(1.02);
            row->setPadding(QMargins(12, 10, 12, 10));
            row->setColor(isCurrent ? std::optional<QColor>(xt.focusHighlight) : std::optional<QColor>(Qt::transparent));
            auto* line = new QHBoxLayout;
            line->setSpacing(12);
            line->addWidget(new Dot(isCurrent, row));
            auto* name = new QLabel(row);
            name->setTextFormat(Qt::PlainText);
            QFont f = name->font();
            f.setBold(true);
            name->setFont(f);
            name->setMinimumWidth(1);
            name->setText(account.name());
            alignToStart(name);
            line->addWidget(name, 1);
            if (isCurrent) {
                auto* active = new QLabel(Tr::tr(l, QStringLiteral("active")), row);
                active->setObjectName(QStringLiteral("activeCaption"));
                active->setStyleSheet(QStringLiteral("color: %1;").arg(AccountTexts::green().name()));
                line->addWidget(active);
            }
            row->contentLayout()->addLayout(line);
            row->setAccessibleName(account.name());
            // The account is captured by value, so the row does not depend on the list it was read
            // from, which may change later.
            row->setOnActivate([this, account] { choose(account); });
            m_rowsLayout->addWidget(row);
            if (isCurrent)
                initial = row;
            if (account.id() == focusedId)
                refocus = row;
        }
    }
    setFocusProxy(nullptr);
    // open() reads this proxy to decide where the focus starts: on the current playlist's row, or
    // on the add tile when no row is current.
    m_panel->setFocusProxy(initial ? static_cast<QWidget*>(initial) : m_add);
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
}

// A closed menu remains a child of the navigator until its deferred deletion runs, so menus
// already closing are skipped. Searching direct children is enough because the navigator is the
// menu's parent.
AccountMenu* AccountMenu::openMenu(const QWidget* navigator)
{
    if (!navigator)
        return nullptr;
    for (AccountMenu* menu : navigator->findChildren<AccountMenu*>(Qt::FindDirectChildrenOnly))
        if (!menu->m_closing)
            return menu;
    return nullptr;
}

void AccountMenu::open()
{
    // Must be read before the menu takes the focus, since close() gives the focus back to this
    // widget.
    m_opener = QApplication::focusWidget();
    // Placed before it is shown, so that it never appears with a default geometry.
    place();
    show();
    raise();
    if (QWidget* target = m_panel->focusProxy())
        target->setFocus(Qt::OtherFocusReason);

    // Fades in while growing from 96 % to full size, anchored at the top end corner.
    auto* effect = new QGraphicsOpacityEffect(m_panel);
    effect->setOpacity(0.0);
    // The panel takes ownership of the effect; the raw pointer captured below is valid until the
    // effect is removed when the animation finishes.
    m_panel->setGraphicsEffect(effect);
    // Owned by the menu, so an animation still running when the menu is deleted goes with it.
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kOpenMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, effect](const QVariant& v) {
        const qreal t = v.toReal();
        effect->setOpacity(t);
        // Runs from 0.96 to 1.0: halfway, at t = 0.5, the factor is 0.98 and a 380 pixel panel is
        // drawn 372 wide.
        m_grow = 0.96 + 0.04 * t;
        place();
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        m_grow = 1.0;
        // Removing the effect also deletes it, and the panel is painted directly again from here
        // on.
        m_panel->setGraphicsEffect(nullptr);
        place();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Can be called repeatedly, for example by Escape and by a click on the shade that is still
// queued; only the first call has an effect.
void AccountMenu::close()
{
    if (m_closing)
        return;
    // Set before anything else, so that a close() triggered by the hiding, the focus change or a
    // closed() handler returns at once, and openMenu() stops offering this menu.
    m_closing = true;
    hide();
    if (QWidget* nav = parentWidget(); nav && nav->isVisible()) {
        // The focus goes back to what had it (the account button) when that is still on the
        // screen shown, else to that screen.
        if (auto* navigator = qobject_cast<Navigator*>(nav); navigator && navigator->top()) {
            QWidget* top = navigator->top();
            // The opener may have been deleted, which clears the guarded pointer, or may be hidden
            // or on a screen no longer on top; each case is ruled out before it gets the focus.
            if (m_opener && m_opener->isVisible() && top->isAncestorOf(m_opener))
                m_opener->setFocus(Qt::OtherFocusReason);
            else
                top->setFocus(Qt::OtherFocusReason);
        }
    }
    emit closed();
    // Deferred, because close() is often called from a tile's own handler, and that tile must
    // outlive the call.
    deleteLater();
}

// Recomputes the geometry from scratch using the current m_grow, so it serves opening, each
// animation step and changes of the navigator alike.
void AccountMenu::place()
{
    QWidget* host = parentWidget();
    if (!host)
        return;
    setGeometry(host->rect());
    const int width = panelWidth();
    // A navigator 800 pixels high allows 710; the cap itself never falls below 120.
    const int maxHeight = std::max(120, host->height() - kBottomReserve);
    // As tall as the content, scrolling beyond the screen height less the reserve.
    const int height = std::min(maxHeight, m_content->sizeHint().height() + 2);
    // In a left-to-right window 1280 wide, a 380 pixel panel gets its right edge at 1259 and its
    // left at 880, leaving 20 pixels free. The extra 1 is there because QRect::right() names the
    // last pixel inside.
    QRect full(0, kTop, width, height);
    if (isRightToLeft())
        full.moveLeft(kEndMargin);
    else
        full.moveRight(host->width() - 1 - kEndMargin);
    // Anchored at the top end corner while it grows.
    const int w = qRound(full.width() * m_grow);
    const int h = qRound(full.height() * m_grow);
    // Keeps the top and the outer edge of the full rectangle. At 0.96 the same panel is 365 wide
    // and spans 895 to 1259, so it grows inwards and downwards.
    QRect grown(0, full.top(), w, h);
    if (isRightToLeft())
        grown.moveLeft(full.left());
    else
        grown.moveRight(full.right());
    m_panel->setGeometry(grown);
}

// Examples: a navigator 1280 wide gives 380, one of 360 gives 320, and one of 220 gives the lower
// bound of 200.
int AccountMenu::panelWidth() const
{
    const QWidget* host = parentWidget();
    return host ? std::min(kMaxWidth, std::max(200, host->width() - 2 * kEndMargin)) : kMaxWidth;
}

void AccountMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 89)); // 35 % black
}

// Accepts every press that arrives, so none passes on to the navigator. Closing waits for the next
// turn of the event loop, after the press has been delivered, and is dropped if the menu is
// destroyed first.
void AccountMenu::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_panel->geometry().contains(event->position().toPoint()))
        QTimer::singleShot(0, this, [this] { close(); });
}

void AccountMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // A repeat from a held key does not close the menu, but it is still accepted below so that
        // it goes no further.
        if (!event->isAutoRepeat())
            close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AccountMenu::focusNextPrevChild(bool next)
{
    // Tab cycles through the menu's tiles only.
    QList<FocusTile*> tiles = playlistRows();
    tiles << m_add << m_manage << m_subscription << m_reload;
    qsizetype at = tiles.indexOf(qobject_cast<FocusTile*>(QApplication::focusWidget()));
    // Wraps at both ends. With two rows and the four actions, next from index 5 gives (5 + 1 + 6)
    // % 6 = 0, and back from 0 gives 5. Adding the size keeps the remainder from going negative; a
    // focus outside the tiles starts at 0.
    at = at < 0 ? 0 : (at + (next ? 1 : -1) + tiles.size()) % tiles.size();
    tiles[at]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Only observes: the event is passed on, so the navigator still handles it itself.
bool AccountMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        place();
    return QWidget::eventFilter(watched, event);
}

// Read from the tool tip, which holds the full name, as the label's own text may be cut short.
QString AccountMenu::userText() const
{
    return m_user->toolTip();
}

QString AccountMenu::expiryText() const
{
    return m_expiry->text();
}

FocusTile* AccountMenu::rowFor(const QString& id) const
{
    return m_rows->findChild<FocusTile*>(QStringLiteral("menuRow_") + id);
}

// Follows the layout, so the rows come in display order, which focusNextPrevChild() relies on.
QList<FocusTile*> AccountMenu::playlistRows() const
{
    QList<FocusTile*> rows;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto* tile = qobject_cast<FocusTile*>(m_rowsLayout->itemAt(i)->widget()))
            rows.append(tile);
    return rows;
}

// Takes the account by value, so it stays valid when the row that held it is gone, and can be
// moved into the switch. There are three outcomes: a stopped reseller shows a message and leaves
// the menu open, the current playlist just closes it, and another one closes it and switches.
void AccountMenu::choose(Account account)
{
    const AppContext ctx = m_context;
    if (!ctx.state)
        return;
    if (ctx.state->isStopped(account.rid())) {
        if (ctx.navigator)
            ctx.navigator->showMessage(Tr::tr(lang(), QStringLiteral("resellerStopped")));
        return;
    }
    // A stored id is not enough: a current account must exist too, otherwise choosing the playlist
    // still performs the switch.
    const bool isCurrent = ctx.state->currentId() && *ctx.state->currentId() == account.id()
                           && ctx.state->current().has_value();
    close();
    if (isCurrent)
        return;
    // The menu is gone by then: the app flow hears of the switch while the navigator is there.
    runFor(ctx.navigator, ctx.state->switchTo(std::move(account)), [ctx] {
        if (ctx.flow)
            ctx.flow->playlistSwitched();
    });
}

void AccountMenu::reload()
{
    const AppContext ctx = m_context;
    // Fetched while the menu is still there. The continuation below captures only the navigator
    // and this text, never the menu.
    const QString text = Tr::tr(lang(), QStringLiteral("reloaded"));
    close();
    if (!ctx.state)
        return;
    Navigator* navigator = ctx.navigator;
    runFor(navigator, ctx.state->reload(), [navigator, text] { navigator->showMessage(text); });
}

// Keeps to one open menu per navigator. The menu deletes itself after closing, so a caller that
// holds on to the pointer has to expect it to go.
AccountMenu* showAccountMenu(const AppContext& context)
{
    if (!context.navigator)
        return nullptr;
    if (AccountMenu* open = AccountMenu::openMenu(context.navigator))
        return open;
    auto* menu = new AccountMenu(context);
    menu->open();
    return menu;
}
