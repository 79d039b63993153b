#pragma once

// A provider panel on loopback whose answer per action the test sets (every other action
// answers {}), configured as the program's panel while it lives. Header-only.

#include "http_server.h"

#include "config.h"
#include "services/panel_api.h"

#include <QHash>

struct ScriptedPanel
{
    TestHttpServer server;
    QHash<QString, QByteArray> answers;

    ScriptedPanel()
    {
        server.route(QStringLiteral("/api.php"), [this](const TestHttpServer::Request& r) {
            return TestHttpServer::Response::json(answers.value(r.formValue(QStringLiteral("action")), "{}"));
        });
        Config::setPanel({server.baseUrl()}, QStringLiteral("key"));
    }
    ~ScriptedPanel() { Config::setPanel({}, QString()); }
    ScriptedPanel(const ScriptedPanel&) = delete;
    ScriptedPanel& operator=(const ScriptedPanel&) = delete;

    int count(const QString& action) const
    {
        int n = 0;
        for (const TestHttpServer::Request& r : server.requests())
            n += r.formValue(QStringLiteral("action")) == action;
        return n;
    }
};
