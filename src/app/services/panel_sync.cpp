#include "services/panel_sync.h"

#include "config.h"
#include "platform/preferences.h"
#include "services/account_store.h"
#include "services/stored_json.h"
#include "services/xtream_api.h"
#include "services/xtream_exception.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QTimer>

namespace {

const QString PanelInfoKey = QStringLiteral("panelInfo");
const QString ResellersKey = QStringLiteral("resellers");

template <typename T>
QJsonValue jsonOrNull(const std::optional<T>& record)
{
    return record ? QJsonValue(record->toJson()) : QJsonValue(QJsonValue::Null);
}

// The first successful sign-in among several started together.
struct CodeRace
{
    QPromise<void> promise;
    std::optional<Account> winner;
    bool settled = false;
    bool refused = false;  // some host rejected the credentials
    int pending = 0;

    void settle()
    {
        if (settled)
            return;
        settled = true;
        promise.finish();
    }
};

QCoro::Task<> tryHost(std::shared_ptr<CodeRace> race, Account account, XtreamTimeouts timeouts,
                      const NetworkContext* network)
{
    auto api = std::make_shared<XtreamApi>(account, XtreamApi::SwitchCallback(), timeouts, network);
    try {
        co_await api->authenticate();
        if (!race->winner)
            race->winner = api->account();
        race->settle();
    } catch (const XtreamException& error) {
        if (error.isInvalidLogin())
            race->refused = true;
    } catch (...) {
    }
    if (--race->pending == 0)
        race->settle();
}

} // namespace

PanelSync::PanelSync(Preferences* preferences, DeviceInfo* device, AccountStore* accounts,
                     const NetworkContext* network, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_device(device)
    , m_session(accounts)
    , m_panel(DeviceIdentity(), QString(), QStringList(), network)
{
    // The client tells the panel which server a playlist with backups now runs on.
    connect(m_session, &AccountStore::serverSwitched, this, [this](const Account& account) {
        if (Config::hasPanel())
            panel().active(account);
    });
}

PanelSync::~PanelSync() = default;

void PanelSync::load()
{
    m_panel.loadLastAddress(m_preferences, Config::panelBaseUrls());
    m_identity = DeviceIdentity::load(m_preferences, m_device);
    loadResellers();
}

PanelApi PanelSync::panel() const
{
    return m_panel.withDevice(m_identity, m_identity.platform() + QLatin1Char('-') + QLatin1String(Config::version),
                              Config::panelBaseUrls());
}

bool PanelSync::isStopped(std::optional<qint64> rid) const
{
    if (!rid || *rid <= 0)
        return false;
    const auto it = m_resellers.constFind(*rid);
    return it != m_resellers.constEnd() && it->stopped();
}

QString PanelSync::supportNumber() const
{
    const std::optional<Account> account = m_session->current();
    const qint64 rid = account ? account->rid().value_or(0) : 0;
    return m_resellers.value(rid).support;
}

QString PanelSync::brandLogo() const
{
    const std::optional<Account> account = m_session->current();
    const qint64 rid = account ? account->rid().value_or(0) : 0;
    return m_resellers.value(rid).logo;
}

QCoro::Task<> PanelSync::login(Account account)
{
    const Account signedIn = co_await m_session->login(std::move(account));
    if (Config::hasPanel()) {
        loadPanelInfo();
        reportSignIn(signedIn);
    }
}

QCoro::Task<bool> PanelSync::currentWorks()
{
    std::shared_ptr<XtreamApi> api = m_session->api();
    // A source of another kind has no account status to ask: it works when it is there.
    if (!api)
        co_return m_session->source() != nullptr;
    if (const std::optional<Account> account = m_session->current(); account && isStopped(account->rid()))
        co_return false;
    QPointer<PanelSync> self(this);
    QPointer<AccountStore> session(m_session);
    bool unreachable = false;
    try {
        const UserInfo info = co_await api->authenticate();
        if (self && session)
            co_await session->acceptUserInfo(api, info);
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

QCoro::Task<bool> PanelSync::syncWithPanel()
{
    if (!Config::hasPanel())
        co_return false;
    if (!m_syncTimer) {
        m_syncTimer = new QTimer(this);
        m_syncTimer->setInterval(Config::panelSyncIntervalMs());
        connect(m_syncTimer, &QTimer::timeout, this, [this] { applyAssigned(); });
        m_syncTimer->start();
    }
    loadPanelInfo();
    reportAll();
    for (const Account& account : m_session->accounts()) {
        if (!account.backups().isEmpty())
            panel().active(account);
    }

    QList<qint64> rids{0};
    for (const Account& account : m_session->accounts()) {
        if (account.rid() && !rids.contains(*account.rid()))
            rids.append(*account.rid());
    }
    QPointer<PanelSync> self(this);
    const std::optional<QMap<qint64, ResellerInfo>> answer = co_await panel().resellers(rids);
    if (!self)
        co_return false;
    bool rewritten = false;
    if (answer) {
        for (auto it = answer->constBegin(); it != answer->constEnd(); ++it) {
            // "unknown": the panel does not know it now; keep what was known.
            if (it->status != QLatin1String("unknown"))
                m_resellers.insert(it.key(), *it);
        }
        saveResellers();
        rewritten = rewriteHosts(*answer);
    }
    emit resellersChanged();
    if (rewritten) {
        co_await m_session->saveAccounts();
        if (!self)
            co_return false;
        if (const std::optional<Account> account = m_session->current())
            m_session->activateAccount(*account);
        m_session->notifyChanges();
        m_session->retryHome();
    }
    co_return co_await applyAssigned();
}

bool PanelSync::rewriteHosts(const QMap<qint64, ResellerInfo>& answer)
{
    bool rewritten = false;
    QList<Account> accounts = m_session->accounts();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const qint64 rid = accounts.at(i).rid().value_or(0);
        const QList<PanelHost> hosts = answer.value(rid).hosts;
        for (const PanelHost& host : hosts) {
            const Account account = accounts.at(i);
            if (!account.dnsId() || host.id != *account.dnsId())
                continue;
            Account candidate({.id = account.id(),
                               .name = account.name(),
                               .server = host.url,
                               .username = account.username(),
                               .password = account.password(),
                               .dnsId = account.dnsId(),
                               .fromPanel = account.fromPanel(),
                               .rid = account.rid(),
                               .primary = QString(),
                               .backups = host.backups});
            // A playlist running on one of the host's backups stays there.
            const QString now = Account::normalizeServer(account.server());
            if (now != candidate.server() && candidate.servers().contains(now))
                candidate = candidate.copyWith(candidate.server(), now);
            if (candidate.server() == account.server() && candidate.sameServers(account))
                continue;
            accounts[i] = candidate;
            rewritten = true;
        }
    }
    if (rewritten)
        m_session->setAccounts(accounts);
    return rewritten;
}

struct PanelSync::AssignedRun
{
    QPromise<void> done;
    bool signedIn = false;
};

QCoro::Task<bool> PanelSync::applyAssigned()
{
    if (!Config::hasPanel())
        co_return false;
    if (const std::shared_ptr<AssignedRun> running = m_assignedRun) {
        // A second check over the same answer would find nothing new while the first one
        // is still signing in: wait for that one instead.
        co_await running->done.future();
        co_return running->signedIn;
    }
    const auto run = std::make_shared<AssignedRun>();
    run->done.start();
    m_assignedRun = run;
    QPointer<PanelSync> self(this);
    {
        // However the check ends, the next one may start and those waiting go on.
        const auto end = qScopeGuard([this, self, run] {
            if (self && m_assignedRun == run)
                m_assignedRun.reset();
            run->done.finish();
        });
        run->signedIn = co_await applyAssignedOnce();
    }
    if (self)
        emit assignedApplied(run->signedIn);
    co_return run->signedIn;
}

QCoro::Task<bool> PanelSync::applyAssignedOnce()
{
    QPointer<PanelSync> self(this);
    const std::optional<QList<Account>> answer = co_await panel().assigned();
    if (!self || !answer)
        co_return false;

    bool changedAny = false;
    bool signedIn = false;
    const auto isOldPanelAccount = [](const Account& a) { return a.id() == QLatin1String("panel"); };
    const auto without = [this](const auto& drop) {
        QList<Account> accounts = m_session->accounts();
        accounts.removeIf(drop);
        return accounts;
    };
    if (!answer->isEmpty() && std::ranges::any_of(m_session->accounts(), isOldPanelAccount)) {
        m_session->setAccounts(without(isOldPanelAccount));
        if (m_session->currentId() == QLatin1String("panel"))
            m_session->dropCurrent();
        changedAny = true;
    }

    for (Account assigned : *answer) {
        std::optional<Account> existing;
        for (const Account& a : m_session->accounts()) {
            if (a.id() == assigned.id()) {
                existing = a;
                break;
            }
        }
        if (existing) {
            // A playlist running on one of its backup hosts stays there.
            const QString now = Account::normalizeServer(existing->server());
            if (now != assigned.server() && assigned.servers().contains(now))
                assigned = assigned.copyWith(assigned.homeServer(), now);
            if (existing->server() == assigned.server() && existing->sameServers(assigned)
                && existing->username() == assigned.username() && existing->password() == assigned.password()
                && existing->name() == assigned.name())
                continue;
        }
        if (!m_session->current()) {
            bool ok = false;
            try {
                co_await login(assigned);
                ok = true;
            } catch (...) {
                // Not reported: the playlist is still added, and the next one is tried.
            }
            if (!self)
                co_return false;
            if (ok) {
                signedIn = true;
                continue;
            }
        }
        QList<Account> accounts = without([&](const Account& a) { return a.id() == assigned.id(); });
        accounts.append(assigned);
        m_session->setAccounts(accounts);
        if (m_session->currentId() == assigned.id()) {
            m_session->activateAccount(assigned);
            if (assigned.server() != assigned.homeServer())
                m_session->refreshUserInfo();
        }
        changedAny = true;
    }

    // Withdraw what the panel no longer assigns (but never the only, current playlist).
    QSet<QString> ids;
    for (const Account& a : *answer)
        ids.insert(a.id());
    const QList<Account> before = m_session->accounts();
    for (const Account& account : before) {
        if (!account.fromPanel() || ids.contains(account.id()))
            continue;
        const bool isCurrent = m_session->currentId() == account.id();
        if (isCurrent && m_session->accounts().size() == 1)
            continue;
        m_session->setAccounts(without([&](const Account& a) { return a.id() == account.id(); }));
        if (isCurrent && !m_session->accounts().isEmpty())
            m_session->activateAccount(m_session->accounts().first());
        changedAny = true;
    }

    if (changedAny) {
        co_await m_session->saveAccounts();
        if (!self)
            co_return signedIn;
        m_session->notifyChanges();
    }
    co_return signedIn;
}

QCoro::Task<> PanelSync::loadPanelInfo()
{
    if (!Config::hasPanel())
        co_return;
    if (!m_loginMessage && !m_notice && m_preferences->contains(PanelInfoKey)) {
        readPanelInfoCache();
        emit panelInfoChanged();
        emit updateChanged();
    }
    const std::optional<Account> account = m_session->current();
    QPointer<PanelSync> self(this);
    const std::optional<PanelConfig> answer = co_await panel().config(account ? account->rid() : std::nullopt);
    if (!self)
        co_return;
    if (answer) {
        m_loginMessage = answer->login;
        m_notice = answer->notice;
        m_welcome = answer->welcome;
        m_homeGreeting = answer->home;
        m_manualHost = answer->manualHost;
        m_pair = answer->pair;
        m_matches = answer->matches;
        m_update = answer->update;
        savePanelInfo();
        co_await m_preferences->flush();
        if (!self)
            co_return;
    }
    emit panelInfoChanged();
    emit updateChanged();
}

void PanelSync::readPanelInfoCache()
{
    const std::optional<Json> stored = readStoredJson(m_preferences, PanelInfoKey);
    if (!stored || !stored->isObject())
        return;
    const Json& info = *stored;
    m_loginMessage = PanelMessage::fromJson(info[u"login"]);
    m_notice = PanelMessage::fromJson(info[u"notice"]);
    m_welcome = PanelWelcome::fromJson(info[u"welcome"]);
    m_homeGreeting = PanelMessage::fromJson(info[u"home"]);
    m_manualHost = info[u"manualHost"].isBool() && info[u"manualHost"].toBool();
    m_pair = info[u"pair"].isBool() && info[u"pair"].toBool();
    m_matches = info[u"matches"].isBool() && info[u"matches"].toBool();
    // A notice cached by another version of the program is not for this one.
    if (info[u"updateFor"].string() == QLatin1String(Config::version))
        m_update = PanelUpdate::fromJson(info[u"update"]);
}

void PanelSync::savePanelInfo()
{
    QJsonObject info{{QStringLiteral("login"), jsonOrNull(m_loginMessage)},
                     {QStringLiteral("notice"), jsonOrNull(m_notice)},
                     {QStringLiteral("welcome"), jsonOrNull(m_welcome)},
                     {QStringLiteral("home"), jsonOrNull(m_homeGreeting)},
                     {QStringLiteral("manualHost"), m_manualHost},
                     {QStringLiteral("pair"), m_pair},
                     {QStringLiteral("matches"), m_matches},
                     {QStringLiteral("update"), jsonOrNull(m_update)},
                     {QStringLiteral("updateFor"), QLatin1String(Config::version)}};
    m_preferences->setString(PanelInfoKey, storedJsonText(info));
}

QCoro::Task<> PanelSync::reportAll()
{
    const QList<Account> accounts = m_session->accounts();
    const PanelApi api = panel();
    for (const Account& account : accounts) {
        // The panel knows Xtream playlists only.
        if (!account.fromPanel() && account.kind() == Account::Kind::Xtream)
            co_await api.report(account);
    }
}

QCoro::Task<> PanelSync::reportSignIn(Account account)
{
    const PanelApi api = panel();
    if (!account.fromPanel())
        co_await api.report(account);
    if (!account.backups().isEmpty())
        co_await api.active(account);
}

void PanelSync::loadResellers()
{
    const std::optional<QString> text = m_preferences->getString(ResellersKey);
    if (!text)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return;
    QMap<qint64, ResellerInfo> parsed;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        bool ok = false;
        const qint64 rid = it.key().toLongLong(&ok);
        if (!ok)
            return;
        const QJsonObject value = it.value().toObject();
        parsed.insert(rid, ResellerInfo{value.value(QStringLiteral("status")).toString(), {},
                                        value.value(QStringLiteral("support")).toString(),
                                        value.value(QStringLiteral("logo")).toString()});
    }
    m_resellers = parsed;
}

void PanelSync::saveResellers()
{
    QJsonObject object;
    for (auto it = m_resellers.constBegin(); it != m_resellers.constEnd(); ++it) {
        object.insert(QString::number(it.key()), QJsonObject{{QStringLiteral("status"), it->status},
                                                             {QStringLiteral("support"), it->support},
                                                             {QStringLiteral("logo"), it->logo}});
    }
    m_preferences->setString(ResellersKey, storedJsonText(object));
}

QCoro::Task<> PanelSync::loginWithCode(QString username, QString password, QString code, QString name)
{
    const CodeHosts hosts = co_await panel().codeHosts(code);
    if (hosts.hosts.isEmpty())
        throw XtreamException::connectionError();
    // Known from now on, and not stopped until a synchronisation says otherwise.
    m_resellers.insert(hosts.rid, ResellerInfo{QStringLiteral("ok"), hosts.hosts, hosts.support, hosts.logo});
    saveResellers();

    auto race = std::make_shared<CodeRace>();
    race->promise.start();
    race->pending = int(hosts.hosts.size());
    QFuture<void> settled = race->promise.future();
    for (const PanelHost& host : hosts.hosts) {
        const Account account({.id = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000),
                               .name = name.isEmpty() ? username : name,
                               .server = host.url,
                               .username = username,
                               .password = password,
                               .dnsId = host.id,
                               .fromPanel = false,
                               .rid = hosts.rid,
                               .primary = QString(),
                               .backups = host.backups});
        tryHost(race, account, m_session->timeouts(), m_session->network());
    }
    if (!race->settled)
        co_await settled;
    if (!race->winner)
        throw race->refused ? XtreamException::invalidLogin() : XtreamException::connectionError();
    co_await login(*race->winner);
}
