#pragma once

#include "models/play_item.h"
#include "screens/app_context.h"
#include "services/recording/recording.h"

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class RecordingRow;

// The recordings in the Downloads section: a heading and one row per recording of the current
// playlist (newest first), then the programmes downloaded from an archive; hidden while there
// are none. A row plays the file (as a download
// plays: the item's address is the path); the bin deletes the file and the row after asking.
// Follows the store's recordingsChanged, rebuilding only when rows come or go. UI thread only.
class RecordingsList : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingsList(AppContext context, QWidget* parent = nullptr);

    QList<RecordingRow*> rows() const { return m_rows; }
    QLabel* heading() const { return m_heading; }
    // Where the Downloads section puts the rows of programmes downloaded from a channel's
    // archive, under the recordings (they are recordings made afterwards); the heading shows
    // while there are some, even with no recording.
    QWidget* archiveArea() const { return m_archive; }
    void setArchiveShown(bool shown);

    static PlayItem playItem(const Recording& recording);
    void play(const Recording& recording);
    void confirmDelete(const Recording& recording);

signals:
    // A recording is to be played; when nothing is connected the list opens the player itself.
    void playRequested(QList<PlayItem> items, int index);

private:
    void render();
    QString language() const;

    AppContext m_context;
    QLabel* m_heading = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<RecordingRow*> m_rows;
    QWidget* m_archive = nullptr;
    bool m_archiveShown = false;
};
