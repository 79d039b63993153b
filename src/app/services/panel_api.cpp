#include "services/panel_api.h"

#include "config.h"
#include "models/coerce.h"
#include "models/panel_text.h"
#include "platform/preferences.h"
#include "services/failover_transport.h"
#include "services/xtream_exception.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPanel, "corvel.panel", QtInfoMsg)

namespace {

const QString LastKey = QStringLiteral("panel_last");
// Kept in milliseconds, while FailoverState counts microseconds: rememberAddress divides by 1000
// and loadLastAddress multiplies by 1000.
const QString LastAtKey = QStringLiteral("panel_idx_at");
// Holds an index into the built-in addresses instead of an address; it is read as a fallback and
// not written here.
const QString OldIndexKey = QStringLiteral("panel_idx");
const QString ExtraKey = QStringLiteral("panel_extra");

// A mirror that answered is tried first for this long after it was recorded (inclusive).
constexpr qint64 kPreferMirrorMicros = qint64(1'800'000'000);

// The form body: each name and value percent-encoded on its own (every reserved character,
// "&", "=" and "+" included), joined by "=" and "&".
QByteArray formBody(const PanelApi::Fields& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body.append('&');
        // Encoding keeps a value from being read as extra fields: "a&b" is sent as "a%26b".
        body.append(QUrl::toPercentEncoding(name));
        body.append('=');
        body.append(QUrl::toPercentEncoding(value));
    }
    return body;
}

// The answer that ended the failover.
struct PanelAnswer
{
    int status = 0;
    std::optional<Json> json;
};

// Whether an address's answer ends the failover: any JSON answer below status 500 does.
QCoro::Task<bool> accept(QString host, std::shared_ptr<PanelAnswer> out, FailoverTransport::Answer answer)
{
    const int status = answer.timedOut ? 0 : answer.status;
    if (status == 0 || status >= 500) {
        qCInfo(lcPanel, "Panel %s did not answer (status %d)", qPrintable(host), status);
        co_return false;
    }
    std::optional<Json> json = PanelApi::decodeBody(answer.joinedBody());
    if (!json) {
        qCInfo(lcPanel, "Panel %s answered something that is not JSON", qPrintable(host));
        co_return false;
    }
    out->status = status;
    out->json = std::move(json);
    co_return true;
}

} // namespace

// The failover state of a client and of the clients made from it with withDevice(); pending
// requests hold it, so it outlives the clients.
struct PanelApi::State
{
    QString last;
    qint64 lastAtMicros = 0;
    QStringList extra;
    Preferences* store = nullptr;
    std::chrono::milliseconds timeout{8000};
    std::function<qint64()> clock;
    // One connection pool for every request of these clients.
    std::shared_ptr<FailoverTransport> transport;

    qint64 nowMicros() const
    {
        if (clock)
            return clock();
        return QDateTime::currentMSecsSinceEpoch() * 1000;
    }

    bool withinPreference(qint64 atMicros) const { return nowMicros() - atMicros <= kPreferMirrorMicros; }

    int firstIndex(const QStringList& list) const
    {
        const qsizetype index = list.indexOf(last);
        if (index <= 0)
            return 0;
        return withinPreference(lastAtMicros) ? int(index) : 0;
    }

    void rememberAddress(const QStringList& list, int index)
    {
        const QString& address = list.at(index);
        if (address == last && (index == 0 || withinPreference(lastAtMicros)))
            return;
        last = address;
        lastAtMicros = nowMicros();
        if (store) {
            store->setString(LastKey, address);
            store->setInt(LastAtKey, lastAtMicros / 1000);
        }
    }

    void learnMirrors(const Json& answer)
    {
        const Json panels = answer[u"panels"];
        if (!panels.isArray())
            return;
        const QStringList cleaned = PanelApi::cleanPanels(panels);
        if (cleaned == extra)
            return;
        extra = cleaned;
        if (store) {
            store->setString(ExtraKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(cleaned))
                                                             .toJson(QJsonDocument::Compact)));
        }
    }
};

PanelApi::PanelApi(DeviceIdentity identity, QString version, QStringList urls, const NetworkContext* network)
    : m_identity(std::move(identity))
    , m_version(std::move(version))
    , m_urls(std::move(urls))
    , m_state(std::make_shared<State>())
{
    m_state->transport = std::make_shared<FailoverTransport>(network);
}

PanelApi PanelApi::withDevice(DeviceIdentity identity, QString version, QStringList urls) const
{
    PanelApi client(*this);
    client.m_identity = std::move(identity);
    client.m_version = std::move(version);
    client.m_urls = std::move(urls);
    return client;
}

QStringList PanelApi::addressList() const
{
    QStringList list = m_urls;
    QStringList builtIn;
    for (const QString& url : m_urls)
        builtIn.append(addressWithoutSlashes(url).toLower());
    for (const QString& mirror : std::as_const(m_state->extra)) {
        if (!builtIn.contains(mirror))
            list.append(mirror);
    }
    return list;
}

// The common start of every action tied to this device; callers append their own fields. config()
// and matches() build their lists without it and so send neither "mac" nor "key".
PanelApi::Fields PanelApi::deviceFields(const QString& action) const
{
    return {{QStringLiteral("k"), Config::panelAppKey()},
            {QStringLiteral("mac"), m_identity.mac()},
            {QStringLiteral("key"), m_identity.key()},
            {QStringLiteral("version"), m_version},
            {QStringLiteral("action"), action}};
}

QCoro::Task<std::optional<Json>> PanelApi::send(Fields fields) const
{
    // Everything this needs is copied before the first suspension: the object may be gone
    // by the time an answer arrives.
    const std::shared_ptr<State> state = m_state;
    const QStringList list = addressList();
    if (list.isEmpty())
        co_return std::nullopt;
    // From the address that answered last (within its time), round the list.
    const int n = int(list.size());
    const int start = state->firstIndex(list);
    QList<int> order;
    QList<QUrl> urls;
    for (int i = 0; i < n; ++i) {
        const int index = (start + i) % n;
        const QUrl url(addressWithoutSlashes(list.at(index)) + QStringLiteral("/api.php"));
        if (!url.isValid() || url.host().isEmpty()) {
            qCInfo(lcPanel, "Panel address %d is not usable", index);
            continue;
        }
        order.append(index);
        urls.append(url);
    }

    FailoverTransport::Request request;
    request.verb = QByteArrayLiteral("POST");
    request.body = formBody(fields);
    request.contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    const std::chrono::milliseconds timeout = state->timeout;
    auto answer = std::make_shared<PanelAnswer>();
    const FailoverTransport::Judge judge = [urls, answer](qsizetype index, FailoverTransport::Answer reply) {
        return accept(urls.at(index).host(), answer, std::move(reply));
    };
    QCoro::Task<qsizetype> trying = FailoverTransport::run(
        state->transport, urls, request, [timeout](qsizetype, qsizetype) { return timeout; }, judge);
    const qsizetype answered = co_await std::move(trying);
    if (answered < 0)
        co_return std::nullopt;
    // Any JSON answer ends the failover; only a 200 with an object is an answer to the action.
    state->rememberAddress(list, order.at(answered));
    if (answer->status == 200 && answer->json->isObject())
        co_return std::move(answer->json);
    co_return std::nullopt;
}

QCoro::Task<std::optional<PanelConfig>> PanelApi::config(std::optional<qint64> rid) const
{
    Fields fields{{QStringLiteral("k"), Config::panelAppKey()},
                  {QStringLiteral("action"), QStringLiteral("config")},
                  {QStringLiteral("version"), m_version}};
    if (rid && *rid > 0)
        fields.append({QStringLiteral("rid"), QString::number(*rid)});
    const std::optional<Json> answer = co_await send(std::move(fields));
    if (!answer)
        co_return std::nullopt;
    m_state->learnMirrors(*answer);
    co_return decodeConfig(*answer);
}

QCoro::Task<std::optional<QList<Account>>> PanelApi::assigned() const
{
    const std::optional<Json> answer = co_await send(deviceFields(QStringLiteral("device")));
    if (!answer)
        co_return std::nullopt;
    co_return decodeAssigned(*answer);
}

QCoro::Task<std::optional<QMap<qint64, ResellerInfo>>> PanelApi::resellers(QList<qint64> rids) const
{
    QStringList ids;
    for (qint64 rid : rids)
        ids.append(QString::number(rid));
    Fields fields = deviceFields(QStringLiteral("resellers"));
    // The numbers travel in one field, so 3 and 8 are sent as "3,8".
    fields.append({QStringLiteral("rids"), ids.join(QLatin1Char(','))});
    const std::optional<Json> answer = co_await send(std::move(fields));
    if (!answer)
        co_return std::nullopt;
    co_return decodeResellers(*answer);
}

QCoro::Task<std::optional<Json>> PanelApi::report(Account account) const
{
    Fields fields = deviceFields(QStringLiteral("report"));
    fields.append({QStringLiteral("username"), account.username()});
    fields.append({QStringLiteral("password"), account.password()});
    fields.append({QStringLiteral("title"), account.name()});
    // The home server is reported, which can differ from the server in use; active() tells the
    // panel about the latter.
    fields.append({QStringLiteral("server"), account.homeServer()});
    if (account.dnsId())
        fields.append({QStringLiteral("dns_id"), QString::number(*account.dnsId())});
    if (account.rid())
        fields.append({QStringLiteral("rid"), QString::number(*account.rid())});
    co_return co_await send(std::move(fields));
}

QCoro::Task<std::optional<Json>> PanelApi::active(Account account) const
{
    Fields fields = deviceFields(QStringLiteral("active"));
    fields.append({QStringLiteral("username"), account.username()});
    // Empty while the account is on its home server; otherwise the server now in use.
    fields.append({QStringLiteral("active"),
                   account.server() != account.homeServer() ? account.server() : QString()});
    co_return co_await send(std::move(fields));
}

QCoro::Task<std::optional<Json>> PanelApi::removed(Account account) const
{
    Fields fields = deviceFields(QStringLiteral("remove"));
    fields.append({QStringLiteral("username"), account.username()});
    co_return co_await send(std::move(fields));
}

// Unlike the other actions it turns failures into exceptions. The panel's error codes are seen
// only when they arrive with status 200, because send() returns nothing for other statuses and
// that becomes a connection error.
QCoro::Task<CodeHosts> PanelApi::codeHosts(QString code) const
{
    Fields fields = deviceFields(QStringLiteral("code"));
    fields.append({QStringLiteral("code"), code});
    const std::optional<Json> answer = co_await send(std::move(fields));
    if (!answer)
        throw XtreamException::connectionError();
    const QString error = panelText((*answer)[u"error"]);
    if (!error.isEmpty()) {
        if (error == QLatin1String("code_required"))
            throw XtreamException(QStringLiteral("codeRequired"));
        if (error == QLatin1String("code_invalid"))
            throw XtreamException(QStringLiteral("codeInvalid"));
        if (error == QLatin1String("code_unavailable"))
            throw XtreamException(QStringLiteral("codeUnavailable"));
        // An error code not listed above is treated like an unreachable panel.
        throw XtreamException::connectionError();
    }
    co_return decodeCodeHosts(*answer);
}

QCoro::Task<std::optional<PairStart>> PanelApi::pairStart() const
{
    const std::optional<Json> answer = co_await send(deviceFields(QStringLiteral("pair_start")));
    if (!answer)
        co_return std::nullopt;
    co_return decodePairStart(*answer);
}

QCoro::Task<std::optional<Json>> PanelApi::pairPoll(QString code) const
{
    Fields fields = deviceFields(QStringLiteral("pair_poll"));
    fields.append({QStringLiteral("code"), code});
    co_return co_await send(std::move(fields));
}

QCoro::Task<std::optional<MatchDay>> PanelApi::matches() const
{
    Fields fields{{QStringLiteral("k"), Config::panelAppKey()}, {QStringLiteral("action"), QStringLiteral("matches")}};
    const std::optional<Json> answer = co_await send(std::move(fields));
    if (!answer)
        co_return std::nullopt;
    co_return MatchDay::fromJson(*answer);
}

void PanelApi::loadLastAddress(Preferences* preferences, const QStringList& builtIn)
{
    State& s = *m_state;
    s.store = preferences;
    if (!preferences)
        return;
    s.last = preferences->getString(LastKey).value_or(QString());
    if (s.last.isEmpty()) {
        const qint64 index = preferences->getInt(OldIndexKey).value_or(0);
        if (index > 0 && index < builtIn.size())
            s.last = builtIn.at(index);
    }
    s.lastAtMicros = preferences->getInt(LastAtKey).value_or(0) * 1000;
    const std::optional<Json> extra = Json::tryParse(preferences->getString(ExtraKey).value_or(QString()).toUtf8());
    s.extra = extra && extra->isArray() ? cleanPanels(*extra) : QStringList();
}

QString PanelApi::lastAddress() const
{
    return m_state->last;
}

QStringList PanelApi::extraAddresses() const
{
    return m_state->extra;
}

void PanelApi::setAttemptTimeout(std::chrono::milliseconds timeout)
{
    m_state->timeout = timeout;
}

void PanelApi::setClock(std::function<qint64()> clock)
{
    m_state->clock = std::move(clock);
}
