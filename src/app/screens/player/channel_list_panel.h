#pragma once

#include "models/epg_entry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class GuideData;
class PlaybackSession;

// The channel list inside the player: a side panel over the picture (at the start edge) with
// the channels of the play list (the category the player was opened on), each with its number,
// name and programme on now from the stored guide where the guide has the channel. The cursor's
// channel shows its now and next at the panel's foot. Up and Down move the cursor (Page Up and
// Page Down by a page, round the ends), Enter switches the session to the cursor's channel and
// closes the panel, Escape or Back closes it; the picture plays on throughout.
//
// Everything is painted from the session's items; programmes are read for the rows in sight
// and kept while the panel is open. The player screen owns it and gives it the focus when it
// opens. The session and the guide (may be null) must outlive it. UI thread only.
class ChannelListPanel : public QWidget
{
    Q_OBJECT

public:
    ChannelListPanel(PlaybackSession* session, const GuideData* guide, const QString& language, QWidget* parent);

    // Shows the panel with the cursor on the playing channel, and takes the focus.
    void open();
    void close();
    bool isOpen() const { return isVisible(); }

    int cursor() const { return m_cursor; }
    void setCursor(int row);
    // The programme on now and the next one of a row's channel (empty entries when the
    // guide has none).
    QList<EpgEntry> programmesOf(int row);
    // The rows in sight, first and count.
    int firstRow() const { return m_first; }
    int rowsInSight() const;

    static constexpr int kWidth = 460;
    static constexpr int kRowHeight = 60;

signals:
    // The panel closed (by Enter, Escape or Back).
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect listRect() const;
    QRect footRect() const;
    void keepCursorInSight();
    void activate();

    PlaybackSession* m_session;
    const GuideData* m_guide;
    QString m_language;
    int m_cursor = 0;
    int m_first = 0;
    QHash<QString, QList<EpgEntry>> m_programmes;  // by guide id, while open
};
