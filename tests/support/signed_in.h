#pragma once

#include "fake_device_info.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "services/app_state.h"
#include "services/settings.h"
#include "services/xtream_api.h"

#include <memory>
#include <optional>

// The fields of a test's playlist that differ between tests.
struct TestPlaylist
{
    QString id = QStringLiteral("p1");
    QString name = QStringLiteral("Playlist");
    QString username = QStringLiteral("user");
    QString password = QStringLiteral("pass");
};

// The signed-in program state of a screen test: preferences and credentials in memory, a
// fake device, an AppState loaded and signed in to one playlist on a test server, and the
// settings over the same preferences, in English. The server and its routes stay the test's
// own. A test class derives from it after QObject, calls signIn() from init() and reset()
// from cleanup(), and reaches the parts through the members. UI thread only.
class SignedIn
{
public:
    // 1.5 s for every kind of request: a server that does not answer fails the test quickly.
    static XtreamTimeouts quickTimeouts();

protected:
    // Clears the preferences, makes the state (with these time-outs when given), loads it,
    // signs in to the playlist on the server at `server`, then loads the settings in English.
    void signIn(const QString& server, const TestPlaylist& playlist = {},
                const std::optional<XtreamTimeouts>& timeouts = std::nullopt);
    // The same with an M3U playlist read from this address (its raw list kept under listFolder).
    void signInToList(const QString& address, const QString& listFolder, const QString& id = QStringLiteral("m1"));
    // Drops the state, then the settings.
    void reset();

    MemoryPreferences m_prefs;
    MemoryCredentialStore m_credentials;
    FakeDeviceInfo m_device{QStringLiteral("machine-1")};
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<Settings> m_settings;
};
