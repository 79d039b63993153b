#pragma once

#include "models/epg_entry.h"
#include "models/play_item.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

class ChannelCategories;
class GuideData;
class PlaybackSession;

// The channel list inside the player: a side panel over the picture (at the start edge) with
// the channels of the play list (the category the player was opened on), each with its number,
// name and programme on now from the stored guide where the guide has the channel. The cursor's
// channel shows its now and next at the panel's foot. Up and Down move the cursor (Page Up and
// Page Down by a page, round the ends), Enter switches the session to the cursor's channel and
// closes the panel, Escape or Back closes it; the picture plays on throughout.
//
// Given the categories (setCategories), the list is headed by the category's name and Left
// and Right step through them (the key towards the start side to the previous one, round the
// ends); a category the parental lock keeps closed asks for the PIN first. Enter on a channel
// of another category plays it and makes that category's channels the session's play list.
// Each opening starts on the playing category and channel.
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
    // The categories Left and Right step through; shared with the screen that opened the
    // player.
    void setCategories(std::shared_ptr<ChannelCategories> categories);
    // The category shown (an index of the categories' entries, -1 without them) and the one
    // the session's play list comes from.
    int category() const { return m_category; }
    int playingCategory() const { return m_playingCategory; }
    QString categoryName() const;
    // Steps to the next (1) or previous (-1) category.
    void stepCategory(int delta);
    // The rows shown: the session's items for the playing category, else the shown one's
    // (empty while it loads).
    const QList<PlayItem>& rows() const;
    bool loading() const { return m_loading; }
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
    // The rows shown changed (another category, or its channels came).
    void rowsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect listRect() const;
    QRect footRect() const;
    void keepCursorInSight();
    void activate();
    void showCategory(int category);
    bool showsSession() const { return m_category == m_playingCategory; }

    PlaybackSession* m_session;
    const GuideData* m_guide;
    QString m_language;
    int m_cursor = 0;
    int m_first = 0;
    QHash<QString, QList<EpgEntry>> m_programmes;  // by guide id, while open
    std::shared_ptr<ChannelCategories> m_categories;
    int m_category = -1;
    int m_playingCategory = -1;
    QList<PlayItem> m_shown;  // another category's channels
    bool m_loading = false;
    quint64 m_loadGeneration = 0;
};
