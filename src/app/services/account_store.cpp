/*
 * Holds the accounts and the live source of the current one, and keeps them in step with the
 * preferences, the credential store and the library. An account becomes current through
 * activateAccount(), which builds its source but neither saves nor notifies. Signing in,
 * switching, adding and removing save first and call notifyChanges() last, so listeners hear of a
 * change after it was written. Dirty flags collect the changes in between. M3U accounts run on a
 * list source and the others on XtreamApi, so m_api is null for a list.
 */
#include "services/account_store.h"

#include "l10n.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/library_store.h"
#include "services/m3u/m3u_loader.h"
#include "services/m3u/m3u_source.h"
#include "services/stored_json.h"
#include "services/task_runner.h"
#include "services/xtream_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QStandardPaths>

namespace {

const QString AccountsKey = QStringLiteral("accounts");
const QString CurrentAccountKey = QStringLiteral("currentAccount");
const QString UserInfoPrefix = QStringLiteral("userInfo_");
// The catch-up address form that answered last on the playlist's server ("path", "query").
const QString ArchiveFormPrefix = QStringLiteral("archiveForm_");

} // namespace

AccountStore::AccountStore(Preferences* preferences, CredentialStore* credentials, LibraryStore* library,
                           const NetworkContext* network, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_credentials(credentials)
    , m_library(library)
    , m_network(network)
    , m_listFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/m3u"))
{
}

AccountStore::~AccountStore() = default;

// Returns a copy. A current id that matches no account in the list gives no account.
std::optional<Account> AccountStore::current() const
{
    if (!m_currentId)
        return std::nullopt;
    for (const Account& account : m_accounts) {
        if (account.id() == *m_currentId)
            return account;
    }
    return std::nullopt;
}

// Collects the accounts in a local list, because reading a password suspends the coroutine and
// m_accounts should not show a half-read state meanwhile.
QCoro::Task<> AccountStore::load()
{
    QList<Account> accounts;
    if (std::optional<Json> stored = readStoredJson(m_preferences, AccountsKey)) {
        if (stored->isArray()) {
            for (const Json& element : stored->array()) {
                if (!element.isObject())
                    continue;
                bool hadPassword = false;
                accounts.append(Account::fromJson(element, &hadPassword));
                // An entry stored without a password gets its secret from the credential store. If
                // none is found there, the account is kept with an empty secret.
                if (!hadPassword) {
                    QString id = accounts.last().id();
                    const std::optional<QString> secret = co_await m_credentials->readPassword(id);
                    accounts.last() = accounts.last().withSecret(secret.value_or(QString()));
                }
            }
        } else {
            // Stored JSON that is not an array is set aside under "accounts.unreadable" before the
            // key is removed, and the list starts empty.
            m_preferences->setString(AccountsKey + QStringLiteral(".unreadable"),
                                     m_preferences->getString(AccountsKey).value_or(QString()));
            m_preferences->remove(AccountsKey);
        }
    }
    m_accounts = accounts;
    m_currentId = m_preferences->getString(CurrentAccountKey);

    if (const std::optional<Account> account = current())
        activateAccount(*account);
    // activateAccount() has just set the current flag. Loading is no change to announce, so both
    // flags are cleared.
    m_accountsDirty = false;
    m_currentDirty = false;
}

// Replaces the source, the API and the user info together and loads the account's library. Saving
// and notifying are left to the caller.
void AccountStore::activateAccount(const Account& account)
{
    const QString id = account.id();
    m_currentId = id;
    m_source = makeSource(account);
    m_api = std::dynamic_pointer_cast<XtreamApi>(m_source);

    m_userInfo.reset();
    if (m_api) {
        // The last stored user info is used until a fresh answer comes, so the API has server
        // information before its first request. An entry that is not an object is ignored.
        if (std::optional<Json> stored = readStoredJson(m_preferences, UserInfoPrefix + id)) {
            if (stored->isObject())
                m_userInfo = UserInfo::fromJson(*stored);
        }
        if (m_userInfo)
            m_api->setServerInfo(m_userInfo->server());
        m_api->setArchiveForm(
            archiveFormFromName(m_preferences->getString(ArchiveFormPrefix + id).value_or(QString())));
        // The id is captured by value, so the answer is stored under the playlist this API was
        // made for, even after another has become current.
        m_api->setArchiveFormListener([this, id](ArchiveForm form) {
            m_preferences->setString(ArchiveFormPrefix + id, archiveFormName(form));
            runDetached(m_preferences->flush());
        });
    }
    m_library->load(id);
    m_currentDirty = true;
}

std::shared_ptr<CatalogSource> AccountStore::makeSource(const Account& account)
{
    if (account.kind() == Account::Kind::M3u) {
        // addList() leaves the source it has just read here, which avoids reading the same list
        // twice. The exchange takes it out, so it is handed over once.
        if (m_pendingSource && m_pendingSource->sourceId() == account.id())
            return std::exchange(m_pendingSource, nullptr);
        std::shared_ptr<CatalogSource> source = makeListSource(account);
        // The cached list is read at once (and fetched again when older than its age), so the
        // screens find it ready.
        runDetached([](std::shared_ptr<CatalogSource> s) -> QCoro::Task<> {
            // The source comes in as a parameter because a coroutine keeps its own copy of
            // parameters, whereas captures would vanish with the temporary lambda.
            co_await static_cast<M3uSource*>(s.get())->ensureLoaded();
        }(source));
        return source;
    }
    return std::make_shared<XtreamApi>(
        account, [this](const Account& switched) { onServerSwitched(switched); }, m_timeouts, m_network);
}

std::shared_ptr<CatalogSource> AccountStore::makeListSource(const Account& account)
{
    // Zero or negative refresh hours count as 1, so the list's age limit is at least an hour.
    const auto hours = std::chrono::hours(std::max(1, account.refreshHours()));
    auto source = std::make_shared<M3uSource>(account.id(), listUrl(account.listAddress()), listFile(account.id()),
                                              m_network, hours);
    // The category of entries without a group is named in the interface's language.
    source->setLanguage(
        Tr::resolveLanguage(m_preferences->getString(QStringLiteral("language")).value_or(QStringLiteral("ar"))));
    return source;
}

// The file lies in the cache folder, which may be emptied from outside, so its existence has to be
// checked before relying on it.
QString AccountStore::listFile(const QString& id) const
{
    return m_listFolder + QStringLiteral("/list_") + id + QStringLiteral(".m3u");
}

// The prefix is compared in lower case, but the URL is made from the original text, because paths
// can be case-sensitive. Text without one of the three prefixes is taken as a local path.
QUrl AccountStore::listUrl(const QString& address)
{
    const QString text = address.trimmed();
    const QString lower = text.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"))
        || lower.startsWith(QLatin1String("file:")))
        return QUrl(text);
    return QUrl::fromLocalFile(QDir::cleanPath(text));
}

// Capitalises the first letter and puts "m3u" before it, so "tooLarge" becomes "m3uTooLarge". An
// unknown failure such as "other" becomes "m3uNetwork", and an empty one stays empty.
QString AccountStore::listFailureKind(const QString& failure)
{
    if (failure.isEmpty())
        return QString();
    static const QStringList known = {QStringLiteral("html"), QStringLiteral("json"), QStringLiteral("empty"),
                                      QStringLiteral("truncated"), QStringLiteral("network"),
                                      QStringLiteral("tooLarge")};
    const QString name = known.contains(failure) ? failure : QStringLiteral("network");
    return QStringLiteral("m3u") + name.left(1).toUpper() + name.mid(1);
}

// The file's modification time stands for the time of reading. Without a file the result is an
// invalid date.
QDateTime AccountStore::listReadAt(const Account& account) const
{
    const QFileInfo info(listFile(account.id()));
    return info.exists() ? info.lastModified().toUTC() : QDateTime();
}

// Adds or edits a list account. The list is read before anything is changed, so a failed read
// throws and leaves the accounts as they were. The read is skipped when the address is the same
// and the file still exists.
QCoro::Task<Account> AccountStore::addList(Account account)
{
    QPointer<AccountStore> self(this);
    const auto old = std::find_if(m_accounts.cbegin(), m_accounts.cend(),
                                  [&](const Account& a) { return a.id() == account.id(); });
    // Worked out before the first co_await, as the iterator could become invalid while the
    // coroutine is suspended.
    const bool sameList = old != m_accounts.cend() && old->listAddress() == account.listAddress()
                          && QFileInfo::exists(listFile(account.id()));
    std::shared_ptr<CatalogSource> source;
    if (!sameList) {
        source = makeListSource(account);
        auto* list = static_cast<M3uSource*>(source.get());
        const bool read = co_await list->refresh();
        if (!read)
            throw XtreamException(listFailureKind(list->lastFailure()));
        if (!self)
            co_return account;
    }
    // A new playlist becomes the current one; an edited one keeps its place in the list and
    // is made again only when it is the current one.
    const bool isNew = std::none_of(m_accounts.cbegin(), m_accounts.cend(),
                                    [&](const Account& a) { return a.id() == account.id(); });
    // The id was looked up again after the wait, because the accounts may have changed during the
    // refresh.
    if (isNew) {
        m_accounts.append(account);
    } else {
        for (Account& existing : m_accounts) {
            if (existing.id() == account.id())
                existing = account;
        }
    }
    m_accountsDirty = true;
    if (isNew || m_currentId == account.id()) {
        // Hands the source to makeSource() through the member. It is null when the read was
        // skipped, and makeSource() then builds a new one. The reset afterwards drops a source
        // that was not taken.
        m_pendingSource = source;
        activateAccount(account);
        m_pendingSource.reset();
    }
    co_await saveAccounts();
    if (self)
        notifyChanges();
    co_return account;
}

// Refreshes the live source for the current account and a temporary one for another account. An
// empty result means success, otherwise it names the kind of failure.
QCoro::Task<QString> AccountStore::refreshList(Account account)
{
    // The local shared pointer keeps the source alive during the wait, even if another account
    // becomes current.
    std::shared_ptr<CatalogSource> source = m_currentId == account.id() ? m_source : nullptr;
    auto* current = dynamic_cast<M3uSource*>(source.get());
    if (!current) {
        source = makeListSource(account);
        current = static_cast<M3uSource*>(source.get());
    }
    QPointer<AccountStore> self(this);
    const bool read = co_await current->refresh();
    if (!read)
        co_return listFailureKind(current->lastFailure());
    // The playlists screen shows when each list was read.
    if (self) {
        m_accountsDirty = true;
        notifyChanges();
    }
    co_return QString();
}

QCoro::Task<> AccountStore::switchTo(Account account)
{
    activateAccount(account);
    co_await saveAccounts();
    notifyChanges();
    // Started but not awaited, so a slow server does not hold up the switch.
    refreshUserInfo();
}

// Signs in on a separate XtreamApi first. If that throws, the list, the current account and the
// stored data are untouched.
QCoro::Task<Account> AccountStore::login(Account account)
{
    // The switch callback is empty because the account is not yet settled in the list; a changed
    // server is picked up from check->account() below.
    auto check = std::make_shared<XtreamApi>(account, XtreamApi::SwitchCallback(), m_timeouts, m_network);
    const UserInfo info = co_await check->authenticate();
    const Account signedIn = check->account();

    // Signing in again with the same id replaces the old entry and moves it to the end of the
    // list.
    m_accounts.removeIf([&](const Account& a) { return a.id() == signedIn.id(); });
    m_accounts.append(signedIn);
    m_accountsDirty = true;
    activateAccount(signedIn);
    // Must follow activateAccount(), which resets the user info to the stored, older one.
    m_userInfo = info;

    co_await storeUserInfo(signedIn.id(), info);
    co_await saveAccounts();
    notifyChanges();
    co_return signedIn;
}

QCoro::Task<> AccountStore::storeUserInfo(QString id, UserInfo info)
{
    m_preferences->setString(UserInfoPrefix + id, storedJsonText(info.toJson()));
    co_await m_preferences->flush();
}

QCoro::Task<> AccountStore::remove(Account account)
{
    const QString id = account.id();
    // Taken out of the list before saving, since saveAccounts() writes a password for each account
    // still in it.
    m_accounts.removeIf([&](const Account& a) { return a.id() == id; });
    m_accountsDirty = true;

    for (const QString& prefix : {UserInfoPrefix, ArchiveFormPrefix, QStringLiteral("favorites_"), QStringLiteral("recent_"),
                                  QStringLiteral("progress_"), QStringLiteral("hidden_"),
                                  QStringLiteral("order_")})
        m_preferences->remove(prefix + id);
    co_await m_preferences->flush();
    co_await m_credentials->deletePassword(id);
    if (account.kind() == Account::Kind::M3u)
        QFile::remove(listFile(id));

    if (m_currentId == id) {
        m_currentId.reset();
        m_source.reset();
        m_api.reset();
        m_userInfo.reset();
        m_library->clear();
        m_currentDirty = true;
        // Removed explicitly, because saveAccounts() writes this key when there is a current
        // account but does not clear it when there is none.
        m_preferences->remove(CurrentAccountKey);
        co_await m_preferences->flush();
        // The first remaining account takes over. With none left, there is no current account and
        // no source.
        if (!m_accounts.isEmpty())
            activateAccount(m_accounts.first());
    }
    co_await saveAccounts();
    notifyChanges();
}

QCoro::Task<> AccountStore::refreshUserInfo()
{
    std::shared_ptr<XtreamApi> api = m_api;
    if (!api)
        co_return;
    QPointer<AccountStore> self(this);
    try {
        const UserInfo info = co_await api->authenticate();
        if (self)
            co_await self->acceptUserInfo(api, info);
    } catch (...) {
        // A failed refresh keeps the last known status.
    }
}

QCoro::Task<> AccountStore::acceptUserInfo(std::shared_ptr<XtreamApi> api, UserInfo info)
{
    // The answer may arrive after another account was activated. It is then dropped, so one
    // playlist's status does not appear on another.
    if (m_api != api)
        co_return;
    QPointer<AccountStore> self(this);
    m_userInfo = info;
    co_await storeUserInfo(api->account().id(), info);
    if (self)
        emit userInfoChanged();
}

QCoro::Task<> AccountStore::saveAccounts()
{
    // A copy, because m_accounts can change while the passwords are being written, which would
    // invalidate an iteration over it.
    const QList<Account> accounts = m_accounts;
    for (const Account& account : accounts)
        co_await m_credentials->writePassword(account.id(), account.secret());
    QJsonArray array;
    for (const Account& account : accounts)
        array.append(account.toJson());
    m_preferences->setString(AccountsKey, storedJsonText(array));
    if (m_currentId)
        m_preferences->setString(CurrentAccountKey, *m_currentId);
    co_await m_preferences->flush();
}

// A report for an account no longer in the list is ignored. The return directly after the signal
// also means the list is not iterated further once listeners have run.
void AccountStore::onServerSwitched(Account account)
{
    for (Account& existing : m_accounts) {
        if (existing.id() == account.id()) {
            existing = account;
            saveAccounts();
            emit serverSwitched(account);
            return;
        }
    }
}

// Signs in again if the current account runs on a server other than its home server, and otherwise
// does nothing.
void AccountStore::retryHome()
{
    const std::optional<Account> account = current();
    if (account && account->server() != account->homeServer())
        refreshUserInfo();
}

// Changes the list in memory alone. Saving and notifyChanges() are up to the caller, and the live
// source stays as it is.
void AccountStore::setAccounts(const QList<Account>& accounts)
{
    m_accounts = accounts;
    m_accountsDirty = true;
}

// Unlike remove(), this leaves the account list and the stored current key alone, and the library
// is told to forget() instead of clear().
void AccountStore::dropCurrent()
{
    m_currentId.reset();
    m_source.reset();
    m_api.reset();
    m_userInfo.reset();
    m_library->forget();
    m_currentDirty = true;
}

// Both flags are taken and cleared before the first signal, so a listener that makes changes and
// calls this again neither repeats nor loses one.
void AccountStore::notifyChanges()
{
    const bool accounts = std::exchange(m_accountsDirty, false);
    const bool current = std::exchange(m_currentDirty, false);
    if (accounts)
        emit accountsChanged();
    if (current)
        emit currentChanged();
}
