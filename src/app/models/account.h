#pragma once

#include "json.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One playlist: a login on one Xtream server, with optional backup servers, or an M3U list
// (an http/https address or a local file) read again after a number of hours. Immutable
// value; the constructor normalises the servers.
class Account
{
public:
    // What the playlist speaks: its catalogue source is made by kind.
    enum class Kind { Xtream, M3u };
    static constexpr int kDefaultRefreshHours = 24;

    // All fields by name, for designated initialisers: Account({.id = ..., .server = ...}).
    struct Fields
    {
        QString id = {};
        QString name = {};
        QString server = {};
        QString username = {};
        QString password = {};
        std::optional<qint64> dnsId = {};
        bool fromPanel = false;
        std::optional<qint64> rid = {};
        QString primary = {};
        QStringList backups = {};
        Kind kind = Kind::Xtream;
        // M3u: the list's address or file path. A secret like the password (it often holds
        // credentials): kept in the credential store, never in the stored JSON, never logged.
        QString listAddress = {};
        // M3u: the list is read again once it is this many hours old (at least 1).
        int refreshHours = kDefaultRefreshHours;
    };

    Account() = default;
    explicit Account(Fields fields);
    Account(QString id, QString name, QString server, QString username, QString password,
            std::optional<qint64> dnsId = std::nullopt, bool fromPanel = false,
            std::optional<qint64> rid = std::nullopt, QString primary = {}, QStringList backups = {});

    // Trims; adds "http://" when the text starts with neither "http://" nor "https://" (in any
    // letter case: keyboards capitalise the first letter);
    // keeps scheme, host (both lower case) and a port other than the scheme's default.
    // A text without a host comes back with its trailing slashes removed.
    static QString normalizeServer(const QString& text);

    // A whole playlist link pasted where the server goes ("http://host:8080/get.php?
    // username=u&password=p&type=m3u"): the server (normalised) and, when the link carries
    // them, the user name and password. Nothing for text that is not such a link.
    struct PastedLink
    {
        QString server;
        std::optional<QString> username;
        std::optional<QString> password;
    };
    static std::optional<PastedLink> parsePastedLink(const QString& text);

    // Reads one stored playlist; one without a "kind" (stored before there were others) or
    // with one not known is an Xtream playlist. Its secret ("password", an M3U list's
    // "listAddress") is read when present; hadPassword (when given) tells whether it was.
    static Account fromJson(const QJsonObject& json, bool* hadPassword = nullptr);
    static Account fromJson(const Json& json, bool* hadPassword = nullptr);
    // Everything but the secret: it belongs in the credential store.
    QJsonObject toJson() const;

    const QString& id() const { return m.id; }
    const QString& name() const { return m.name; }
    // The server in use now.
    const QString& server() const { return m.server; }
    const QString& username() const { return m.username; }
    const QString& password() const { return m.password; }
    std::optional<qint64> dnsId() const { return m.dnsId; }
    bool fromPanel() const { return m.fromPanel; }
    std::optional<qint64> rid() const { return m.rid; }
    // The home server while a backup is in use; empty otherwise.
    const QString& primary() const { return m.primary; }
    const QStringList& backups() const { return m.backups; }
    Kind kind() const { return m.kind; }
    const QString& listAddress() const { return m.listAddress; }
    int refreshHours() const { return m.refreshHours; }
    // What the credential store keeps for the playlist: the password, or an M3U list's address.
    const QString& secret() const { return m.kind == Kind::M3u ? m.listAddress : m.password; }

    // primary when set, else server.
    const QString& homeServer() const { return m.primary.isEmpty() ? m.server : m.primary; }
    // The home server, then the backups; duplicates removed (first kept).
    QStringList servers() const;
    // Same home server and the same backups in the same order.
    bool sameServers(const Account& other) const;
    // A copy with this primary and server, and these backups when given.
    Account copyWith(QString primary, QString server,
                     std::optional<QStringList> backups = std::nullopt) const;

    // A copy with this password (the credential store holds it apart from the stored JSON).
    Account withPassword(QString password) const;
    // A copy with the secret read back from the credential store (see secret()).
    Account withSecret(QString secret) const;

    friend bool operator==(const Account& a, const Account& b);

private:
    Fields m;
};
