#pragma once

#include "services/download.h"

#include <QWidget>
#include <functional>

class ClampedLabel;
class FocusTile;
class NetImage;
class ProgressBar;
class QLabel;

// One line of the Downloads section: a focusable tile (poster, title, subtitle, status
// line, progress bar while not complete, and the icon of what activating it does) and,
// beside it, a focusable tile with a bin icon. Updated in place by setEntry(). UI thread only.
class DownloadRow : public QWidget
{
    Q_OBJECT

public:
    DownloadRow(const Download& entry, QWidget* parent = nullptr);

    // Shows the entry's current state in `lang`.
    void setEntry(const Download& entry, const QString& lang);

    QString taskId() const { return m_taskId; }
    FocusTile* tile() const { return m_tile; }
    FocusTile* deleteTile() const { return m_delete; }
    QString statusText() const;
    QString iconName() const { return m_iconName; }
    bool progressShown() const;

    // Activating the row, and the bin.
    std::function<void()> onActivate;
    std::function<void()> onDelete;

private:
    QString m_taskId;
    QString m_iconName;
    FocusTile* m_tile = nullptr;
    FocusTile* m_delete = nullptr;
    NetImage* m_poster = nullptr;
    ClampedLabel* m_title = nullptr;
    ClampedLabel* m_subtitle = nullptr;
    QLabel* m_status = nullptr;
    ProgressBar* m_bar = nullptr;
    QLabel* m_icon = nullptr;
};
