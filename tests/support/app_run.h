/*
 * Tests fill an Install with stored data, then build a Run on it. The constructor of Run loads
 * settings and state to the end before it creates the root widget, so the first screen already
 * sees the stored playlists. After that, show() opens the window, and nav() and home() reach the
 * screens. Run keeps pointers into the Install, which must therefore outlive it.
 */
#pragma once

// The whole program's root over in-memory stores, for widget tests that go through the shell:
// an installation (preferences, credentials, device) and a run of the root over it, in a
// 1280 × 760 window. Header-only: it needs QtWidgets, which only the widget tests link.

#include "await_task.h"
#include "fake_device_info.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"
#include "ui_harness.h"

#include "models/account.h"
#include "screens/app_root.h"
#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWidget>

namespace apptest {

struct Install
{
    MemoryPreferences prefs;
    MemoryCredentialStore credentials;
    FakeDeviceInfo device{QStringLiteral("machine-7")};

    // Call this before constructing a Run, which reads the stores once. An empty currentId leaves
    // an earlier choice in place.
    void storePlaylists(const QList<Account>& accounts, const QString& currentId)
    {
        QJsonArray list;
        for (const Account& a : accounts) {
            list.append(a.toJson());
            awaitTask(credentials.writePassword(a.id(), a.password()));
        }
        prefs.setString(QStringLiteral("accounts"), QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        if (!currentId.isEmpty())
            prefs.setString(QStringLiteral("currentAccount"), currentId);
    }
};

struct Run
{
    // Members are destroyed in reverse order, so the window and its child root go before the state
    // and settings they use.
    Settings settings;
    AppState state;
    QWidget window;
    CorvelPlayerApp* root = nullptr;

    Run(Install& install, const QString& language, QSize size = QSize(1280, 760))
        : state(&install.prefs, &install.credentials, &install.device)
    {
        using namespace std::chrono_literals;
        // Written first, because load reads it.
        install.prefs.setString(QStringLiteral("language"), language);
        settings.load(&install.prefs);
        state.setXtreamTimeouts({1500ms, 1500ms, 1500ms, 1500ms, 1500ms, 1500ms});
        awaitTask(state.load());
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        root = new CorvelPlayerApp(&settings, &state, PlatformServices{&install.prefs, &install.credentials, &install.device},
                                   &window);
        layout->addWidget(root);
    }

    bool show() { return uitest::showActive(window); }

    Navigator* nav() const { return root->navigator(); }
    // Null while another screen is on top.
    HomeScreen* home() const { return qobject_cast<HomeScreen*>(nav()->top()); }
};

inline Account playlist(const QString& id, const QString& server, const QString& password = QStringLiteral("pass"))
{
    return Account(id, QStringLiteral("List ") + id, server, QStringLiteral("user"), password);
}

} // namespace apptest
