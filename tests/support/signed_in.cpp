/*
 * Both sign-in paths run in one order: clear the preferences, build a new AppState over the member
 * stores, wait for its load, then for the account, and last build the settings. Each awaitTask
 * finishes before the next step starts.
 */
#include "signed_in.h"

#include "await_task.h"

using namespace std::chrono_literals;

XtreamTimeouts SignedIn::quickTimeouts()
{
    XtreamTimeouts timeouts;
    timeouts.alone = 1500ms;
    timeouts.first = 1500ms;
    timeouts.later = 1500ms;
    timeouts.longAlone = 1500ms;
    timeouts.longFirst = 1500ms;
    timeouts.longLater = 1500ms;
    return timeouts;
}

void SignedIn::signIn(const QString& server, const TestPlaylist& playlist, const std::optional<XtreamTimeouts>& timeouts)
{
    m_prefs.clear();
    m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
    // Set before the load and the login, so both already run under these limits; without a value
    // the AppState keeps its own.
    if (timeouts)
        m_state->setXtreamTimeouts(*timeouts);
    awaitTask(m_state->load());
    awaitTask(m_state->login(Account(playlist.id, playlist.name, server, playlist.username, playlist.password,
                                     std::nullopt, false, std::nullopt, QString(), {})));
    m_settings = std::make_unique<Settings>();
    m_settings->load(&m_prefs);
    m_settings->setLanguage(QStringLiteral("en"));
}

void SignedIn::signInToList(const QString& address, const QString& listFolder, const QString& id)
{
    m_prefs.clear();
    m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
    // Must come before addList, which fetches the list that is kept there.
    m_state->accountStore()->setListFolder(listFolder);
    awaitTask(m_state->load());
    awaitTask(m_state->addList(Account({.id = id, .name = QStringLiteral("List"), .kind = Account::Kind::M3u,
                                        .listAddress = address})));
    m_settings = std::make_unique<Settings>();
    m_settings->load(&m_prefs);
    // After the load, so that the loaded value cannot replace it.
    m_settings->setLanguage(QStringLiteral("en"));
}

void SignedIn::reset()
{
    m_state.reset();
    m_settings.reset();
}
