/*
 * Lists the user's playlists and lets them be switched, refreshed, edited, deleted or added to.
 * The rows are thrown away and rebuilt by renderState whenever the accounts, the current account,
 * the resellers or the settings change, while the header and the two add tiles stay for the life
 * of the screen. Object names built from the account id tie it together: the lookups and the
 * return of the focus after a rebuild depend on them. Switching, refreshing and deleting run
 * asynchronously through runFor and share m_busy, so one of them blocks the others until it ends;
 * the flow object then decides where the app goes.
 */
#include "screens/playlists_screen.h"

#include "l10n.h"
#include "screens/app_flow.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/xt.h"
#include "widgets/controls/back_button.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/controls/page_frame.h"
#include "widgets/input/focus_tile.h"
#include "theme/icons.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 720;

// The icon is a character of the icon font, so it scales with the font size and takes the label's
// text colour.
QLabel* iconLabel(const QString& name, int px, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(Icons::font(px));
    label->setText(Icons::glyph(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The button shows no text, so its wording goes into the tooltip and the accessible name. The
// object name is what the lookups and renderState's focus handling search for.
QToolButton* rowButton(QWidget* parent, const QString& objectName, const QString& icon, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIcon(Icons::icon(icon, Xt::of(parent).text, 24));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(48, 48);
    button->setToolTip(text);
    button->setAccessibleName(text);
    return button;
}

} // namespace

PlaylistsScreen::PlaylistsScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("playlistsScreen"));
    const PageFrame frame = PageFrame::make(this, {.margins = QMargins(24, 24, 24, 24), .maxWidth = kMaxWidth});
    QWidget* column = frame.body;
    QVBoxLayout* body = frame.bodyLayout;

    // Header: back, icon, title.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    m_back = new BackButton(column);
    m_back->setOnActivate([this] {
        // At depth 1 this screen is the only one on the navigator, and removing it would leave
        // nothing to show.
        if (m_context.navigator && m_context.navigator->depth() > 1)
            m_context.navigator->remove(this);
    });
    header->addWidget(m_back);
    auto* headerIcon = iconLabel(QStringLiteral("playlist_play"), 28, column);
    headerIcon->setObjectName(QStringLiteral("headerIcon"));
    header->addWidget(headerIcon);
    m_title = new QLabel(column);
    QFont titleFont = m_title->font();
    titleFont.setPointSize(20);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    header->addWidget(m_title, 1);
    body->addLayout(header);
    body->addSpacing(8);

    // The rows get a container of their own, so renderState can empty its layout without touching
    // the header or the add tiles.
    m_list = new QWidget(column);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(10);
    body->addWidget(m_list);

    m_addTile = new FocusTile(column);
    m_addTile->setObjectName(QStringLiteral("addPlaylist"));
    m_addTile->setRadius(16);
    m_addTile->setFocusScale(1.02);
    m_addTile->setOutlined(true);
    m_addTile->setPadding(QMargins(16, 14, 16, 14));
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(12);
    addRow->addWidget(iconLabel(QStringLiteral("add"), 24, m_addTile));
    m_addLabel = new QLabel(m_addTile);
    QFont bold = m_addLabel->font();
    bold.setBold(true);
    m_addLabel->setFont(bold);
    addRow->addWidget(m_addLabel, 1);
    m_addTile->contentLayout()->addLayout(addRow);
    m_addTile->setOnActivate([this] {
        if (m_context.flow)
            m_context.flow->addPlaylist();
    });
    body->addWidget(m_addTile);

    m_addListTile = new FocusTile(column);
    m_addListTile->setObjectName(QStringLiteral("addList"));
    m_addListTile->setRadius(16);
    m_addListTile->setFocusScale(1.02);
    m_addListTile->setOutlined(true);
    m_addListTile->setPadding(QMargins(16, 14, 16, 14));
    auto* listRow = new QHBoxLayout;
    listRow->setSpacing(12);
    listRow->addWidget(iconLabel(QStringLiteral("playlist_add"), 24, m_addListTile));
    m_addListLabel = new QLabel(m_addListTile);
    m_addListLabel->setFont(bold);
    listRow->addWidget(m_addListLabel, 1);
    m_addListTile->contentLayout()->addLayout(listRow);
    // No account means a new list; the edit button of a row calls the same method with its
    // account.
    m_addListTile->setOnActivate([this] {
        if (m_context.flow)
            m_context.flow->addList(std::nullopt);
    });
    body->addWidget(m_addListTile);
    body->addStretch(1);

    // Each of these signals rebuilds the whole list. With `this` as the receiver, Qt drops the
    // connections when the screen is destroyed.
    if (m_context.state) {
        connect(m_context.state->accountStore(), &AccountStore::accountsChanged, this, &PlaylistsScreen::renderState);
        connect(m_context.state->accountStore(), &AccountStore::currentChanged, this, &PlaylistsScreen::renderState);
        connect(m_context.state->panelSync(), &PanelSync::resellersChanged, this, &PlaylistsScreen::renderState);
    }
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &PlaylistsScreen::retranslate);
    // Sets the first texts and builds the first rows, so it must come after the list, the labels
    // and both add tiles exist.
    retranslate();
}

// Resolves the language at each call, so a changed setting takes effect at the next render.
// Without settings the texts are Arabic.
QString PlaylistsScreen::localized(const char* key) const
{
    const QString lang = m_context.settings ? Tr::resolveLanguage(m_context.settings->language()) : QStringLiteral("ar");
    return Tr::tr(lang, QString::fromLatin1(key));
}

void PlaylistsScreen::retranslate()
{
    m_title->setText(localized("playlist"));
    m_addLabel->setText(localized("addPlaylist"));
    m_addTile->setAccessibleName(localized("addPlaylist"));
    m_addListLabel->setText(localized("m3uAdd"));
    m_addListTile->setAccessibleName(localized("m3uAdd"));
    // The rows carry translated text too (kind, read time, tooltips), so they are rebuilt with the
    // new language.
    renderState();
}

FocusTile* PlaylistsScreen::tileFor(const QString& id) const
{
    // Gives null when no row has this id. The search goes through all descendants, since the tile
    // sits inside its row widget.
    return m_list->findChild<FocusTile*>(QStringLiteral("playlist_") + id);
}

QToolButton* PlaylistsScreen::deleteButtonFor(const QString& id) const
{
    QWidget* row = m_list->findChild<QWidget*>(QStringLiteral("row_") + id);
    return row ? row->findChild<QToolButton*>(QStringLiteral("deleteButton")) : nullptr;
}

// Rebuilds all rows from the state in four steps: remember which row and button hold the focus,
// clear the old rows, create the new ones while chaining the tab order, then set the initial focus
// target and give the focus back.
void PlaylistsScreen::renderState()
{
    // Without a state the list stays empty and no focus proxy is set; showEvent allows for that.
    if (!m_context.state)
        return;
    // Keep the focus on the same playlist across the rebuild.
    QString focusedId;
    QString focusedButton;
    if (QWidget* focus = QApplication::focusWidget(); focus && m_list->isAncestorOf(focus)) {
        // The focus may sit on the tile or on a button, so the walk goes up to the row around it.
        // "row_" has four characters, so "row_abc" gives the id "abc".
        for (QWidget* w = focus; w && w != m_list; w = w->parentWidget())
            if (w->objectName().startsWith(QLatin1String("row_")))
                focusedId = w->objectName().mid(4);
        // Set only for a button; left empty, it means the tile itself had the focus.
        if (qobject_cast<QToolButton*>(focus))
            focusedButton = focus->objectName();
    }

    const bool hadFocus = !focusedId.isEmpty();
    // The proxy may be the tile of a row about to be removed.
    setFocusProxy(nullptr);
    // The focus is moved only if it was in the list, so a rebuild does not take it from the back
    // button, an add tile or another screen.
    if (hadFocus)
        m_addTile->setFocus(Qt::OtherFocusReason); // somewhere safe while the rows go
    // The new rows reuse the same object names. An old row still under m_list could be found in
    // place of the new one.
    clearLayout(m_listLayout, LayoutDisposal::DetachThenDeleteLater); // out of the lookups by name at once

    const Xt xt = Xt::of(this);
    const std::optional<QString> currentId = m_context.state->currentId();
    const bool hasCurrent = m_context.state->current().has_value();
    FocusTile* currentTile = nullptr;
    FocusTile* focusedTile = nullptr;
    // Runs along the tab order as rows are added: back, then for an M3U row its tile, refresh,
    // edit and delete, then the next row, and last the two add tiles. Without playlists it is
    // still the back button, which then leads straight to the add tile.
    QWidget* previous = m_back;
    for (const Account& account : m_context.state->accounts()) {
        // The id alone is not enough: the state must also have a current account, or no row is
        // marked.
        const bool current = hasCurrent && currentId && *currentId == account.id();
        // One row: the playlist's tile and, at its end side, its delete button.
        auto* rowWidget = new QWidget(m_list);
        rowWidget->setObjectName(QStringLiteral("row_") + account.id());
        auto* rowLayout = new QHBoxLayout(rowWidget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        auto* tile = new FocusTile(rowWidget);
        tile->setObjectName(QStringLiteral("playlist_") + account.id());
        tile->setRadius(16);
        tile->setFocusScale(1.02);
        tile->setPadding(QMargins(16, 12, 12, 12));
        tile->setSelected(current);
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        row->addWidget(iconLabel(current ? QStringLiteral("check_circle") : QStringLiteral("playlist_play"), 26, tile));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(account.name(), tile);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        const bool list = account.kind() == Account::Kind::M3u;
        // The kind, and the user name (Xtream) or when the list was last read (M3U).
        auto* kind = new QLabel(localized(list ? "m3uKind" : "xtreamKind"), tile);
        kind->setObjectName(QStringLiteral("kindLabel"));
        kind->setProperty("role", "secondary");
        auto* user = new QLabel(list ? readText(account) : account.username(), tile);
        user->setObjectName(QStringLiteral("detailLabel"));
        // A user name reads left to right in the Arabic interface too, while the read time of a
        // list follows the interface's direction.
        if (!list)
            user->setLayoutDirection(Qt::LeftToRight);
        user->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        if (!current)
            user->setProperty("role", "secondary");
        texts->addWidget(name);
        texts->addWidget(kind);
        texts->addWidget(user);
        row->addLayout(texts, 1);
        auto* remove = new QToolButton(rowWidget);
        remove->setObjectName(QStringLiteral("deleteButton"));
        remove->setAutoRaise(true);
        remove->setFocusPolicy(Qt::StrongFocus);
        remove->setIcon(Icons::icon(QStringLiteral("delete"), xt.text, 24));
        remove->setIconSize(QSize(24, 24));
        remove->setFixedSize(48, 48);
        remove->setToolTip(localized("delete"));
        remove->setAccessibleName(localized("delete"));
        tile->contentLayout()->addLayout(row);
        rowLayout->addWidget(tile, 1);
        // These stay null for an Xtream row, and the tab-order loop below skips them.
        QToolButton* refresh = nullptr;
        QToolButton* edit = nullptr;
        if (list) {
            refresh = rowButton(rowWidget, QStringLiteral("refreshButton"), QStringLiteral("refresh"), localized("m3uRefreshNow"));
            edit = rowButton(rowWidget, QStringLiteral("editButton"), QStringLiteral("edit"), localized("edit"));
            rowLayout->addWidget(refresh);
            rowLayout->addWidget(edit);
            // The handlers keep their own copy of the account, because they run long after this
            // loop. It is the account as it was at this render; a rebuild replaces it.
            connect(refresh, &QToolButton::clicked, this, [this, account] { refreshPlaylist(account); });
            connect(edit, &QToolButton::clicked, this, [this, account] {
                if (!m_busy && m_context.flow)
                    m_context.flow->addList(account);
            });
        }
        rowLayout->addWidget(remove);

        tile->setOnActivate([this, account] { choosePlaylist(account); });
        connect(remove, &QToolButton::clicked, this, [this, account] { deletePlaylist(account); });
        m_listLayout->addWidget(rowWidget);
        QWidget::setTabOrder(previous, tile);
        previous = tile;
        for (QWidget* button : {static_cast<QWidget*>(refresh), static_cast<QWidget*>(edit), static_cast<QWidget*>(remove)}) {
            if (!button)
                continue;
            QWidget::setTabOrder(previous, button);
            previous = button;
        }

        if (current)
            currentTile = tile;
        if (hadFocus && account.id() == focusedId)
            focusedTile = tile;
    }
    QWidget::setTabOrder(previous, m_addTile);
    QWidget::setTabOrder(m_addTile, m_addListTile);

    // The current playlist holds the initial focus (the add tile when there is none).
    FocusTile* initial = currentTile ? currentTile : m_addTile;
    // showEvent passes the first focus on through this proxy, so it is set even when the list did
    // not have the focus.
    setFocusProxy(initial);
    if (hadFocus) {
        // Falls back step by step: the same button in the same row, else that row's tile, else the
        // initial tile. After deleting the focused playlist its id matches no row, so the focus
        // goes to the current playlist, or to the add tile if there is none.
        QWidget* target = initial;
        if (focusedTile)
            target = focusedTile;
        if (focusedTile && !focusedButton.isEmpty()) {
            if (QWidget* row = m_list->findChild<QWidget*>(QStringLiteral("row_") + focusedId))
                if (auto* button = row->findChild<QToolButton*>(focusedButton))
                    target = button;
        }
        target->setFocus(Qt::OtherFocusReason);
    }
}

// The back button is checked again at each show, because the depth depends on how the screen was
// reached. The focus and the assigned playlists are handled at the first show alone, so a return
// to this screen does not move the focus.
void PlaylistsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_back->setVisible(m_context.navigator && m_context.navigator->depth() > 1
                       && m_context.navigator->top() == this);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        if (QWidget* proxy = focusProxy())
            proxy->setFocus(Qt::OtherFocusReason);
        // Playlists the provider assigned meanwhile show up as the state changes (no panel:
        // returns at once).
        if (m_context.state)
            m_context.state->applyAssigned();
    }
}

// Makes the playlist the current one. Takes the account by value because the task may outlive the
// row, and its handler, that started it.
void PlaylistsScreen::choosePlaylist(Account account)
{
    if (m_busy || !m_context.state)
        return;
    // Checked before m_busy is set: this return would otherwise leave the flag on and block the
    // screen's later actions. It also has to come before the account is moved away below.
    if (m_context.state->isStopped(account.rid())) {
        if (m_context.navigator)
            m_context.navigator->showMessage(localized("resellerStopped"));
        return;
    }
    m_busy = true;
    const AppContext context = m_context;
    runFor(this, context.state->switchTo(std::move(account)), [this, context] {
        // Cleared before the flow is called, so whatever the flow does next finds this screen's
        // actions open again.
        m_busy = false;
        if (context.flow)
            context.flow->playlistSwitched();
    });
}

QString PlaylistsScreen::readText(const Account& account) const
{
    const QDateTime at = m_context.state ? m_context.state->listReadAt(account) : QDateTime();
    // Covers both a list that has not been read and a missing state, for which the default
    // QDateTime is invalid.
    if (!at.isValid())
        return localized("m3uNeverRead");
    const QString lang = m_context.settings ? Tr::resolveLanguage(m_context.settings->language()) : QStringLiteral("ar");
    // The date follows the interface language and not the system's, so it matches the sentence
    // around it.
    const QLocale locale(lang == QLatin1String("ar") ? QLocale::Arabic : QLocale::English);
    QString text = localized("m3uReadAt");
    // The time is turned into the device's local time before it replaces {time} in the translated
    // sentence.
    return text.replace(QStringLiteral("{time}"), locale.toString(at.toLocalTime(), QLocale::ShortFormat));
}

FocusTile* PlaylistsScreen::addListTile() const
{
    return m_addListTile;
}

QToolButton* PlaylistsScreen::refreshButtonFor(const QString& id) const
{
    // Null for an unknown id and also for an Xtream playlist, whose row has no refresh button.
    QWidget* row = m_list->findChild<QWidget*>(QStringLiteral("row_") + id);
    return row ? row->findChild<QToolButton*>(QStringLiteral("refreshButton")) : nullptr;
}

QToolButton* PlaylistsScreen::editButtonFor(const QString& id) const
{
    // As with the refresh button, null unless the id belongs to an M3U playlist that is listed.
    QWidget* row = m_list->findChild<QWidget*>(QStringLiteral("row_") + id);
    return row ? row->findChild<QToolButton*>(QStringLiteral("editButton")) : nullptr;
}

// Reads an M3U list again and reports the start and the outcome as navigator messages. The screen
// stays where it is, so the flow is not involved.
void PlaylistsScreen::refreshPlaylist(Account account)
{
    if (m_busy || !m_context.state)
        return;
    m_busy = true;
    if (m_context.navigator)
        m_context.navigator->showMessage(localized("m3uLoading"));
    const AppContext context = m_context;
    runFor(this, context.state->refreshList(std::move(account)), [this, context](const QString& failure) {
        m_busy = false;
        // The task answers with the key of an error text, and an empty answer means success. The
        // temporary byte array lives until the end of this statement, so the pointer stays valid
        // while localized() reads it.
        if (context.navigator)
            context.navigator->showMessage(localized(failure.isEmpty() ? "m3uRefreshed" : failure.toLatin1().constData()));
    });
}

// Removes the playlist and leaves the next step to the flow, which may have to deal with the loss
// of the current one. The shared flag keeps a second press, a switch or a refresh from starting
// meanwhile.
void PlaylistsScreen::deletePlaylist(Account account)
{
    if (m_busy || !m_context.state)
        return;
    m_busy = true;
    const AppContext context = m_context;
    runFor(this, context.state->remove(std::move(account)), [this, context] {
        m_busy = false;
        if (context.flow)
            context.flow->playlistRemoved();
    });
}
