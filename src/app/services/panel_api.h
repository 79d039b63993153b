#pragma once

#include "models/account.h"
#include "models/json.h"
#include "models/match_day.h"
#include "models/panel_message.h"
#include "models/panel_update.h"
#include "models/reseller_info.h"
#include "services/device_identity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class NetworkContext;
class Preferences;

// The panel's configuration answer.
struct PanelConfig
{
    std::optional<PanelMessage> home;
    std::optional<PanelMessage> login;
    bool manualHost = false;
    bool matches = false;
    std::optional<PanelMessage> notice;
    bool pair = false;
    std::optional<PanelUpdate> update;
    std::optional<PanelWelcome> welcome;
};

// What a reseller's sign-in code stands for.
struct CodeHosts
{
    QList<PanelHost> hosts;
    QString logo;
    qint64 rid = 0;
    QString support;
};

// A started pairing: the code to type, the page that takes it and the address the QR code holds.
struct PairStart
{
    QString code;
    QString page;
    qint64 seconds = 600;
    QString url;
};

// The client of the provider panel: one POST of form fields to <base>/api.php per action,
// with failover over the configured base addresses and the mirrors the panel announces.
// Apart from codeHosts (which throws XtreamException) no action fails: every problem comes
// back as no answer (std::nullopt), which callers read as "the panel is unreachable".
//
// The failover runs on FailoverTransport. Its state (the address that last answered, when, and
// the learnt mirrors) belongs to the client, is shared with its copies and the clients made
// from it with withDevice(), and is written through to the preferences store given to
// loadLastAddress(). Clients may be dropped while their requests run (AppState keeps one and
// makes a short-lived one per use from it). UI thread only.
class PanelApi
{
public:
    using Fields = QList<std::pair<QString, QString>>;

    // A client with a failover state and a connection pool of its own (from network, or a
    // context of its own when null).
    PanelApi(DeviceIdentity identity, QString version, QStringList urls, const NetworkContext* network = nullptr);
    // A client for this device and these addresses over this client's failover state and pool.
    PanelApi withDevice(DeviceIdentity identity, QString version, QStringList urls) const;

    const QStringList& baseUrls() const { return m_urls; }
    // The base addresses in the order of preference: the configured ones, then the learnt
    // mirrors that are not configured already.
    QStringList addressList() const;

    QCoro::Task<std::optional<PanelConfig>> config(std::optional<qint64> rid = std::nullopt) const;
    // The playlists assigned to this device (possibly none), or nothing when no answer.
    QCoro::Task<std::optional<QList<Account>>> assigned() const;
    QCoro::Task<std::optional<QMap<qint64, ResellerInfo>>> resellers(QList<qint64> rids) const;
    QCoro::Task<std::optional<Json>> report(Account account) const;
    QCoro::Task<std::optional<Json>> active(Account account) const;
    QCoro::Task<std::optional<Json>> removed(Account account) const;
    // Throws XtreamException: "connectionError", "codeRequired", "codeInvalid", "codeUnavailable".
    QCoro::Task<CodeHosts> codeHosts(QString code) const;
    QCoro::Task<std::optional<PairStart>> pairStart() const;
    QCoro::Task<std::optional<Json>> pairPoll(QString code) const;
    QCoro::Task<std::optional<MatchDay>> matches() const;

    // Restores the failover state from the store (and keeps the store for later writes).
    void loadLastAddress(Preferences* preferences, const QStringList& builtIn);
    // Keeps the valid mirror addresses of a panel list: https, a host with a dot, no path,
    // query, fragment or user information, lower case without trailing "/", under 200
    // characters, no repeats, at most 5.
    static QStringList cleanPanels(const Json& items);

    // The failover state.
    QString lastAddress() const;
    QStringList extraAddresses() const;

    // Decoding of answers, exposed for tests and the fuzz targets (panel_answers.cpp).
    // decodeBody: the answer body as JSON when it is strict UTF-8 and JSON, nothing otherwise.
    static std::optional<Json> decodeBody(const QByteArray& body);
    static PanelConfig decodeConfig(const Json& answer);
    static QList<Account> decodeAssigned(const Json& answer);
    static std::optional<QMap<qint64, ResellerInfo>> decodeResellers(const Json& answer);
    // The hosts of a code that the panel accepted (its errors are read by codeHosts).
    static CodeHosts decodeCodeHosts(const Json& answer);
    // Nothing when the answer holds no pairing code.
    static std::optional<PairStart> decodePairStart(const Json& answer);

    // For tests: the time limit of one address (8 seconds) and the clock (microseconds since
    // the epoch), for this client and those sharing its state.
    void setAttemptTimeout(std::chrono::milliseconds timeout);
    void setClock(std::function<qint64()> nowMicros);

private:
    struct State;

    static QString addressWithoutSlashes(QString text);
    Fields deviceFields(const QString& action) const;
    QCoro::Task<std::optional<Json>> send(Fields fields) const;

    DeviceIdentity m_identity;
    QString m_version;
    QStringList m_urls;
    std::shared_ptr<State> m_state;
};
