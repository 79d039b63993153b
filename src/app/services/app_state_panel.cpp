// AppState's side of the provider panel: assigned playlists, reports, the reseller cache,
// the reseller host rewrite, the panel's messages and flags, and sign-in with a code.
#include "services/app_state.h"

#include "config.h"
#include "platform/preferences.h"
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

QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An absent record is written as null, so the saved object has the same keys each time.
template <typename T>
QJsonValue jsonOrNull(const std::optional<T>& record)
{
    return record ? QJsonValue(record->toJson()) : QJsonValue(QJsonValue::Null);
}

// The first successful sign-in among several started together.
struct CodeRace
{
    // Finished once, by settle(); loginWithCode() waits on its future.
    QPromise<void> promise;
    std::optional<Account> winner;
    bool settled = false;
    bool refused = false;  // some host rejected the credentials
    // Hosts that have not ended yet. The last one to end settles the race, so the waiting sign-in
    // also wakes when every host failed.
    int pending = 0;

    // Reached by each successful host and by the last one to end, while a promise should be
    // finished once; later calls do nothing.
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

PanelApi AppState::panel() const
{
    return m_panel.withDevice(m_identity, m_identity.platform() + QLatin1Char('-') + QLatin1String(Config::version),
                              Config::panelBaseUrls());
}

bool AppState::isStopped(std::optional<qint64> rid) const
{
    // A missing, zero or negative rid means there is no reseller to stop. One that is not in the
    // cache counts as not stopped.
    if (!rid || *rid <= 0)
        return false;
    const auto it = m_resellers.constFind(*rid);
    return it != m_resellers.constEnd() && it->stopped();
}

QString AppState::supportNumber() const
{
    const std::optional<Account> account = current();
    // A playlist without a reseller, or no playlist at all, looks up entry 0, which
    // syncWithPanel() requests too. An unknown rid yields a default entry with empty text.
    const qint64 rid = account ? account->rid().value_or(0) : 0;
    return m_resellers.value(rid).support;
}

QString AppState::brandLogo() const
{
    const std::optional<Account> account = current();
    const qint64 rid = account ? account->rid().value_or(0) : 0;
    return m_resellers.value(rid).logo;
}

QCoro::Task<bool> AppState::syncWithPanel()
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
    for (const Account& account : std::as_const(m_accounts)) {
        if (!account.backups().isEmpty())
            panel().active(account);
    }

    QList<qint64> rids{0};
    for (const Account& account : std::as_const(m_accounts)) {
        if (account.rid() && !rids.contains(*account.rid()))
            rids.append(*account.rid());
    }
    QPointer<AppState> self(this);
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
    emit changed();
    if (rewritten) {
        co_await saveAccounts();
        if (!self)
            co_return false;
        if (const std::optional<Account> account = current())
            activateAccount(*account);
        emit changed();
        retryMain();
    }
    co_return co_await applyAssigned();
}

bool AppState::rewriteHosts(const QMap<qint64, ResellerInfo>& answer)
{
    bool rewritten = false;
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        const qint64 rid = m_accounts.at(i).rid().value_or(0);
        // A reseller missing from the answer gives an empty list, and its playlists stay as they
        // are.
        const QList<PanelHost> hosts = answer.value(rid).hosts;
        for (const PanelHost& host : hosts) {
            const Account account = m_accounts.at(i);
            // The host is matched by its id, not by its address, since the address is what may
            // have changed. A playlist without such an id is never rewritten.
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
            // If the host is now A with the backups B and C, a playlist running on B stays on B,
            // while one running on D, which is no longer listed, moves to A.
            if (now != candidate.server() && candidate.servers().contains(now))
                candidate = candidate.copyWith(candidate.server(), now);
            // Nothing differs, so the entry is left alone. When no entry differs, the caller skips
            // the save and keeps the running client.
            if (candidate.server() == account.server() && candidate.sameServers(account))
                continue;
            m_accounts[i] = candidate;
            rewritten = true;
        }
    }
    return rewritten;
}

struct AppState::AssignedRun
{
    QPromise<void> done;
    bool signedIn = false;
};

QCoro::Task<bool> AppState::applyAssigned()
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
    QPointer<AppState> self(this);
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

QCoro::Task<bool> AppState::applyAssignedOnce()
{
    QPointer<AppState> self(this);
    const std::optional<QList<Account>> answer = co_await panel().assigned();
    if (!self || !answer)
        co_return false;

    bool changedAny = false;
    bool signedIn = false;
    const auto isOldPanelAccount = [](const Account& a) { return a.id() == QLatin1String("panel"); };
    if (!answer->isEmpty() && std::any_of(m_accounts.cbegin(), m_accounts.cend(), isOldPanelAccount)) {
        m_accounts.removeIf(isOldPanelAccount);
        if (m_currentId == QLatin1String("panel")) {
            m_currentId.reset();
            m_api.reset();
            m_userInfo.reset();
        }
        changedAny = true;
    }

    for (Account assigned : *answer) {
        std::optional<Account> existing;
        for (const Account& a : std::as_const(m_accounts)) {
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
        if (!current()) {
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
        m_accounts.removeIf([&](const Account& a) { return a.id() == assigned.id(); });
        m_accounts.append(assigned);
        if (assigned.id() == m_currentId) {
            activateAccount(assigned);
            if (assigned.server() != assigned.homeServer())
                refreshUserInfo();
        }
        changedAny = true;
    }

    // Withdraw what the panel no longer assigns (but never the only, current playlist).
    QSet<QString> ids;
    for (const Account& a : *answer)
        ids.insert(a.id());
    const QList<Account> before = m_accounts;
    for (const Account& account : before) {
        if (!account.fromPanel() || ids.contains(account.id()))
            continue;
        const bool isCurrent = account.id() == m_currentId;
        if (isCurrent && m_accounts.size() == 1)
            continue;
        m_accounts.removeIf([&](const Account& a) { return a.id() == account.id(); });
        if (isCurrent && !m_accounts.isEmpty())
            activateAccount(m_accounts.first());
        changedAny = true;
    }

    if (changedAny) {
        co_await saveAccounts();
        if (!self)
            co_return signedIn;
        emit changed();
    }
    co_return signedIn;
}

QCoro::Task<> AppState::loadPanelInfo()
{
    if (!Config::hasPanel())
        co_return;
    // The cache is read only while neither message is set, so it does not replace messages already
    // received. It gives the screens something to show before the panel answers.
    if (!m_loginMessage && !m_notice && m_preferences->contains(PanelInfoKey)) {
        readPanelInfoCache();
        emit changed();
    }
    const std::optional<Account> account = current();
    QPointer<AppState> self(this);
    const std::optional<PanelConfig> answer = co_await panel().config(account ? account->rid() : std::nullopt);
    if (!self)
        co_return;
    // Without an answer the last known values stay. With one, every value is replaced, absent ones
    // included, so a message the panel withdrew disappears here and in the cache.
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
    emit changed();
}

void AppState::readPanelInfoCache()
{
    const std::optional<Json> stored = readStored(PanelInfoKey);
    if (!stored || !stored->isObject())
        return;
    const Json& info = *stored;
    m_loginMessage = PanelMessage::fromJson(info[u"login"]);
    m_notice = PanelMessage::fromJson(info[u"notice"]);
    m_welcome = PanelWelcome::fromJson(info[u"welcome"]);
    m_homeGreeting = PanelMessage::fromJson(info[u"home"]);
    // A flag that is missing or not a boolean reads as false.
    m_manualHost = info[u"manualHost"].isBool() && info[u"manualHost"].toBool();
    m_pair = info[u"pair"].isBool() && info[u"pair"].toBool();
    m_matches = info[u"matches"].isBool() && info[u"matches"].toBool();
    // A notice cached by another version of the program is not for this one.
    if (info[u"updateFor"].string() == QLatin1String(Config::version))
        m_update = PanelUpdate::fromJson(info[u"update"]);
}

void AppState::savePanelInfo()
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
    m_preferences->setString(PanelInfoKey, compactJson(info));
}

QCoro::Task<> AppState::reportAll()
{
    // A copy, since m_accounts can change while a report is awaited; the reports go out one after
    // another. Playlists the panel assigned are not reported back to it.
    const QList<Account> accounts = m_accounts;
    const PanelApi api = panel();
    for (const Account& account : accounts) {
        if (!account.fromPanel())
            co_await api.report(account);
    }
}

// login() starts this without waiting, so the account is taken by value and stays valid until both
// reports are done.
QCoro::Task<> AppState::reportSignIn(Account account)
{
    const PanelApi api = panel();
    if (!account.fromPanel())
        co_await api.report(account);
    if (!account.backups().isEmpty())
        co_await api.active(account);
}

void AppState::loadResellers()
{
    const std::optional<QString> text = m_preferences->getString(ResellersKey);
    if (!text)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject())
        return;
    // All or nothing: one key that is not a number leaves m_resellers as it was. Unlike with
    // readStored(), unreadable text stays in place until the next saveResellers() writes over it.
    QMap<qint64, ResellerInfo> parsed;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        bool ok = false;
        const qint64 rid = it.key().toLongLong(&ok);
        if (!ok)
            return;
        const QJsonObject value = it.value().toObject();
        // The hosts stay empty because saveResellers() does not store them; they come from the
        // panel's answers.
        parsed.insert(rid, ResellerInfo{value.value(QStringLiteral("status")).toString(), {},
                                        value.value(QStringLiteral("support")).toString(),
                                        value.value(QStringLiteral("logo")).toString()});
    }
    m_resellers = parsed;
}

void AppState::saveResellers()
{
    QJsonObject object;
    for (auto it = m_resellers.constBegin(); it != m_resellers.constEnd(); ++it) {
        // JSON keys are text, so rid 7 is written as "7" and loadResellers() turns it back into a
        // number.
        object.insert(QString::number(it.key()), QJsonObject{{QStringLiteral("status"), it->status},
                                                             {QStringLiteral("support"), it->support},
                                                             {QStringLiteral("logo"), it->logo}});
    }
    m_preferences->setString(ResellersKey, compactJson(object));
}

QCoro::Task<> AppState::loginWithCode(QString username, QString password, QString code, QString name)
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
        tryHost(race, account, m_timeouts, m_network);
    }
    if (!race->settled)
        co_await settled;
    if (!race->winner)
        throw race->refused ? XtreamException::invalidLogin() : XtreamException::connectionError();
    co_await login(*race->winner);
}
