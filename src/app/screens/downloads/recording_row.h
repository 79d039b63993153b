#pragma once

#include "services/recording/recording.h"

#include <QWidget>
#include <functional>

class ClampedLabel;
class FocusTile;
class QLabel;

// One recording in the Downloads section: a focusable tile (the programme or channel, the
// channel and time, the size and state) and a bin tile beside it. Updated in place by
// setRecording(). UI thread only.
class RecordingRow : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingRow(const Recording& recording, QWidget* parent = nullptr);

    void setRecording(const Recording& recording, const QString& lang);

    QString recordingId() const { return m_id; }
    FocusTile* tile() const { return m_tile; }
    FocusTile* deleteTile() const { return m_delete; }
    QString statusText() const;

    std::function<void()> onActivate;
    std::function<void()> onDelete;

    // The status line: size and state (with why it stopped, when it says).
    static QString statusLine(const Recording& recording, const QString& lang);

private:
    QString m_id;
    FocusTile* m_tile = nullptr;
    FocusTile* m_delete = nullptr;
    ClampedLabel* m_title = nullptr;
    ClampedLabel* m_subtitle = nullptr;
    QLabel* m_status = nullptr;
};
