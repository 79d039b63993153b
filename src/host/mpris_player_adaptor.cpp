/*
 * Passes property reads and method calls of the MPRIS player interface on to MprisService, which
 * holds the state and decides what is allowed. The one thing added here is the Seeked signal.
 */
#include "mpris_player_adaptor.h"

#include "mpris_service.h"

// As a child of the service the adaptor is deleted with it and is found when the service is
// registered with ExportAdaptors.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return m_service->playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return m_service->metadata();
}

// In microseconds. Clients have to ask for it, as the service leaves it out of the changes it
// publishes.
qlonglong MprisPlayerAdaptor::position() const
{
    return m_service->positionUs();
}

bool MprisPlayerAdaptor::canGoNext() const
{
    return m_service->canGoNext();
}

bool MprisPlayerAdaptor::canGoPrevious() const
{
    return m_service->canGoPrevious();
}

bool MprisPlayerAdaptor::canPlay() const
{
    return m_service->canPlay();
}

bool MprisPlayerAdaptor::canSeek() const
{
    return m_service->canSeek();
}

void MprisPlayerAdaptor::Next()
{
    m_service->next();
}

void MprisPlayerAdaptor::Previous()
{
    m_service->previous();
}

void MprisPlayerAdaptor::Pause()
{
    m_service->pause();
}

void MprisPlayerAdaptor::PlayPause()
{
    m_service->playPause();
}

void MprisPlayerAdaptor::Stop()
{
    m_service->stop();
}

void MprisPlayerAdaptor::Play()
{
    m_service->play();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    m_service->seek(Offset);
    // Nothing is announced for a live channel or without a player.
    if (m_service->canSeek())
        emit Seeked(m_service->positionUs() + Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    // The track id lets the service drop a request that was meant for another item.
    m_service->setPosition(TrackId.path(), Position);
    if (m_service->canSeek())
        emit Seeked(Position);
}

void MprisPlayerAdaptor::OpenUri(const QString&)
{
    // Nothing is opened from outside: addresses carry the subscription's credentials and
    // come from the catalogue only (SupportedUriSchemes is empty).
}
