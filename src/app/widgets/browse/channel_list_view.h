#pragma once

#include "models/live_stream.h"
#include "widgets/input/key_activation.h"

#include <QListView>
#include <QSet>
#include <functional>
#include <utility>

// The channel rows of the live screen as a model/view list: only rows in sight are painted
// and only their logos are asked for (logos of rows that scroll away are let go), so lists of
// 20,000 channels stay light. A row looks like a FocusTile (radius 16, focus scale 1.02,
// with shadow): the logo in a 44 × 44 tile, the name, the channel number (the server's, else the 1-based position) and a favourite
// heart at the end.
//
// The owner sets the channels, the previewed channel's id and the favourite test; the view
// reports cursor moves (onCurrentChanged), activation (onActivate) and favourite toggles
// (onToggleFavorite): a click on the heart, or F (the remote's favourites key) on the row
// under the cursor. A row is one focus stop: up and down move the cursor, left and right
// leave the list; activation keys act on key release, auto-repeat ignored. UI thread only.
class ChannelListView : public QListView
{
    Q_OBJECT

public:
    enum class Part { Row, Heart };
    Q_ENUM(Part)

    explicit ChannelListView(QWidget* parent = nullptr);
    ~ChannelListView() override;

    // Replaces the channels; the cursor goes to the row of keepId when present, else row 0.
    void setChannels(const QList<LiveStream>& channels, const QString& keepId = QString());
    const QList<LiveStream>& channels() const { return m_channels; }
    void setPreviewedId(const QString& id);
    void setIsFavorite(std::function<bool(const LiveStream&)> isFavorite);
    // The archive mark of a channel (its kept days, in the interface's language), drawn
    // after its position; empty: none.
    void setArchiveMark(std::function<QString(const LiveStream&)> markOf);
    QString archiveMarkOf(int row) const;
    // Repaints (favourites or the theme changed).
    void refresh();

    int currentRow() const;
    bool setCurrentRow(int row);
    QRect partRect(int row, Part part) const;
    void activateCurrent();
    // The logo addresses the view holds requests for (those of the rows in sight).
    const QSet<QString>& requestedLogos() const { return m_logos; }

    std::function<void(int row)> onCurrentChanged;
    std::function<void(int row)> onActivate;
    std::function<void(int row)> onToggleFavorite;
    // Offered every key press first (typed channel numbers, the last-channel key); true
    // when the owner used it.
    std::function<bool(QKeyEvent* event)> onKey;
    // When set, Shift+Up/Down and the remote's Channel Up/Down ask to move the row under the
    // cursor one place (step -1 up, +1 down); the owner reorders and sets the channels again.
    std::function<void(int row, int step)> onMove;

    static constexpr int kRowHeight = 72;
    static constexpr int kRowGap = 8;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class ChannelDelegate;
    void activateRow(int row, Part part);
    void updateLogos();
    // The first and last rows at least partly in sight (last < first when there are none).
    std::pair<int, int> rowsInSight() const;

    class Model;
    Model* m_model = nullptr;
    QList<LiveStream> m_channels;
    QString m_previewedId;
    std::function<bool(const LiveStream&)> m_isFavorite;
    std::function<QString(const LiveStream&)> m_archiveMark;
    KeyActivation m_activation;
    int m_pressedRow = -1;
    Part m_pressedPart = Part::Row;
    QSet<QString> m_logos;
    bool m_settingChannels = false;
};
