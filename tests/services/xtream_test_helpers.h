#pragma once

// What the XtreamApi tests share: a stand-in Xtream server, playlists on it, time-outs.

#include "http_server.h"
#include "services/xtream_api.h"
#include "task_outcome.h"

#include <chrono>

using namespace std::chrono_literals;

inline const QByteArray kSignInOk = R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000","max_connections":"2","active_cons":"0","is_trial":"0"},"server_info":{"url":"x"}})";
inline const QByteArray kCategories = R"([{"category_id":"1","category_name":"News"},{"category_id":2,"category_name":"Sport"}])";

// A stand-in Xtream server: sign-in and the live categories, with a status that tests set.
struct FakeXtream
{
    TestHttpServer http;
    int status = 200;
    QByteArray signIn = kSignInOk;

    FakeXtream()
    {
        http.route("/player_api.php", [this](const TestHttpServer::Request& r) {
            if (status != 200)
                return TestHttpServer::Response::withStatus(status);
            if (!r.hasQuery("action"))
                return TestHttpServer::Response::json(signIn);
            if (r.queryValue("action") == "get_live_categories")
                return TestHttpServer::Response::json(kCategories);
            return TestHttpServer::Response::json("[]");
        });
    }
    QString base() const { return http.baseUrl(); }
};

inline Account accountOn(const QString& server, const QString& primary = {}, const QStringList& backups = {},
                  const QString& username = QStringLiteral("user"), const QString& password = QStringLiteral("pass"))
{
    return Account(QStringLiteral("1"), QStringLiteral("Test"), server, username, password, std::nullopt, false,
                   std::nullopt, primary, backups);
}

// Every time-out generous except those a test means to exercise.
inline XtreamTimeouts generousTimeouts()
{
    XtreamTimeouts t;
    t.alone = t.first = t.later = t.longAlone = t.longFirst = t.longLater = 20s;
    return t;
}
