#pragma once

#include "screens/app_context.h"
#include "screens/app_flow.h"

#include <QObject>

class UpdateNotice;

// The app flow: the one place that decides which screen shows.
//   start                        -> a current playlist: the start screen (home shell, the
//                                   playlist checked behind it; when it does not work, the
//                                   playlists screen above it); playlists but none current:
//                                   the playlists screen; no playlist: the sign-in screen
//   signed in                    -> the home shell in place of every screen
//   assignment check on sign-in  -> a playlist current: the home shell; playlists but none
//                                   current: the playlists screen; none: sign-in stays
//   playlist switched            -> a fresh home shell in place of every screen
//   playlist deleted             -> the last one gone (signed out): the sign-in screen in
//                                   place of every screen; otherwise the screens stay
//   add / manage playlists       -> the sign-in screen (adding) / the playlists screen, pushed
// The provider's update notice goes above every screen from the start (UpdateNotice).
// The navigator and the stores of the context are not owned and outlive the router.
// UI thread only.
class AppRouter : public QObject, public AppFlow
{
    Q_OBJECT

public:
    explicit AppRouter(AppContext context, QObject* parent = nullptr);
    ~AppRouter() override;

    // The context the router gives the screens it makes (its flow is this router).
    const AppContext& context() const { return m_context; }

    // Puts the first screen for the stored state on the navigator and, with a state, starts
    // the update notice.
    void start();
    // The first screen for the stored state (see above); the caller owns it.
    QWidget* firstScreen() const;
    // The update notice, or null before start() or without a state.
    UpdateNotice* updateNotice() const { return m_notice; }

    void signedIn() override;
    bool assignmentsApplied(bool signedIn) override;
    void playlistSwitched() override;
    void playlistRemoved() override;
    void currentPlaylistFailed(QWidget* start) override;
    void addPlaylist() override;
    void addList(const std::optional<Account>& editing) override;
    void managePlaylists() override;

private:
    // Every screen replaced by a fresh home shell.
    void showHome();

    AppContext m_context;
    UpdateNotice* m_notice = nullptr;
};
