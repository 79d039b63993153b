#include "services/account_store.h"

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/library_store.h"
#include "services/stored_json.h"
#include "services/task_runner.h"

#include <QJsonArray>
#include <QPointer>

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
{
}

AccountStore::~AccountStore() = default;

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
                if (!hadPassword) {
                    QString id = accounts.last().id();
                    const std::optional<QString> secret = co_await m_credentials->readPassword(id);
                    accounts.last() = accounts.last().withSecret(secret.value_or(QString()));
                }
            }
        } else {
            m_preferences->setString(AccountsKey + QStringLiteral(".unreadable"),
                                     m_preferences->getString(AccountsKey).value_or(QString()));
            m_preferences->remove(AccountsKey);
        }
    }
    m_accounts = accounts;
    m_currentId = m_preferences->getString(CurrentAccountKey);

    if (const std::optional<Account> account = current())
        activateAccount(*account);
    m_accountsDirty = false;
    m_currentDirty = false;
}

void AccountStore::activateAccount(const Account& account)
{
    const QString id = account.id();
    m_currentId = id;
    m_source = makeSource(account);
    m_api = std::dynamic_pointer_cast<XtreamApi>(m_source);

    m_userInfo.reset();
    if (m_api) {
        if (std::optional<Json> stored = readStoredJson(m_preferences, UserInfoPrefix + id)) {
            if (stored->isObject())
                m_userInfo = UserInfo::fromJson(*stored);
        }
        if (m_userInfo)
            m_api->setServerInfo(m_userInfo->server());
        m_api->setArchiveForm(
            archiveFormFromName(m_preferences->getString(ArchiveFormPrefix + id).value_or(QString())));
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
    // No M3U reader is built into this version: such a playlist has no source (the screens
    // show an empty catalogue) until one is.
    if (account.kind() == Account::Kind::M3u)
        return nullptr;
    return std::make_shared<XtreamApi>(
        account, [this](const Account& switched) { onServerSwitched(switched); }, m_timeouts, m_network);
}

QCoro::Task<> AccountStore::switchTo(Account account)
{
    activateAccount(account);
    co_await saveAccounts();
    notifyChanges();
    refreshUserInfo();
}

QCoro::Task<Account> AccountStore::login(Account account)
{
    auto check = std::make_shared<XtreamApi>(account, XtreamApi::SwitchCallback(), m_timeouts, m_network);
    const UserInfo info = co_await check->authenticate();
    const Account signedIn = check->account();

    m_accounts.removeIf([&](const Account& a) { return a.id() == signedIn.id(); });
    m_accounts.append(signedIn);
    m_accountsDirty = true;
    activateAccount(signedIn);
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
    m_accounts.removeIf([&](const Account& a) { return a.id() == id; });
    m_accountsDirty = true;

    for (const QString& prefix : {UserInfoPrefix, ArchiveFormPrefix, QStringLiteral("favorites_"), QStringLiteral("recent_"),
                                  QStringLiteral("progress_"), QStringLiteral("hidden_"),
                                  QStringLiteral("order_")})
        m_preferences->remove(prefix + id);
    co_await m_preferences->flush();
    co_await m_credentials->deletePassword(id);

    if (m_currentId == id) {
        m_currentId.reset();
        m_source.reset();
        m_api.reset();
        m_userInfo.reset();
        m_library->clear();
        m_currentDirty = true;
        m_preferences->remove(CurrentAccountKey);
        co_await m_preferences->flush();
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

void AccountStore::retryHome()
{
    const std::optional<Account> account = current();
    if (account && account->server() != account->homeServer())
        refreshUserInfo();
}

void AccountStore::setAccounts(const QList<Account>& accounts)
{
    m_accounts = accounts;
    m_accountsDirty = true;
}

void AccountStore::dropCurrent()
{
    m_currentId.reset();
    m_source.reset();
    m_api.reset();
    m_userInfo.reset();
    m_library->forget();
    m_currentDirty = true;
}

void AccountStore::notifyChanges()
{
    const bool accounts = std::exchange(m_accountsDirty, false);
    const bool current = std::exchange(m_currentDirty, false);
    if (accounts)
        emit accountsChanged();
    if (current)
        emit currentChanged();
}
