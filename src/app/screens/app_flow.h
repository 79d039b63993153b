#pragma once

#include "models/account.h"

#include <optional>

class QWidget;

// What the screens tell the app flow: each call reports what happened (an intent), and the
// flow decides which screen shows next. Screens never construct their sibling screens; they
// reach the flow through AppContext::flow. The implementation (AppRouter) lives as long as
// the root. UI thread only.
class AppFlow
{
public:
    virtual ~AppFlow() = default;

    // A playlist was signed in on the sign-in screen (by the form or a phone).
    virtual void signedIn() = 0;
    // The provider panel's assignment check ended while the sign-in screen was shown;
    // signedIn: it signed in an assigned playlist. Returns whether another screen took over
    // (the sign-in screen is gone then).
    virtual bool assignmentsApplied(bool signedIn) = 0;
    // The user switched to another playlist; it is the current one now.
    virtual void playlistSwitched() = 0;
    // A playlist was deleted (the state has already dropped it).
    virtual void playlistRemoved() = 0;
    // The check of the current playlist made at start found that it does not work; start is
    // the start screen that made the check.
    virtual void currentPlaylistFailed(QWidget* start) = 0;
    // The user asked to add a playlist.
    virtual void addPlaylist() = 0;
    // The user asked to add an M3U playlist, or to edit this one.
    virtual void addList(const std::optional<Account>& editing) = 0;
    // The user asked for the list of playlists.
    virtual void managePlaylists() = 0;
};
