#pragma once

#include "models/play_item.h"
#include "screens/app_context.h"
#include "services/download.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <optional>

class BrandMark;
class DownloadRow;
class QLabel;
class QVBoxLayout;
class RecordingsList;

// The Downloads section: a centred column (at most 900 wide) with the header, then one row
// per download in the manager's order (newest first) or, with none, the "no downloads" text,
// then the note about where downloads are kept. A row plays a finished file, pauses an active
// transfer or resumes (queues again) any other; the bin beside it deletes after asking.
// Redrawn in place whenever Downloads or Settings notify: rows are updated, and rebuilt only
// when entries come or go (the focused row keeps the focus). UI thread only.
class DownloadsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadsScreen(AppContext context, QWidget* parent = nullptr);
    ~DownloadsScreen() override;

    // The rows, in order.
    QList<DownloadRow*> rows() const { return m_rows; }
    QLabel* emptyText() const { return m_empty; }
    QLabel* hint() const { return m_hint; }
    // The recordings under their own heading; null without a recordings store.
    RecordingsList* recordings() const { return m_recordings; }

    // Plays a finished download from its file, at the title's saved position.
    void play(const Download& entry);
    // Asks "Delete download?" and removes the entry (and its file) only when confirmed.
    void confirmDelete(Download entry);

    // The play item of a finished download.
    static PlayItem playItem(const Download& entry);

signals:
    // A finished download is to be played (from start, when set). When nothing is connected,
    // the screen opens the player through playerRoute.
    void playRequested(QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start);

private:
    void render();
    void rebuildRows(const QList<Download>& list, const QString& lang);
    void activate(const QString& taskId);
    std::optional<Download> entryOf(const QString& taskId) const;
    QString language() const;

    AppContext m_context;
    QLabel* m_title = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<DownloadRow*> m_rows;
    RecordingsList* m_recordings = nullptr;
    bool m_focusedOnce = false;
};
