/*
 * Creates the one shared announcer on demand and passes sessions on as a signal.
 */
#include "player/session_announcer.h"

SessionAnnouncer* SessionAnnouncer::instance()
{
    static auto* announcer = new SessionAnnouncer;
    return announcer;
}

void SessionAnnouncer::announce(PlaybackSession* session)
{
    emit sessionStarted(session);
}
