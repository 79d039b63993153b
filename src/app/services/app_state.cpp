/*
 * Puts one object in front of the account store, the panel synchronisation, the library store and
 * the parental lock. The constructor builds them in dependency order, and nearly all methods then
 * hand their arguments to one of them and return its answer unchanged, so the state and its rules
 * live there. A few methods join several parts: switching playlist also loads panel information,
 * removing one may tell the panel, reloading touches source, panel and status, and listing open
 * categories combines library and lock. Call load() first, as it restores what the other calls
 * answer from.
 */
#include "services/app_state.h"

#include "config.h"

// The order of creation matters: the account store is given the library store, and the panel
// synchronisation is given the account store. The initialisers run in the order the members are
// declared in the class, so moving a declaration could pass on a pointer that is not set yet. The
// stores and the lock have this object as their Qt parent, which deletes them. The lock gets a
// function instead of an id, so it reads the current playlist at the moment it asks and follows
// every switch.
AppState::AppState(Preferences* preferences, CredentialStore* credentials, DeviceInfo* device,
                   const NetworkContext* network, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_library(new LibraryStore(preferences, this))
    , m_accounts(new AccountStore(preferences, credentials, m_library, network, this))
    , m_panel(new PanelSync(preferences, device, m_accounts, network, this))
    , m_lock(new ParentalLock(preferences, [this] { return m_accounts->currentId(); }, this))
{
    // Signal to signal: listeners of this object hear the panel's result without connecting to the
    // panel store.
    connect(m_panel, &PanelSync::assignedApplied, this, &AppState::assignedApplied);
}

AppState::~AppState() = default;

// The panel's own state is restored before the playlists, and the task ends only when the account
// store has finished restoring.
QCoro::Task<> AppState::load()
{
    m_panel->load();
    co_await m_accounts->load();
}

// Accounts and session.

const DeviceIdentity& AppState::identity() const { return m_panel->identity(); }
// The reference is to the account store's own list, so it shows later changes; copy it before a
// co_await if the old content is still needed.
const QList<Account>& AppState::accounts() const { return m_accounts->accounts(); }
const std::optional<QString>& AppState::currentId() const { return m_accounts->currentId(); }
std::optional<Account> AppState::current() const { return m_accounts->current(); }
const std::optional<UserInfo>& AppState::userInfo() const { return m_accounts->userInfo(); }
// Gives a reference to the store's pointer, which is replaced with the playlist. Work that
// suspends should copy the shared_ptr, which keeps its source alive through a switch.
const std::shared_ptr<CatalogSource>& AppState::source() const { return m_accounts->source(); }
const std::shared_ptr<XtreamApi>& AppState::api() const { return m_accounts->api(); }
void AppState::activateAccount(const Account& account) { m_accounts->activateAccount(account); }

// Panel information is requested only after the switch has completed, so it is loaded with the new
// playlist in place. That request is not awaited: the caller resumes without its result, and if
// the switch throws it is not made at all.
QCoro::Task<> AppState::switchTo(Account account)
{
    PanelSync* panel = m_panel;
    co_await m_accounts->switchTo(std::move(account));
    panel->loadPanelInfo();
}

// Signing in goes through the panel synchronisation and not straight to the account store, unlike
// switchTo() and addList().
QCoro::Task<> AppState::login(Account account) { return m_panel->login(std::move(account)); }

QCoro::Task<> AppState::remove(Account account)
{
    // A playlist the user typed in was reported to the panel; one the panel assigned was not,
    // nor an M3U list (the panel knows Xtream playlists only).
    if (Config::hasPanel() && !account.fromPanel() && account.kind() == Account::Kind::Xtream)
        m_panel->panel().removed(account);
    // Must stay last, because the move empties the account that the check and the panel report
    // above still read. The returned task covers the removal only.
    return m_accounts->remove(std::move(account));
}

// Awaits instead of returning the store's task because the types differ: the stored account is
// dropped here, while a failure to read the list still reaches the caller as an exception.
QCoro::Task<> AppState::addList(Account account)
{
    co_await m_accounts->addList(std::move(account));
}

QCoro::Task<QString> AppState::refreshList(Account account) { return m_accounts->refreshList(std::move(account)); }
QDateTime AppState::listReadAt(const Account& account) const { return m_accounts->listReadAt(account); }

// The cache is cleared first so that what is browsed next is fetched again; with no current
// playlist there is no source and the step is skipped. This is not a coroutine: it starts the work
// and returns a task.
QCoro::Task<> AppState::reload()
{
    if (const std::shared_ptr<CatalogSource>& source = m_accounts->source())
        source->clearCache();
    // The task is dropped, so whoever awaits reload() learns when the account status is refreshed,
    // not when the panel has answered.
    m_panel->syncWithPanel();
    return m_accounts->refreshUserInfo();
}

QCoro::Task<> AppState::refreshUserInfo() { return m_accounts->refreshUserInfo(); }
QCoro::Task<bool> AppState::currentWorks() { return m_panel->currentWorks(); }
QCoro::Task<> AppState::saveAccounts() { return m_accounts->saveAccounts(); }
void AppState::setXtreamTimeouts(const XtreamTimeouts& timeouts) { m_accounts->setXtreamTimeouts(timeouts); }
void AppState::setPanelAttemptTimeout(std::chrono::milliseconds timeout) { m_panel->setAttemptTimeout(timeout); }

// Provider panel.

PanelApi AppState::panel() const { return m_panel->panel(); }
QCoro::Task<bool> AppState::syncWithPanel() { return m_panel->syncWithPanel(); }
QCoro::Task<bool> AppState::applyAssigned() { return m_panel->applyAssigned(); }
QCoro::Task<> AppState::loadPanelInfo() { return m_panel->loadPanelInfo(); }

QCoro::Task<> AppState::loginWithCode(QString username, QString password, QString code, QString name)
{
    return m_panel->loginWithCode(std::move(username), std::move(password), std::move(code), std::move(name));
}

bool AppState::isStopped(std::optional<qint64> rid) const { return m_panel->isStopped(rid); }
QString AppState::supportNumber() const { return m_panel->supportNumber(); }
QString AppState::brandLogo() const { return m_panel->brandLogo(); }
const std::optional<PanelMessage>& AppState::loginMessage() const { return m_panel->loginMessage(); }
const std::optional<PanelMessage>& AppState::notice() const { return m_panel->notice(); }
const std::optional<PanelWelcome>& AppState::welcome() const { return m_panel->welcome(); }
const std::optional<PanelMessage>& AppState::homeGreeting() const { return m_panel->homeGreeting(); }
bool AppState::manualHost() const { return m_panel->manualHost(); }
bool AppState::pair() const { return m_panel->pair(); }
bool AppState::matches() const { return m_panel->matches(); }
const std::optional<PanelUpdate>& AppState::update() const { return m_panel->update(); }
const QMap<qint64, ResellerInfo>& AppState::resellers() const { return m_panel->resellers(); }
QTimer* AppState::syncTimer() const { return m_panel->syncTimer(); }

// Library of the current playlist.

const QList<SavedItem>& AppState::favorites() const { return m_library->favorites(); }
const QList<SavedItem>& AppState::recents() const { return m_library->recents(); }
const QMap<QString, Progress>& AppState::progress() const { return m_library->progress(); }
const QMap<QString, QSet<QString>>& AppState::hidden() const { return m_library->hidden(); }
const QMap<QString, QStringList>& AppState::order() const { return m_library->order(); }
QList<SavedItem> AppState::favoritesOf(const QString& kind) const { return m_library->favoritesOf(kind); }
bool AppState::isFavorite(const QString& kind, const QString& id) const { return m_library->isFavorite(kind, id); }
void AppState::toggleFavorite(const SavedItem& item) { m_library->toggleFavorite(item); }
bool AppState::moveFavorite(const QString& kind, const QString& id, int step) { return m_library->moveFavorite(kind, id, step); }
void AppState::addRecent(const SavedItem& item) { m_library->addRecent(item); }
QList<SavedItem> AppState::recentOf(const QString& kind) const { return m_library->recentOf(kind); }
QList<SavedItem> AppState::recentLibrary() const { return m_library->recentLibrary(); }
QList<SavedItem> AppState::continueWatching(const QString& kind) const { return m_library->continueWatching(kind); }
QList<SavedItem> AppState::continueLibrary() const { return m_library->continueLibrary(); }

std::optional<SavedItem> AppState::lastWatched(const QString& seriesId) const
{
    return m_library->lastWatched(seriesId);
}

void AppState::saveProgress(const QString& key, std::chrono::milliseconds position,
                            std::chrono::milliseconds duration)
{
    m_library->saveProgress(key, position, duration);
}

std::optional<Progress> AppState::progressOf(const QString& key) const { return m_library->progressOf(key); }

bool AppState::isHidden(const QString& section, const Category& category) const
{
    return m_library->isHidden(section, category);
}

void AppState::setHidden(const QString& section, const QList<Category>& categories, const QSet<QString>& hiddenIds)
{
    m_library->setHidden(section, categories, hiddenIds);
}

QList<Category> AppState::visibleCategories(const QString& section, const QList<Category>& categories) const
{
    return m_library->visibleCategories(section, categories);
}

// The lock is told the whole list, hidden categories included, before it filters the visible ones.
// With A, B and C where B is hidden, it notes A, B and C but is asked to open only A and C. Though
// const, this call can therefore change what the lock knows.
QList<Category> AppState::openCategories(const QString& section, const QList<Category>& categories) const
{
    m_lock->noteCategories(section, categories);
    return m_lock->open(section, m_library->visibleCategories(section, categories));
}

QList<Category> AppState::filterCategories(const QString& section, const QList<Category>& categories) const
{
    return m_library->filterCategories(section, categories);
}

QList<Category> AppState::orderCategories(const QList<Category>& categories) const
{
    return m_library->orderCategories(categories);
}

bool AppState::hasCustomOrder() const { return m_library->hasCustomOrder(); }

void AppState::moveCategory(const QList<Category>& categories, const QString& id, qsizetype newPosition)
{
    m_library->moveCategory(categories, id, newPosition);
}

void AppState::resetOrder() { m_library->resetOrder(); }
