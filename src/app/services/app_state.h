#pragma once

#include "models/account.h"
#include "models/category.h"
#include "models/panel_message.h"
#include "models/panel_update.h"
#include "models/reseller_info.h"
#include "models/progress.h"
#include "models/saved_item.h"
#include "models/user_info.h"
#include "services/account_store.h"
#include "services/device_identity.h"
#include "services/library_store.h"
#include "services/panel_api.h"
#include "services/panel_sync.h"
#include "services/parental_lock.h"
#include "services/xtream_api.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class CredentialStore;
class DeviceInfo;
class NetworkContext;
class Preferences;
class QTimer;

// The application state: owns the three stores and answers for them, so that callers need
// not know which one keeps what.
//
//   accountStore()  the playlists and the signed-in session (accountsChanged, currentChanged,
//                   userInfoChanged),
//   panelSync()     the provider panel (resellersChanged, panelInfoChanged, updateChanged,
//                   assignedApplied),
//   library()       the current playlist's favourites, recents, resume positions, hidden
//                   categories and category order (favoritesChanged, recentsChanged,
//                   progressChanged, hiddenChanged, orderChanged).
//
// A view connects to the signals of what it shows, on the store that sends them. Created
// once at start-up and never replaced, nor are its stores. UI thread only. The platform
// services and the network context are not owned and outlive it; with no network context
// the clients make connection pools of their own.
class AppState : public QObject
{
    Q_OBJECT

public:
    AppState(Preferences* preferences, CredentialStore* credentials, DeviceInfo* device,
             const NetworkContext* network = nullptr, QObject* parent = nullptr);
    ~AppState() override;

    AccountStore* accountStore() const { return m_accounts; }
    PanelSync* panelSync() const { return m_panel; }
    LibraryStore* library() const { return m_library; }
    // The PIN and what it keeps closed (changed); the locks are the current playlist's.
    ParentalLock* parentalLock() const { return m_lock; }

    // Restores the identity, the playlists (passwords from the credential store) and the
    // current playlist. Sends no notification.
    QCoro::Task<> load();

    const DeviceIdentity& identity() const;
    const QList<Account>& accounts() const;
    const std::optional<QString>& currentId() const;
    // The playlist whose id is currentId, or absent.
    std::optional<Account> current() const;
    const std::optional<UserInfo>& userInfo() const;
    // The current playlist's catalogue source, or null: what screens browse and play through.
    // Replaced on every change of playlist.
    const std::shared_ptr<CatalogSource>& source() const;
    // The same source when it is an Xtream client, else null: for what only Xtream has.
    const std::shared_ptr<XtreamApi>& api() const;

    // Playlists.
    void activateAccount(const Account& account);
    QCoro::Task<> switchTo(Account account);
    // Signs in with a new or changed playlist; throws XtreamException and changes nothing
    // when the server refuses or cannot be reached.
    QCoro::Task<> login(Account account);
    QCoro::Task<> remove(Account account);
    // M3U playlists (see AccountStore::addList, refreshList, listReadAt).
    QCoro::Task<> addList(Account account);
    QCoro::Task<QString> refreshList(Account account);
    QDateTime listReadAt(const Account& account) const;
    QCoro::Task<> reload();
    QCoro::Task<> refreshUserInfo();
    QCoro::Task<bool> currentWorks();
    QCoro::Task<> saveAccounts();

    // Provider panel (see PanelSync).
    PanelApi panel() const;
    QCoro::Task<bool> syncWithPanel();
    QCoro::Task<bool> applyAssigned();
    QCoro::Task<> loadPanelInfo();
    QCoro::Task<> loginWithCode(QString username, QString password, QString code, QString name);
    bool isStopped(std::optional<qint64> rid) const;
    QString supportNumber() const;
    QString brandLogo() const;

    const std::optional<PanelMessage>& loginMessage() const;
    const std::optional<PanelMessage>& notice() const;
    const std::optional<PanelWelcome>& welcome() const;
    const std::optional<PanelMessage>& homeGreeting() const;
    bool manualHost() const;
    bool pair() const;
    bool matches() const;
    const std::optional<PanelUpdate>& update() const;
    const QMap<qint64, ResellerInfo>& resellers() const;
    QTimer* syncTimer() const;

    // Library of the current playlist (see LibraryStore).
    const QList<SavedItem>& favorites() const;
    const QList<SavedItem>& recents() const;
    const QMap<QString, Progress>& progress() const;
    const QMap<QString, QSet<QString>>& hidden() const;
    const QMap<QString, QStringList>& order() const;

    QList<SavedItem> favoritesOf(const QString& kind) const;
    bool isFavorite(const QString& kind, const QString& id) const;
    void toggleFavorite(const SavedItem& item);
    bool moveFavorite(const QString& kind, const QString& id, int step);
    void addRecent(const SavedItem& item);
    QList<SavedItem> recentOf(const QString& kind) const;
    QList<SavedItem> recentLibrary() const;
    QList<SavedItem> continueWatching(const QString& kind) const;
    QList<SavedItem> continueLibrary() const;
    std::optional<SavedItem> lastWatched(const QString& seriesId) const;
    void saveProgress(const QString& key, std::chrono::milliseconds position,
                      std::chrono::milliseconds duration);
    std::optional<Progress> progressOf(const QString& key) const;
    bool isHidden(const QString& section, const Category& category) const;
    void setHidden(const QString& section, const QList<Category>& categories,
                   const QSet<QString>& hiddenIds);
    QList<Category> visibleCategories(const QString& section, const QList<Category>& categories) const;
    QList<Category> filterCategories(const QString& section, const QList<Category>& categories) const;
    // The visible categories without those the parental lock keeps closed now: what "All",
    // the counts and Search list.
    QList<Category> openCategories(const QString& section, const QList<Category>& categories) const;
    QList<Category> orderCategories(const QList<Category>& categories) const;
    bool hasCustomOrder() const;
    void moveCategory(const QList<Category>& categories, const QString& id, qsizetype newPosition);
    void resetOrder();

    Preferences* preferences() const { return m_preferences; }
    // The time-outs every Xtream client made from now on uses (tests shorten them).
    void setXtreamTimeouts(const XtreamTimeouts& timeouts);
    // The time limit of one panel address (8 seconds; tests shorten it).
    void setPanelAttemptTimeout(std::chrono::milliseconds timeout);

signals:
    // A check of the assigned playlists ended (PanelSync::assignedApplied, passed on).
    void assignedApplied(bool signedIn);

private:
    Preferences* m_preferences;
    LibraryStore* m_library;
    AccountStore* m_accounts;
    PanelSync* m_panel;
    ParentalLock* m_lock;
};
