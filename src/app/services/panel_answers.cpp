// The readers of the panel's answers: bytes to JSON, JSON to records. Nothing here fails or
// touches the network; the fuzz target of the panel's answers runs every one of them.
#include "services/panel_api.h"

#include "models/coerce.h"
#include "models/panel_text.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace {

// Counts accepted addresses only, so rejected entries do not use up a place.
constexpr int kMaxMirrors = 5;
// An exclusive limit: an address of 199 characters passes and one of 200 is dropped.
constexpr qsizetype kMaxMirrorLength = 200;

} // namespace

// Removes every trailing slash, not just one, so "host//" becomes "host". PanelApi::send appends
// "/api.php" to the result, and a slash left here would be doubled in the request path.
QString PanelApi::addressWithoutSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

std::optional<Json> PanelApi::decodeBody(const QByteArray& body)
{
    // The decoder is run for its error flag: a body with malformed UTF-8 is refused before the
    // parser sees it. The parser then reads the original bytes, not the decoded text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    if (decoder.hasError())
        return std::nullopt;
    return Json::tryParse(body);
}

PanelConfig PanelApi::decodeConfig(const Json& answer)
{
    PanelConfig config;
    config.login = PanelMessage::fromJson(answer[u"login_message"]);
    config.notice = PanelMessage::fromJson(answer[u"notice"]);
    config.welcome = PanelWelcome::fromJson(answer[u"welcome"]);
    config.home = PanelMessage::fromJson(answer[u"home_greeting"]);
    config.manualHost = panelFlag(answer[u"manual_host"]);
    config.update = PanelUpdate::fromJson(answer[u"update"]);
    config.matches = panelFlag(answer[u"matches"]);
    config.pair = panelFlag(answer[u"pair"]);
    return config;
}

// Reads either form of the answer: an array under "playlists", or a single object under
// "assigned", which is wrapped into a one-element list so that one loop serves both. An array
// under "playlists" wins even when it is empty.
QList<Account> PanelApi::decodeAssigned(const Json& answer)
{
    Json::Array entries;
    if (answer[u"playlists"].isArray())
        entries = answer[u"playlists"].array();
    else if (answer[u"assigned"].isObject())
        entries = {answer[u"assigned"]};

    QList<Account> accounts;
    for (const Json& entry : std::as_const(entries)) {
        if (!entry.isObject())
            continue;
        const QString server = panelText(entry[u"server"]);
        const QString username = panelText(entry[u"username"]);
        const QString password = panelText(entry[u"password"]);
        // Server, username and password are all required; an entry lacking one is skipped and the
        // others are still read.
        if (server.isEmpty() || username.isEmpty() || password.isEmpty())
            continue;
        const Json id = entry[u"id"];
        const Json title = entry[u"title"];
        // The username stands in for an absent id or title: username "bob" without either gives id
        // "panel-bob" and name "bob".
        accounts.append(Account({
            .id = QStringLiteral("panel-") + (id.isMissing() ? username : panelText(id)),
            .name = title.isMissing() ? username : panelText(title),
            .server = server,
            .username = username,
            .password = password,
            .dnsId = panelInt(entry[u"dns_id"]),
            .fromPanel = true,
            .rid = panelInt(entry[u"rid"]),
            .primary = QString(),
            .backups = panelBackups(entry[u"backups"]),
        }));
    }
    return accounts;
}

std::optional<QMap<qint64, ResellerInfo>> PanelApi::decodeResellers(const Json& answer)
{
    const Json members = answer[u"resellers"];
    // No "resellers" object gives nothing, while an object without usable entries gives an empty
    // map. Callers can tell the two apart.
    if (!members.isObject())
        return std::nullopt;
    QMap<qint64, ResellerInfo> result;
    for (const auto& [name, value] : members.object()) {
        // The member names are the reseller numbers: "12" becomes key 12, and a name that is not
        // an integer is skipped.
        const std::optional<qint64> rid = parseInteger(QStringView(name));
        if (!rid || !value.isObject())
            continue;
        result.insert(*rid, ResellerInfo{panelText(value[u"status"]), PanelHost::listFromJson(value[u"hosts"]),
                                         panelText(value[u"support"]), panelText(value[u"logo"])});
    }
    return result;
}

QStringList PanelApi::cleanPanels(const Json& items)
{
    QStringList result;
    for (const Json& item : items.array()) {
        if (!item.isString())
            continue;
        // Normalising comes before the checks, so an upper-case scheme passes and two spellings
        // that differ only in case or trailing slashes count as one address.
        const QString text = addressWithoutSlashes(item.string().trimmed().toLower());
        if (text.size() >= kMaxMirrorLength || !text.startsWith(QLatin1String("https://")))
            continue;
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); }))
            continue;
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || !url.host().contains(QLatin1Char('.')))
            continue;
        // The trailing slashes are gone by now, so a bare host has an empty path, while a host
        // followed by "/panel" is dropped.
        if (!url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
            continue;
        if (!result.contains(text))
            result.append(text);
        if (result.size() >= kMaxMirrors)
            break;
    }
    return result;
}

CodeHosts PanelApi::decodeCodeHosts(const Json& answer)
{
    // An absent rid becomes 0, which PanelApi::config treats like no rid at all.
    return CodeHosts{PanelHost::listFromJson(answer[u"hosts"]), panelText(answer[u"logo"]),
                     panelInt(answer[u"rid"]).value_or(0), panelText(answer[u"support"])};
}

std::optional<PairStart> PanelApi::decodePairStart(const Json& answer)
{
    const QString code = panelText(answer[u"code"]);
    // The code is the one required member; an absent lifetime falls back to 600.
    if (code.isEmpty())
        return std::nullopt;
    return PairStart{code, panelText(answer[u"page"]), panelInt(answer[u"expires"]).value_or(600),
                     panelText(answer[u"url"])};
}
