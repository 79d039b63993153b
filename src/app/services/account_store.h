#pragma once

#include "models/account.h"
#include "models/user_info.h"
#include "services/catalog_source.h"
#include "services/xtream_api.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QUrl>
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

    // M3U playlists. addList reads the list of a new or edited playlist (its address changed)
    // and only when it read whole stores the playlist and makes it current; throws
    // XtreamException with the reader's failure as a "m3u…" kind ("m3uHtml", "m3uNetwork", …)
    // and changes nothing otherwise. An edit that keeps the address stores the name and the
    // refresh age without reading.
    QCoro::Task<Account> addList(Account account);
    // Reads a playlist's list again now (the current one's catalogue follows); the failure's
    // "m3u…" kind, or empty when the new list replaced the cached one.
    QCoro::Task<QString> refreshList(Account account);
    // When the playlist's list was last read whole; invalid when it never was.
    QDateTime listReadAt(const Account& account) const;
    // Where the raw lists are kept (the cache folder; tests give their own).
    void setListFolder(const QString& folder) { m_listFolder = folder; }
    QString listFile(const QString& id) const;
    // A list address as typed or chosen: http(s) and file:// addresses, or a local path.
    static QUrl listUrl(const QString& address);
    // The user-facing kind of a list failure ("html" → "m3uHtml").
    static QString listFailureKind(const QString& failure);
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
    std::shared_ptr<CatalogSource> makeListSource(const Account& account);
    void adoptSource(const Account& account, std::shared_ptr<CatalogSource> source);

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
    QString m_listFolder;
    // A source made ahead of activation (a list just read), taken by makeSource for its playlist.
    std::shared_ptr<CatalogSource> m_pendingSource;
    // Changes not told yet (see notifyChanges()).
    bool m_accountsDirty = false;
    bool m_currentDirty = false;
};
