#pragma once

#include "models/account.h"
#include "models/category.h"
#include "models/panel_message.h"
#include "models/panel_update.h"
#include "models/reseller_info.h"
#include "models/progress.h"
#include "models/saved_item.h"
#include "models/user_info.h"
#include "services/device_identity.h"
#include "services/panel_api.h"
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

// The observable application state: the playlists, the current playlist with its Xtream
// client and account status, and the current playlist's library (favourites, recents,
// resume positions, hidden categories, the live category order).
//
// Created once at start-up and never replaced; every change a screen must show is followed
// by changed(). UI thread only. The platform services and the network context are not owned
// and outlive it; with no network context the clients make connection pools of their own.
class AppState : public QObject
{
    Q_OBJECT

public:
    AppState(Preferences* preferences, CredentialStore* credentials, DeviceInfo* device,
             const NetworkContext* network = nullptr, QObject* parent = nullptr);
    ~AppState() override;

    // Restores the identity, the playlists (passwords from the credential store) and the
    // current playlist. Sends no notification.
    QCoro::Task<> load();

    const DeviceIdentity& identity() const { return m_identity; }
    const QList<Account>& accounts() const { return m_accounts; }
    const std::optional<QString>& currentId() const { return m_currentId; }
    // The playlist whose id is currentId, or absent.
    std::optional<Account> current() const;
    const std::optional<UserInfo>& userInfo() const { return m_userInfo; }
    // The current playlist's client, or null. Replaced on every change of playlist.
    const std::shared_ptr<XtreamApi>& api() const { return m_api; }

    // Playlists.
    void activateAccount(const Account& account);
    QCoro::Task<> switchTo(Account account);
    // Signs in with a new or changed playlist; throws XtreamException and changes nothing
    // when the server refuses or cannot be reached.
    QCoro::Task<> login(Account account);
    QCoro::Task<> remove(Account account);
    QCoro::Task<> reload();
    QCoro::Task<> refreshUserInfo();
    QCoro::Task<bool> currentWorks();
    QCoro::Task<> saveAccounts();

    // Provider panel. With no panel address configured (Config::hasPanel) every one of
    // these returns at once, requests nothing and changes nothing.
    //
    // A client of the panel for this device (a new one each time, over the failover state and
    // connections of this state's panel client).
    PanelApi panel() const;
    // The full synchronisation: panel messages, reports of the user's own playlists, the
    // reseller cache and the host rewrite, then applyAssigned(). The first run starts the
    // 60-second assignment check. Gives applyAssigned()'s result.
    QCoro::Task<bool> syncWithPanel();
    // Follows the playlists the panel assigns to this device: adds, changes and withdraws
    // them; signs in the first one that works when there is no current playlist (true then).
    // One check at a time: a call while one runs waits for it and gives its result, so an
    // assignment is applied once, whoever asked. Every check ends with assignedApplied().
    QCoro::Task<bool> applyAssigned();
    // The panel's messages, flags and update notice (the cached ones first, before the answer).
    QCoro::Task<> loadPanelInfo();
    // Signs in with a reseller's code: every host of the reseller is tried at once and the
    // first that accepts the credentials is kept. Throws XtreamException with "codeRequired",
    // "codeInvalid", "codeUnavailable", "invalidLogin" or "connectionError".
    QCoro::Task<> loginWithCode(QString username, QString password, QString code, QString name);
    // Whether the playlists of that reseller may not be used (the panel disabled the reseller).
    bool isStopped(std::optional<qint64> rid) const;
    // The current reseller's support number and logo address; empty when none is known.
    QString supportNumber() const;
    QString brandLogo() const;

    const std::optional<PanelMessage>& loginMessage() const { return m_loginMessage; }
    const std::optional<PanelMessage>& notice() const { return m_notice; }
    const std::optional<PanelWelcome>& welcome() const { return m_welcome; }
    const std::optional<PanelMessage>& homeGreeting() const { return m_homeGreeting; }
    bool manualHost() const { return m_manualHost; }
    bool pair() const { return m_pair; }
    bool matches() const { return m_matches; }
    const std::optional<PanelUpdate>& update() const { return m_update; }
    const QMap<qint64, ResellerInfo>& resellers() const { return m_resellers; }
    // The periodic assignment check, or null before the first syncWithPanel().
    QTimer* syncTimer() const { return m_syncTimer; }

    // Library of the current playlist.
    const QList<SavedItem>& favorites() const { return m_favorites; }
    const QList<SavedItem>& recents() const { return m_recents; }
    const QMap<QString, Progress>& progress() const { return m_progress; }
    const QMap<QString, QSet<QString>>& hidden() const { return m_hidden; }
    const QMap<QString, QStringList>& order() const { return m_order; }

    QList<SavedItem> favoritesOf(const QString& kind) const;
    bool isFavorite(const QString& kind, const QString& id) const;
    void toggleFavorite(const SavedItem& item);
    void addRecent(const SavedItem& item);
    QList<SavedItem> recentOf(const QString& kind) const;
    QList<SavedItem> recentLibrary() const;
    // The recents of that kind that can be resumed: movies with a position in progress
    // (Progress::isInProgress), every series.
    QList<SavedItem> continueWatching(const QString& kind) const;
    // The same rule over movies and series together: up to 12, newest first.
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
    QList<Category> orderCategories(const QList<Category>& categories) const;
    bool hasCustomOrder() const;
    void moveCategory(const QList<Category>& categories, const QString& id, qsizetype newPosition);
    void resetOrder();

    Preferences* preferences() const { return m_preferences; }
    // The time-outs every Xtream client made from now on uses (tests shorten them).
    void setXtreamTimeouts(const XtreamTimeouts& timeouts) { m_timeouts = timeouts; }
    // The time limit of one panel address (8 seconds; tests shorten it).
    void setPanelAttemptTimeout(std::chrono::milliseconds timeout) { m_panel.setAttemptTimeout(timeout); }

signals:
    void changed();
    // A check of the assigned playlists ended (whoever started it); signedIn: it signed in
    // an assigned playlist because there was no current one.
    void assignedApplied(bool signedIn);

private:
    void serverSwitched(Account account);
    void retryMain();

    // Panel steps (app_state_panel.cpp).
    QCoro::Task<> reportAll();
    QCoro::Task<> reportSignIn(Account account);
    void loadResellers();
    void saveResellers();
    void readPanelInfoCache();
    void savePanelInfo();
    bool rewriteHosts(const QMap<qint64, ResellerInfo>& answer);
    QCoro::Task<bool> applyAssignedOnce();

    void loadLibrary(const QString& id);
    void saveItems(const QString& prefix, const QList<SavedItem>& items);
    bool canContinue(const SavedItem& item) const;
    // Marks the recent series whose last episode has this progress key; true when it changed.
    bool markEpisodeFinished(const QString& key);
    void writeProgress();
    void saveHidden();
    void saveOrder();
    QList<Category> ordered(const QString& section, const QList<Category>& categories) const;
    // The stored JSON under key, or absent when nothing is stored. Text that is not JSON is
    // kept aside under key + ".unreadable" and reads as absent, so that nothing is lost.
    std::optional<Json> readStored(const QString& key);
    QCoro::Task<> storeUserInfo(QString id, UserInfo info);

    Preferences* m_preferences;
    CredentialStore* m_credentials;
    DeviceInfo* m_device;
    const NetworkContext* m_network;
    // Holds the panel's failover state and connections for every client panel() makes.
    PanelApi m_panel;

    DeviceIdentity m_identity;
    QList<Account> m_accounts;
    std::optional<QString> m_currentId;
    std::optional<UserInfo> m_userInfo;
    std::shared_ptr<XtreamApi> m_api;
    XtreamTimeouts m_timeouts;

    QList<SavedItem> m_favorites;
    QList<SavedItem> m_recents;
    QMap<QString, Progress> m_progress;
    QMap<QString, QSet<QString>> m_hidden;
    QMap<QString, QStringList> m_order;

    std::optional<PanelMessage> m_loginMessage;
    std::optional<PanelMessage> m_notice;
    std::optional<PanelWelcome> m_welcome;
    std::optional<PanelMessage> m_homeGreeting;
    bool m_manualHost = false;
    bool m_pair = false;
    bool m_matches = false;
    std::optional<PanelUpdate> m_update;
    QMap<qint64, ResellerInfo> m_resellers;
    QTimer* m_syncTimer = nullptr;
    // The check of the assigned playlists in progress, or null.
    struct AssignedRun;
    std::shared_ptr<AssignedRun> m_assignedRun;
};
