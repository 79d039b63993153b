/*
 * Turns what the screens report into changes on the navigator: replaceAll() where the former
 * screens no longer apply, push() where they stay underneath. The choice between screens rests on
 * the state's current playlist and account list, read at the time of the call. Without a navigator
 * the reports change nothing.
 */
#include "screens/app_router.h"

#include "screens/home_screen.h"
#include "screens/login_screen.h"
#include "screens/m3u_form_screen.h"
#include "screens/navigator.h"
#include "screens/playlists_screen.h"
#include "screens/start_screen.h"
#include "screens/update_notice.h"
#include "services/app_state.h"

AppRouter::AppRouter(AppContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
    // The root makes the router before it has a flow to put in the context, so the copy can arrive
    // with none. Screens are given this copy and would otherwise have nowhere to report.
    m_context.flow = this;
}

AppRouter::~AppRouter() = default;

// A second call would push another first screen but keep the existing notice.
void AppRouter::start()
{
    if (m_context.navigator)
        m_context.navigator->push(firstScreen());
    // The provider's update notice goes over every screen (never over a playing film).
    if (m_context.state && !m_notice)
        m_notice = new UpdateNotice(m_context.state, m_context.settings, m_context.navigator, this);
}

QWidget* AppRouter::firstScreen() const
{
    if (m_context.state && m_context.state->current())
        return new StartScreen(m_context);
    if (m_context.state && !m_context.state->accounts().isEmpty())
        return new PlaylistsScreen(m_context);
    return new LoginScreen(m_context, false);
}

void AppRouter::showHome()
{
    if (m_context.navigator)
        m_context.navigator->replaceAll(new HomeScreen(m_context));
}

void AppRouter::signedIn()
{
    showHome();
}

bool AppRouter::assignmentsApplied(bool signedIn)
{
    if (!m_context.navigator || !m_context.state)
        return false;
    // A playlist that was already current is enough, even when the check itself signed in none.
    if (signedIn || m_context.state->current()) {
        showHome();
        return true;
    }
    if (!m_context.state->accounts().isEmpty()) {
        m_context.navigator->replaceAll(new PlaylistsScreen(m_context));
        return true;
    }
    return false;
}

void AppRouter::playlistSwitched()
{
    showHome();
}

void AppRouter::playlistRemoved()
{
    // With no playlist left, sign-in takes over. Playlists that remain without a current one
    // (a stored current id that named none) stay on the screen shown to be chosen from.
    if (m_context.navigator && m_context.state && !m_context.state->current() && m_context.state->accounts().isEmpty())
        m_context.navigator->replaceAll(new LoginScreen(m_context, false));
}

void AppRouter::currentPlaylistFailed(QWidget* start)
{
    // The check can end after the start screen was replaced, for instance by a playlist switch.
    // Its result is then out of date and is dropped.
    if (m_context.navigator && m_context.navigator->contains(start))
        m_context.navigator->push(new PlaylistsScreen(m_context));
}

void AppRouter::addPlaylist()
{
    if (m_context.navigator)
        m_context.navigator->push(new LoginScreen(m_context, true));
}

void AppRouter::addList(const std::optional<Account>& editing)
{
    if (m_context.navigator)
        m_context.navigator->push(new M3uFormScreen(m_context, editing));
}

void AppRouter::managePlaylists()
{
    if (m_context.navigator)
        m_context.navigator->push(new PlaylistsScreen(m_context));
}
