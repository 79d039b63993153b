/*
 * Declares the player controls as they appear on D-Bus. The names and argument types of the
 * properties, slots and signal are the interface that clients see, so renaming one breaks them.
 * Values that change are read from MprisService on each call; the fixed ones are answered here.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class MprisService;

// org.mpris.MediaPlayer2.Player on the MprisService object. Volume and Rate are fixed at
// 1 (the player has no controls for them).
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(double Volume READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    // `service` must not be null: it becomes the parent, and the getters use it unchecked.
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playbackStatus() const;
    // Answers Rate, its minimum and maximum, and Volume; equal limits tell clients that the speed
    // cannot be changed.
    double rate() const { return 1.0; }
    QVariantMap metadata() const;
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    // Also read for CanPause, so the two cannot differ.
    bool canPlay() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    // A relative move in microseconds, negative for backwards.
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

signals:
    // Carries an absolute position in microseconds, not an offset.
    void Seeked(qlonglong Position);

private:
    MprisService* m_service;
};
