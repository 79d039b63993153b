/*
 * Sends form-encoded actions to the panel and moves on to the next base address when one gives no
 * usable answer. Each action builds its fields and hands them to send(), which walks the
 * addresses, makes one attempt() at a time and returns the JSON that the action passes on or
 * decodes. All PanelApi objects share one FailoverState, which decides where the walk starts and
 * which mirrors join the list. loadLastAddress() has to run before the first request for
 * remembered addresses to count and for later changes to be saved. Only config() takes in new
 * mirrors.
 */
#include "services/panel_api.h"

#include "config.h"
#include "models/coerce.h"
#include "models/panel_text.h"
#include "platform/preferences.h"
#include "services/xtream_exception.h"

#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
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

struct FailoverState
{
    // The address itself and not its index, because indexes shift when the configured addresses or
    // the mirrors change.
    QString last;
    qint64 lastAtMicros = 0;
    QStringList extra;
    // Not owned. While it is null the state lives in memory only.
    Preferences* store = nullptr;
    std::chrono::milliseconds timeout{8000};
    std::function<qint64()> clock;
};

// Built on first use and shared by every PanelApi object. There is no lock, so access must stay on
// one thread.
FailoverState& state()
{
    static FailoverState s;
    return s;
}

qint64 nowMicros()
{
    // A clock set through setClock must count in microseconds too, or the comparison with
    // kPreferMirrorMicros goes wrong.
    if (state().clock)
        return state().clock();
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

QNetworkAccessManager* network()
{
    // One connection pool for every panel request of the run; lives until the program ends.
    static QPointer<QNetworkAccessManager> nam;
    // The QPointer turns null if the manager is destroyed, and the next request then gets a new
    // one instead of a dangling pointer.
    if (!nam)
        nam = new QNetworkAccessManager;
    return nam;
}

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

bool withinPreference(qint64 atMicros)
{
    return nowMicros() - atMicros <= kPreferMirrorMicros;
}

// Gives the position where send() starts. An unknown last address (-1) and the first address (0)
// both give 0. A later address is used only within the 30 minutes: recorded 10 minutes ago at
// index 2 it gives 2, after 31 minutes it gives 0, so the first address gets another chance.
int firstIndex(const QStringList& list)
{
    const qsizetype index = list.indexOf(state().last);
    if (index <= 0)
        return 0;
    return withinPreference(state().lastAtMicros) ? int(index) : 0;
}

void rememberAddress(const QStringList& list, int index)
{
    FailoverState& s = state();
    const QString& address = list.at(index);
    // A later address keeps its first recorded time while it is preferred. Recorded at 12:00 and
    // answering again at 12:20, it still loses its preference after 12:30. Renewing the time on
    // every answer would keep the first address from being retried during steady use. For index 0
    // the time has no effect, so nothing is written.
    if (address == s.last && (index == 0 || withinPreference(s.lastAtMicros)))
        return;
    s.last = address;
    s.lastAtMicros = nowMicros();
    if (s.store) {
        s.store->setString(LastKey, address);
        s.store->setInt(LastAtKey, s.lastAtMicros / 1000);
    }
}

void learnMirrors(const Json& answer)
{
    const Json panels = answer[u"panels"];
    // An answer without a "panels" array leaves the known mirrors alone, whereas an empty array
    // clears them.
    if (!panels.isArray())
        return;
    const QStringList cleaned = PanelApi::cleanPanels(panels);
    FailoverState& s = state();
    // An unchanged list, order included, causes no write to the store.
    if (cleaned == s.extra)
        return;
    s.extra = cleaned;
    if (s.store) {
        s.store->setString(ExtraKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(cleaned))
                                                           .toJson(QJsonDocument::Compact)));
    }
}

// One attempt at one address: the status (0 when no HTTP answer) and the body.
QCoro::Task<std::pair<int, QByteArray>> attempt(QUrl url, QByteArray body)
{
    // The address and body are taken by value, so they live in the coroutine frame for as long as
    // the request runs.
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = network()->post(request, body);
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // With the reply as context, the connection ends when the reply is destroyed. The flag is
    // captured by reference and lives in the coroutine frame, as the timer does.
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    // The limit covers the whole exchange, including the body, and is read anew for each attempt.
    timer.start(state().timeout);
    // A finished reply does not signal again, so it is not waited for.
    if (!reply->isFinished())
        co_await reply;
    timer.stop();
    // Deletion waits for the event loop, so the status and body can still be read below.
    reply->deleteLater();
    // A timeout counts as no answer even if a status had already arrived; otherwise a cut-off body
    // could pass as an answer.
    if (timedOut)
        co_return std::pair{0, QByteArray()};
    // Without an HTTP response the attribute is invalid and converts to 0, the value send() takes
    // as no answer.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    co_return std::pair{status, reply->readAll()};
}

} // namespace

PanelApi::PanelApi(DeviceIdentity identity, QString version, QStringList urls)
    : m_identity(std::move(identity))
    , m_version(std::move(version))
    , m_urls(std::move(urls))
{
}

QStringList PanelApi::addressList() const
{
    QStringList list = m_urls;
    QStringList builtIn;
    // The normalised copies serve only the comparison with the mirrors, which cleanPanels has
    // already brought to this form. The configured addresses go into the list as they were given.
    for (const QString& url : m_urls)
        builtIn.append(addressWithoutSlashes(url).toLower());
    for (const QString& mirror : std::as_const(state().extra)) {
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

// Tries each address at most once and returns the first JSON object that comes with status 200.
// The time limit applies per address, so three silent addresses at 8 seconds each can take 24
// seconds. The local list also keeps indexes valid if another request changes the mirrors
// meanwhile.
QCoro::Task<std::optional<Json>> PanelApi::send(Fields fields) const
{
    // Everything this needs is copied before the first suspension: the object may be gone
    // by the time an answer arrives.
    const QStringList list = addressList();
    if (list.isEmpty())
        co_return std::nullopt;
    const QByteArray body = formBody(fields);
    const int n = int(list.size());
    const int start = firstIndex(list);
    for (int i = 0; i < n; ++i) {
        // Wraps around: with 3 addresses and start 2 the order is 2, 0, 1.
        const int index = (start + i) % n;
        const QUrl url(addressWithoutSlashes(list.at(index)) + QStringLiteral("/api.php"));
        if (!url.isValid() || url.host().isEmpty()) {
            qCInfo(lcPanel, "Panel address %d is not usable", index);
            continue;
        }
        const auto [status, answer] = co_await attempt(url, body);
        // Only silence and server errors (5xx) move on here. A 4xx status goes on to the JSON
        // check, since the panel itself may have refused the request.
        if (status == 0 || status >= 500) {
            qCInfo(lcPanel, "Panel %s did not answer (status %d)", qPrintable(url.host()), status);
            continue;
        }
        std::optional<Json> json = decodeBody(answer);
        // A body that is not JSON, such as an HTML page, does not count as the panel's answer,
        // whatever its status.
        if (!json) {
            qCInfo(lcPanel, "Panel %s answered something that is not JSON", qPrintable(url.host()));
            continue;
        }
        // Any JSON below status 500 proves that the address works, so it is remembered before the
        // status is judged. A 403 with a JSON body therefore ends the walk with nothing and leaves
        // the remaining addresses untried.
        rememberAddress(list, index);
        if (status == 200 && json->isObject())
            co_return json;
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PanelConfig>> PanelApi::config(std::optional<qint64> rid) const
{
    Fields fields{{QStringLiteral("k"), Config::panelAppKey()},
                  {QStringLiteral("action"), QStringLiteral("config")},
                  {QStringLiteral("version"), m_version}};
    // A rid of 0 or below means no reseller and is left out.
    if (rid && *rid > 0)
        fields.append({QStringLiteral("rid"), QString::number(*rid)});
    const std::optional<Json> answer = co_await send(std::move(fields));
    if (!answer)
        co_return std::nullopt;
    learnMirrors(*answer);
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
    FailoverState& s = state();
    s.store = preferences;
    // Without a store the current address and mirrors stay as they are; only later writes stop.
    if (!preferences)
        return;
    s.last = preferences->getString(LastKey).value_or(QString());
    if (s.last.isEmpty()) {
        const qint64 index = preferences->getInt(OldIndexKey).value_or(0);
        // Index 0 needs no conversion because the walk starts there anyway. With three built-in
        // addresses a stored 2 selects the third, and a stored 3 is ignored.
        if (index > 0 && index < builtIn.size())
            s.last = builtIn.at(index);
    }
    // A missing time becomes 0, far outside the preference window, so the walk starts at the first
    // address.
    s.lastAtMicros = preferences->getInt(LastAtKey).value_or(0) * 1000;
    const std::optional<Json> extra = Json::tryParse(preferences->getString(ExtraKey).value_or(QString()).toUtf8());
    // Stored mirrors pass the same checks as fresh ones; text that is not a JSON array gives an
    // empty list.
    s.extra = extra && extra->isArray() ? cleanPanels(*extra) : QStringList();
}

QString PanelApi::lastAddress()
{
    return state().last;
}

QStringList PanelApi::extraAddresses()
{
    return state().extra;
}

void PanelApi::setAttemptTimeout(std::chrono::milliseconds timeout)
{
    state().timeout = timeout;
}

void PanelApi::setClock(std::function<qint64()> clock)
{
    // An empty function brings back the system clock.
    state().clock = std::move(clock);
}

// Clears memory only: what the store holds is kept, as are the time limit and clock set for tests.
void PanelApi::resetState()
{
    FailoverState& s = state();
    s.last.clear();
    s.lastAtMicros = 0;
    s.extra.clear();
    s.store = nullptr;
}
