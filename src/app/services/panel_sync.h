#pragma once

#include "models/account.h"
#include "models/panel_message.h"
#include "models/panel_update.h"
#include "models/reseller_info.h"
#include "services/device_identity.h"
#include "services/panel_api.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class AccountStore;
class DeviceInfo;
class NetworkContext;
class Preferences;
class QTimer;

// The provider panel's side of the program: this device's identity, the playlists the panel
// assigns, reports of the user's own playlists, the reseller cache and host rewrite, the
// panel's messages, flags and update notice, and sign-in with a reseller's code. With no
// panel address configured (Config::hasPanel) every request returns at once, asks nothing
// and changes nothing.
//
// Told by resellersChanged() (what isStopped, supportNumber and brandLogo read),
// panelInfoChanged() (messages and flags), updateChanged() and assignedApplied(); the
// playlists it changes are told by the account store. UI thread only. The preferences,
// the device and the account store are not owned and outlive it.
class PanelSync : public QObject
{
    Q_OBJECT

public:
    // network: the panel's and the code sign-in's connection pools (null: their own).
    PanelSync(Preferences* preferences, DeviceInfo* device, AccountStore* accounts,
              const NetworkContext* network = nullptr, QObject* parent = nullptr);
    ~PanelSync() override;

    // Restores the identity, the panel's last address and the reseller cache. Sends nothing.
    void load();

    const DeviceIdentity& identity() const { return m_identity; }
    // A client of the panel for this device (a new one each time).
    PanelApi panel() const;
    // The time limit of one panel address (8 seconds; tests shorten it).
    void setAttemptTimeout(std::chrono::milliseconds timeout) { m_panel.setAttemptTimeout(timeout); }

    // Signs in with a new or changed playlist (AccountStore::login), then fetches the panel's
    // messages for it and reports it.
    QCoro::Task<> login(Account account);
    // Whether the current playlist may be used: its reseller is not stopped and its server
    // says it is active (a server that cannot be reached is asked of the panel); a playlist of
    // another kind than Xtream works when it has a source.
    QCoro::Task<bool> currentWorks();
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

signals:
    void resellersChanged();
    // The panel's messages (login, notice, welcome, home greeting) or flags were read again.
    void panelInfoChanged();
    // The update notice was read again (it may be the same).
    void updateChanged();
    // A check of the assigned playlists ended (whoever started it); signedIn: it signed in
    // an assigned playlist because there was no current one.
    void assignedApplied(bool signedIn);

private:
    QCoro::Task<> reportAll();
    QCoro::Task<> reportSignIn(Account account);
    void loadResellers();
    void saveResellers();
    void readPanelInfoCache();
    void savePanelInfo();
    bool rewriteHosts(const QMap<qint64, ResellerInfo>& answer);
    QCoro::Task<bool> applyAssignedOnce();

    Preferences* m_preferences;
    DeviceInfo* m_device;
    AccountStore* m_session;
    // Holds the panel's failover state and connections for every client panel() makes.
    PanelApi m_panel;

    DeviceIdentity m_identity;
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
