#include "services/app_state.h"

#include "config.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "services/xtream_api.h"
#include "services/xtream_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString AccountsKey = QStringLiteral("accounts");
const QString CurrentAccountKey = QStringLiteral("currentAccount");
const QString UserInfoPrefix = QStringLiteral("userInfo_");

QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

AppState::AppState(Preferences* preferences, CredentialStore* credentials, DeviceInfo* device,
                   const NetworkContext* network, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_credentials(credentials)
    , m_device(device)
    , m_network(network)
    , m_panel(DeviceIdentity(), QString(), QStringList(), network)
{
}

AppState::~AppState() = default;

std::optional<Account> AppState::current() const
{
    if (!m_currentId)
        return std::nullopt;
    for (const Account& account : m_accounts) {
        if (account.id() == *m_currentId)
            return account;
    }
    return std::nullopt;
}

std::optional<Json> AppState::readStored(const QString& key)
{
    const std::optional<QString> text = m_preferences->getString(key);
    if (!text)
        return std::nullopt;
    std::optional<Json> json = Json::tryParse(text->toUtf8());
    if (!json) {
        // Keep what could not be read, so a later version (or a person) can still recover it.
        m_preferences->setString(key + QStringLiteral(".unreadable"), *text);
        m_preferences->remove(key);
    }
    return json;
}

QCoro::Task<> AppState::load()
{
    m_panel.loadLastAddress(m_preferences, Config::panelBaseUrls());
    m_identity = DeviceIdentity::load(m_preferences, m_device);

    QList<Account> accounts;
    if (std::optional<Json> stored = readStored(AccountsKey)) {
        if (stored->isArray()) {
            for (const Json& element : stored->array()) {
                if (!element.isObject())
                    continue;
                bool hadPassword = false;
                accounts.append(Account::fromJson(element, &hadPassword));
                if (!hadPassword) {
                    QString id = accounts.last().id();
                    const std::optional<QString> password = co_await m_credentials->readPassword(id);
                    accounts.last() = accounts.last().withPassword(password.value_or(QString()));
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
    loadResellers();

    if (const std::optional<Account> account = current())
        activateAccount(*account);
}

void AppState::activateAccount(const Account& account)
{
    const QString id = account.id();
    m_currentId = id;
    m_api = std::make_shared<XtreamApi>(account, [this](const Account& switched) { serverSwitched(switched); },
                                        m_timeouts, m_network);

    m_userInfo.reset();
    if (std::optional<Json> stored = readStored(UserInfoPrefix + id)) {
        if (stored->isObject())
            m_userInfo = UserInfo::fromJson(*stored);
    }
    loadLibrary(id);
}

QCoro::Task<> AppState::switchTo(Account account)
{
    activateAccount(account);
    co_await saveAccounts();
    emit changed();
    refreshUserInfo();
    loadPanelInfo();
}

QCoro::Task<> AppState::login(Account account)
{
    auto check = std::make_shared<XtreamApi>(account, XtreamApi::SwitchCallback(), m_timeouts, m_network);
    const UserInfo info = co_await check->authenticate();
    const Account signedIn = check->account();

    m_accounts.removeIf([&](const Account& a) { return a.id() == signedIn.id(); });
    m_accounts.append(signedIn);
    activateAccount(signedIn);
    m_userInfo = info;

    co_await storeUserInfo(signedIn.id(), info);
    co_await saveAccounts();
    emit changed();

    if (Config::hasPanel()) {
        loadPanelInfo();
        reportSignIn(signedIn);
    }
}

QCoro::Task<> AppState::storeUserInfo(QString id, UserInfo info)
{
    m_preferences->setString(UserInfoPrefix + id, compact(info.toJson()));
    co_await m_preferences->flush();
}

QCoro::Task<> AppState::remove(Account account)
{
    const QString id = account.id();
    m_accounts.removeIf([&](const Account& a) { return a.id() == id; });
    // A playlist the user typed in was reported to the panel; one the panel assigned was not.
    if (Config::hasPanel() && !account.fromPanel())
        panel().removed(account);

    for (const QString& prefix : {UserInfoPrefix, QStringLiteral("favorites_"), QStringLiteral("recent_"),
                                  QStringLiteral("progress_"), QStringLiteral("hidden_"),
                                  QStringLiteral("order_")})
        m_preferences->remove(prefix + id);
    co_await m_preferences->flush();
    co_await m_credentials->deletePassword(id);

    if (m_currentId == id) {
        m_currentId.reset();
        m_api.reset();
        m_userInfo.reset();
        m_favorites.clear();
        m_recents.clear();
        m_progress.clear();
        m_hidden.clear();
        m_order.clear();
        m_preferences->remove(CurrentAccountKey);
        co_await m_preferences->flush();
        if (!m_accounts.isEmpty())
            activateAccount(m_accounts.first());
    }
    co_await saveAccounts();
    emit changed();
}

QCoro::Task<> AppState::reload()
{
    if (m_api)
        m_api->clearCache();
    syncWithPanel();
    co_await refreshUserInfo();
}

QCoro::Task<> AppState::refreshUserInfo()
{
    std::shared_ptr<XtreamApi> api = m_api;
    if (!api)
        co_return;
    QPointer<AppState> self(this);
    try {
        const UserInfo info = co_await api->authenticate();
        if (!self || self->m_api != api)
            co_return;
        m_userInfo = info;
        co_await storeUserInfo(api->account().id(), info);
        if (self)
            emit changed();
    } catch (...) {
        // A failed refresh keeps the last known status.
    }
}

QCoro::Task<bool> AppState::currentWorks()
{
    std::shared_ptr<XtreamApi> api = m_api;
    if (!api)
        co_return false;
    if (const std::optional<Account> account = current(); account && isStopped(account->rid()))
        co_return false;
    QPointer<AppState> self(this);
    bool unreachable = false;
    try {
        const UserInfo info = co_await api->authenticate();
        if (self && self->m_api == api) {
            m_userInfo = info;
            co_await storeUserInfo(api->account().id(), info);
            if (self)
                emit changed();
        }
        const QString status = info.status().toLower();
        co_return status.isEmpty() || status == QStringLiteral("active");
    } catch (const XtreamException& error) {
        if (error.isInvalidLogin())
            co_return false;
        unreachable = true;
    } catch (...) {
        co_return true;
    }
    // The server could not be reached. With no panel to ask whether the playlist still
    // exists, let the user in: the connection may come back. A panel that answers while the
    // server does not means the playlist is the problem.
    if (!unreachable || !Config::hasPanel() || !self)
        co_return true;
    const std::optional<PanelConfig> answer = co_await self->panel().config();
    co_return !answer.has_value();
}

QCoro::Task<> AppState::saveAccounts()
{
    const QList<Account> accounts = m_accounts;
    for (const Account& account : accounts)
        co_await m_credentials->writePassword(account.id(), account.password());
    QJsonArray array;
    for (const Account& account : accounts)
        array.append(account.toJson());
    m_preferences->setString(AccountsKey, compact(array));
    if (m_currentId)
        m_preferences->setString(CurrentAccountKey, *m_currentId);
    co_await m_preferences->flush();
}

void AppState::serverSwitched(Account account)
{
    for (Account& existing : m_accounts) {
        if (existing.id() == account.id()) {
            existing = account;
            saveAccounts();
            if (Config::hasPanel())
                panel().active(account);
            return;
        }
    }
}

void AppState::retryMain()
{
    const std::optional<Account> account = current();
    if (account && account->server() != account->homeServer())
        refreshUserInfo();
}
