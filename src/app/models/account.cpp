/*
 * Builds the immutable value of one playlist from typed input, pasted links or stored JSON.
 * Construction from fields runs through normalise(), and the copying methods change a copy of the
 * fields and construct again, so server addresses can be compared as plain text. The secret takes
 * its own path: toJson() leaves it out, and withSecret() puts it back into the field the kind
 * selects.
 */
#include "account.h"

#include "coerce.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

namespace {

QString withoutTrailingSlashes(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'/')
        --end;
    text.truncate(end);
    return text;
}

const QString KindXtream = QStringLiteral("xtream");
const QString KindM3u = QStringLiteral("m3u");

// Runs on each construction from fields, so copies are cleaned again too. Blank backups are
// dropped here because servers() would otherwise offer an empty address.
void normalise(Account::Fields& f)
{
    f.listAddress = f.listAddress.trimmed();
    if (f.refreshHours < 1)
        f.refreshHours = Account::kDefaultRefreshHours;
    f.server = Account::normalizeServer(f.server);
    if (!f.primary.isEmpty())
        f.primary = Account::normalizeServer(f.primary);
    QStringList backups;
    for (const QString& backup : f.backups) {
        if (!backup.trimmed().isEmpty())
            backups.append(Account::normalizeServer(backup));
    }
    f.backups = backups;
}

} // namespace

Account::Account(Fields fields)
    : m(std::move(fields))
{
    normalise(m);
}

// Fills Fields by position, so the order of its first ten members matters: swapping two strings
// there would still compile. The kind stays Xtream.
Account::Account(QString id, QString name, QString server, QString username, QString password,
                 std::optional<qint64> dnsId, bool fromPanel, std::optional<qint64> rid,
                 QString primary, QStringList backups)
    : Account(Fields{std::move(id), std::move(name), std::move(server), std::move(username),
                     std::move(password), dnsId, fromPanel, rid, std::move(primary), std::move(backups)})
{
}

std::optional<Account::PastedLink> Account::parsePastedLink(const QString& pasted)
{
    const QString text = pasted.trimmed();
    // A plain server address has no such text and leaves here, so the caller can treat it as an
    // ordinary server.
    if (!text.contains(QLatin1String("username=")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QUrlQuery query(url);
    PastedLink link;
    // A missing item leaves the optional unset, while "username=" with nothing after it gives an
    // empty string. Full decoding turns "%40" back into "@".
    if (query.hasQueryItem(QStringLiteral("username")))
        link.username = query.queryItemValue(QStringLiteral("username"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("password")))
        link.password = query.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    link.server = normalizeServer(text);
    return link;
}

QString Account::normalizeServer(const QString& text)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return s;
    // Phone and TV keyboards capitalise the first letter: "Http://" is still the scheme.
    bool hasScheme = false;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (s.startsWith(scheme, Qt::CaseInsensitive)) {
            s.replace(0, scheme.size(), scheme);
            hasScheme = true;
            break;
        }
    }
    if (!hasScheme)
        s.prepend(QLatin1String("http://"));
    const QUrl url(s);
    if (!url.isValid() || url.host().isEmpty())
        return withoutTrailingSlashes(s);
    const QString scheme = url.scheme().toLower();
    QString host = url.host().toLower();
    // QUrl gives the host without its brackets; they are needed again so that a port after "::1"
    // can be told from the address.
    if (host.contains(u':'))
        host = u'[' + host + u']'; // an IPv6 address
    QString result = scheme + QLatin1String("://") + host;
    const int port = url.port();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    if (port >= 0 && port != defaultPort)
        result += u':' + QString::number(port);
    return result;
}

Account Account::fromJson(const QJsonObject& json, bool* hadPassword)
{
    return fromJson(Json::fromQJson(json), hadPassword);
}

Account Account::fromJson(const Json& json, bool* hadPassword)
{
    Fields f;
    f.id = jsonText(json.value(u"id"));
    f.name = jsonText(json.value(u"name"));
    f.server = jsonText(json.value(u"server"));
    f.username = jsonText(json.value(u"username"));
    // The kind must be known before the secret is read, because it decides which key holds it.
    f.kind = jsonText(json.value(u"kind")).trimmed().toLower() == KindM3u ? Kind::M3u : Kind::Xtream;
    const QStringView secretKey = f.kind == Kind::M3u ? u"listAddress" : u"password";
    // Presence of the key counts, not its content: an empty stored password still reports true
    // through hadPassword.
    const bool withPassword = json.contains(secretKey);
    if (withPassword)
        (f.kind == Kind::M3u ? f.listAddress : f.password) = jsonText(json.value(secretKey));
    if (hadPassword)
        *hadPassword = withPassword;
    if (f.kind == Kind::M3u) {
        const std::optional<qint64> hours = jsonIntOpt(json.value(u"refreshHours"));
        // Accepts 1 to 8760 hours (a year); 0 or 9000 gives 24. The range check comes before the
        // cast, so a huge number cannot be cut down to a wrong int.
        f.refreshHours = hours && *hours >= 1 && *hours <= 24 * 365 ? int(*hours) : kDefaultRefreshHours;
    }
    f.dnsId = jsonIntOpt(json.value(u"dnsId"));
    f.rid = jsonIntOpt(json.value(u"rid"));
    // Only a real JSON true counts; a number or a text gives false.
    f.fromPanel = json.value(u"fromPanel").isBool() && json.value(u"fromPanel").toBool();
    f.primary = jsonText(json.value(u"primary"));
    const Json backups = json.value(u"backups");
    for (const Json& backup : backups.array())
        f.backups.append(jsonText(backup));
    return Account(std::move(f));
}

// The caller has to store secret() separately, or it is lost when the playlist is read back.
// Absent ids are written as null, whereas an empty primary or backup list is left out.
QJsonObject Account::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), m.id);
    o.insert(QStringLiteral("name"), m.name);
    o.insert(QStringLiteral("server"), m.server);
    o.insert(QStringLiteral("username"), m.username);
    o.insert(QStringLiteral("dnsId"), m.dnsId ? QJsonValue(*m.dnsId) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("rid"), m.rid ? QJsonValue(*m.rid) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("fromPanel"), m.fromPanel);
    if (!m.primary.isEmpty())
        o.insert(QStringLiteral("primary"), m.primary);
    if (!m.backups.isEmpty())
        o.insert(QStringLiteral("backups"), QJsonArray::fromStringList(m.backups));
    o.insert(QStringLiteral("kind"), m.kind == Kind::M3u ? KindM3u : KindXtream);
    if (m.kind == Kind::M3u)
        o.insert(QStringLiteral("refreshHours"), m.refreshHours);
    return o;
}

// With home A and backups B, A, B the result is A, B. The home entry is added unchecked, so a
// playlist without a server gives a list with one empty string.
QStringList Account::servers() const
{
    QStringList result{homeServer()};
    for (const QString& backup : m.backups) {
        if (!result.contains(backup))
            result.append(backup);
    }
    return result;
}

// Ignores which server is in use: server A without a primary matches primary A with server B, if
// the backups agree.
bool Account::sameServers(const Account& other) const
{
    return homeServer() == other.homeServer() && m.backups == other.m.backups;
}

// An empty primary clears it. Leaving out backups keeps the present ones, while an empty list
// removes them.
Account Account::copyWith(QString primary, QString server, std::optional<QStringList> backups) const
{
    Fields f = m;
    f.primary = std::move(primary);
    f.server = std::move(server);
    if (backups)
        f.backups = std::move(*backups);
    return Account(std::move(f));
}

Account Account::withPassword(QString password) const
{
    Fields f = m;
    f.password = std::move(password);
    return Account(std::move(f));
}

// Mirrors secret(): both must pick the field by the same rule, or a list address would end up as a
// password.
Account Account::withSecret(QString secret) const
{
    Fields f = m;
    (f.kind == Kind::M3u ? f.listAddress : f.password) = std::move(secret);
    return Account(std::move(f));
}

// Compares every member of Fields, secrets included, so a playlist read without its secret differs
// from the complete one. A field added to Fields must be added here too.
bool operator==(const Account& a, const Account& b)
{
    const Account::Fields& x = a.m;
    const Account::Fields& y = b.m;
    return x.id == y.id && x.name == y.name && x.server == y.server && x.username == y.username
        && x.password == y.password && x.dnsId == y.dnsId && x.fromPanel == y.fromPanel
        && x.rid == y.rid && x.primary == y.primary && x.backups == y.backups && x.kind == y.kind
        && x.listAddress == y.listAddress && x.refreshHours == y.refreshHours;
}
