#pragma once

#include "services/recording/recording.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class Preferences;

// The recordings of the current playlist, newest first, stored with its user data (under
// "recordings_<id>"). Reading a stored list repairs what an interrupted run left: a recording
// still marked Recording becomes Done when its file has bytes (the program was killed while it
// wrote; the file plays up to there) and Failed otherwise. The preferences are not owned and
// must outlive the store. UI thread only.
class RecordingStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString kPrefix = QStringLiteral("recordings_");

    explicit RecordingStore(Preferences* preferences, QObject* parent = nullptr);

    // Reads the recordings of the playlist with that id; changes are stored for it from now on.
    void load(const QString& playlistId);
    // No playlist: nothing is kept.
    void clear();
    const std::optional<QString>& playlistId() const { return m_playlistId; }

    const QList<Recording>& recordings() const { return m_recordings; }
    std::optional<Recording> byId(const QString& id) const;

    // Adds the recording (a new id) or replaces the one with its id; false without a playlist.
    bool put(const Recording& recording);
    // Removes the row and deletes its file when the file lies in folder() (a stored path is
    // not trusted to name any other file).
    void remove(const QString& id);

    // The recordings folder (next to the downloads folder unless set).
    static QString defaultFolder();
    QString folder() const { return m_folder.isEmpty() ? defaultFolder() : m_folder; }
    void setFolder(const QString& folder) { m_folder = folder; }

    // A fresh id for a new recording.
    static QString newId();

signals:
    // The list changed: a row added, updated or removed, or another playlist's list read.
    void recordingsChanged();

private:
    void save();

    Preferences* m_preferences;
    std::optional<QString> m_playlistId;
    QList<Recording> m_recordings;
    QString m_folder;
};
