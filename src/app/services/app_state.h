#pragma once

#include "models/account.h"
#include "models/category.h"
#include "models/progress.h"
#include "models/saved_item.h"
#include "models/user_info.h"
#include "services/device_identity.h"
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
class Preferences;

// The observable application state: the playlists, the current playlist with its Xtream
// client and account status, and the current playlist's library (favourites, recents,
// resume positions, hidden categories, the live category order).
//
// Created once at start-up and never replaced; every change a screen must show is followed
// by changed(). UI thread only. The platform services are not owned and outlive it.
class AppState : public QObject
{
    Q_OBJECT

public:
    AppState(Preferences* preferences, CredentialStore* credentials, DeviceInfo* device,
             QObject* parent = nullptr);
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

    // Provider panel. No panel address is configured in this build: synchronisation
    // returns at once and no reseller is known, so none is stopped.
    QCoro::Task<> syncWithPanel();
    QCoro::Task<> loadPanelInfo();
    bool isStopped(std::optional<qint64> rid) const;
    // The current reseller's support number and logo address; empty when none is known.
    QString supportNumber() const;
    QString brandLogo() const;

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
    QList<SavedItem> continueWatching(const QString& kind) const;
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

signals:
    void changed();

private:
    void serverSwitched(Account account);
    void retryMain();

    void loadLibrary(const QString& id);
    void saveItems(const QString& prefix, const QList<SavedItem>& items);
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
};
