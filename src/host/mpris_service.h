#pragma once

#include "player/playback_session.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>


// The desktop's media controls (MPRIS: org.mpris.MediaPlayer2 and its .Player interface at
// /org/mpris/MediaPlayer2) for the playback session that is open. The bus name
// "org.mpris.MediaPlayer2.corvel-player" is held only while a session plays (with
// ".instance<pid>" added when another program of this id holds it); with no session bus
// nothing is registered. Every call goes to the session's own operations: play and pause
// toggle the engine, Next and Previous step through the session's list (the next channel,
// the next episode), Seek and SetPosition move within a movie or episode, Stop leaves the
// player as Back does. Changes reach the desktop as PropertiesChanged. UI thread only.
class MprisService : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kBusName = "org.mpris.MediaPlayer2.corvel-player";

    explicit MprisService(QDBusConnection bus, QObject* parent = nullptr);
    ~MprisService() override;

    // What Raise and Quit do (the host's window).
    void setRaise(std::function<void()> raise) { m_raise = std::move(raise); }
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

    // Follows the playback `session` until it ends; a later session replaces it.
    void attach(PlaybackSession* session);
    PlaybackSession* session() const { return m_session; }
    // The bus name held now; empty while nothing is registered.
    QString busName() const { return m_busName; }

    // What the adaptors expose.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong positionUs() const;
    bool canGoNext() const;
    bool canGoPrevious() const { return canGoNext(); }
    bool canPlay() const { return m_session != nullptr; }
    bool canSeek() const;
    bool canQuit() const { return bool(m_quit); }
    bool canRaise() const { return bool(m_raise); }

    void raise();
    void quit();
    void play();
    void pause();
    void playPause();
    void stop();
    void next();
    void previous();
    void seek(qlonglong offsetUs);
    void setPosition(const QString& trackId, qlonglong positionUs);

private:
    void detach();
    void registerOnBus();
    void unregisterFromBus();
    void connectEngine();
    void publishChanges();
    QString trackId() const;
    QVariantMap playerProperties() const;

    QDBusConnection m_bus;
    QString m_busName;
    QPointer<PlaybackSession> m_session;
    QList<QMetaObject::Connection> m_connections;
    QObject* m_engineSeen = nullptr;
    QVariantMap m_published;
    std::function<void()> m_raise;
    std::function<void()> m_quit;
};
