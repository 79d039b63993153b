#pragma once

#include "models/account.h"
#include "models/user_info.h"
#include "services/catalog_source.h"
#include "services/xtream_api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class CredentialStore;
class LibraryStore;
class NetworkContext;
class Preferences;

// The playlists and the signed-in session: the current playlist, its catalogue source (for an
// Xtream playlist its Xtream client) and its account status. Changing the current playlist loads its library into the library store.
//
// Changes are told by accountsChanged() (the list of playlists), currentChanged() (another
// current playlist, or the same one with a new client and library) and userInfoChanged().
// UI thread only. The platform services and the library store are not owned and outlive it.
class AccountStore : public QObject
{
    Q_OBJECT

public:
    // network: the connection pools of the Xtream clients (null: each client makes its own).
    AccountStore(Preferences* preferences, CredentialStore* credentials, LibraryStore* library,
                 const NetworkContext* network = nullptr, QObject* parent = nullptr);
    ~AccountStore() override;

    // Restores the playlists (passwords from the credential store) and the current playlist.
    // Sends no notification.
    QCoro::Task<> load();

    const QList<Account>& accounts() const { return m_accounts; }
    const std::optional<QString>& currentId() const { return m_currentId; }
    // The playlist whose id is currentId, or absent.
    std::optional<Account> current() const;
    const std::optional<UserInfo>& userInfo() const { return m_userInfo; }
    // The current playlist's catalogue source, or null: everything the screens browse and
    // play goes through it. Replaced on every change of playlist.
    const std::shared_ptr<CatalogSource>& source() const { return m_source; }
    // The same source when the playlist is an Xtream one, else null: for what only Xtream has
    // (the account status, the server's clock, failover, the panel).
    const std::shared_ptr<XtreamApi>& api() const { return m_api; }

    // Makes the playlist current with a new client, its stored status and its library.
    // Sends nothing by itself: notifyChanges() tells it.
    void activateAccount(const Account& account);
    QCoro::Task<> switchTo(Account account);
    // Signs in with a new or changed playlist and gives it as the server accepted it; throws
    // XtreamException and changes nothing when the server refuses or cannot be reached.
    QCoro::Task<Account> login(Account account);
    QCoro::Task<> remove(Account account);
    QCoro::Task<> refreshUserInfo();
    // Keeps the status the client answered when that client is still the current one.
    QCoro::Task<> acceptUserInfo(std::shared_ptr<XtreamApi> api, UserInfo info);
    QCoro::Task<> saveAccounts();
    // Asks the home server again when the current playlist runs on a backup.
    void retryHome();

    // For the panel's synchronisation: the whole list replaced (stored by saveAccounts()),
    // and the current playlist dropped without another taking its place.
    void setAccounts(const QList<Account>& accounts);
    void dropCurrent();
    // Sends accountsChanged() and currentChanged() for what changed since they were last sent.
    void notifyChanges();

    const XtreamTimeouts& timeouts() const { return m_timeouts; }
    const NetworkContext* network() const { return m_network; }
    // The time-outs every Xtream client made from now on uses (tests shorten them).
    void setXtreamTimeouts(const XtreamTimeouts& timeouts) { m_timeouts = timeouts; }

signals:
    void accountsChanged();
    void currentChanged();
    void userInfoChanged();
    // The client moved the playlist to another of its servers (already stored).
    void serverSwitched(const Account& account);

private:
    // The one place a playlist's source is made, by the playlist's kind.
    std::shared_ptr<CatalogSource> makeSource(const Account& account);
    void onServerSwitched(Account account);
    QCoro::Task<> storeUserInfo(QString id, UserInfo info);

    Preferences* m_preferences;
    CredentialStore* m_credentials;
    LibraryStore* m_library;
    const NetworkContext* m_network;

    QList<Account> m_accounts;
    std::optional<QString> m_currentId;
    std::optional<UserInfo> m_userInfo;
    std::shared_ptr<CatalogSource> m_source;
    std::shared_ptr<XtreamApi> m_api; // m_source when it is an Xtream client
    XtreamTimeouts m_timeouts;
    // Changes not told yet (see notifyChanges()).
    bool m_accountsDirty = false;
    bool m_currentDirty = false;
};
