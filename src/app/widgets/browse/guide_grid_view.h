#pragma once

#include "models/guide_programme.h"
#include "models/live_stream.h"
#include "widgets/input/key_activation.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>

// The programme grid of the guide: channels down the leading side (number, logo, name), time
// across (a header of half hours with the day), a line at now, and the programmes of each
// channel as tiles with their titles. It is painted whole: only the rows in sight and their
// tiles are drawn, and only their programmes are read. A row's programmes are read through
// the reader in fixed blocks of time, kept while the row and the block are in sight (or one
// screenful away) and dropped once they scroll further.
//
// The cursor is one item: a programme, or where a channel has none, a stretch of at most half
// an hour (cut at the half hours). Left/Right move item by item (the earlier and later ones,
// mirrored in a right-to-left layout where time runs from right to left), Up/Down channel by
// channel keeping the time position, Page Up/Down and the channel keys a screenful, Home back
// to now; activation keys act on release (auto-repeat ignored). Up on the first row and Down
// on the last are left to the window's focus rules. The focused item is always in sight.
//
// The owner gives the channels and the reader and hears of activation. UI thread only.
class GuideGridView : public QWidget
{
    Q_OBJECT

public:
    // The programmes of a channel that overlap [from, to), by start, without overlaps.
    using Reader = std::function<QList<GuideProgramme>(const QString& streamId, const QDateTime& from,
                                                       const QDateTime& to)>;

    // What the cursor is on: a programme, or a stretch without one (gap).
    struct Item
    {
        GuideProgramme programme; // its streamId, start and end are set for a gap too
        bool gap = true;
        friend bool operator==(const Item&, const Item&) = default;
    };

    explicit GuideGridView(QWidget* parent = nullptr);
    ~GuideGridView() override;

    // Replaces the reader and drops what was read.
    void setReader(Reader reader);
    // Replaces the channels; the cursor goes to the row of focusId when present, else to the
    // row it was on (kept in range), keeping its time position.
    void setChannels(const QList<LiveStream>& channels, const QString& focusId = QString());
    const QList<LiveStream>& channels() const { return m_channels; }
    // "ar" or "en": the texts and the day names.
    void setLanguage(const QString& lang);
    // The programmes changed: drops what was read and paints again.
    void reload();

    // Puts the cursor at now on its channel and shows the current half hour first.
    void goToNow();
    int currentRow() const { return m_row; }
    bool setCurrentRow(int row);
    Item currentItem() const { return m_item; }
    // The item at a time on a row (a gap where the channel has no programme then).
    Item itemAt(int row, const QDateTime& time) const;

    QDateTime viewStart() const { return m_viewStart; }
    QDateTime viewEnd() const;
    int topRow() const { return m_topRow; }
    // Rows wholly in sight.
    int rowsPerPage() const;
    // The rectangle of an item on a row as painted (clipped to the time area), empty when it
    // is out of sight.
    QRect itemRect(int row, const Item& item) const;
    // The rows whose programmes are held now.
    int cachedRows() const { return int(m_cache.size()); }

    // The clock (tests pin it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    std::function<void(int row, const Item& item)> onActivate;
    // The archive mark under a channel's name (its kept days, in the interface's language);
    // empty or unset: none.
    std::function<QString(const LiveStream&)> archiveMarkOf;
    // Whether a programme is to be recorded or being recorded: its tile shows a small record
    // mark at its end corner. Unset: none.
    std::function<bool(const GuideProgramme&)> recordMarkOf;
    std::function<void(int row)> onCurrentChanged;
    // Offered every key press first (typed channel numbers); true when the owner used it.
    std::function<bool(QKeyEvent* event)> onKey;

    static constexpr int kRowHeight = 64;
    static constexpr int kRowGap = 4;
    static constexpr int kHeaderHeight = 44;
    static constexpr int kChannelWidth = 250;
    static constexpr int kHalfHourWidth = 200;
    static constexpr qint64 kBlockSecs = 3 * 3600;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The programmes of a row that overlap [from, to), through the block cache.
    QList<GuideProgramme> programmesIn(int row, const QDateTime& from, const QDateTime& to) const;
    const QList<GuideProgramme>& block(const QString& streamId, qint64 index) const;
    void dropOutOfSight();
    void updateLogos();

    // Moves the cursor to an item of a row; horizontal moves also set the time position.
    void moveTo(int row, const Item& item, bool horizontal);
    bool stepTime(bool later);
    bool stepRows(int delta);
    void followRow();
    void followItem();

    QDateTime earliest() const;
    QDateTime latest() const;
    qint64 spanSecs() const;
    // The x of a time (left-to-right), before mirroring.
    double xOf(const QDateTime& time) const;
    QDateTime timeAt(int x) const;
    int rowTop(int row) const;
    QRect mirrored(const QRect& ltr) const;

    Reader m_reader;
    QList<LiveStream> m_channels;
    QString m_lang = QStringLiteral("en");
    int m_row = -1;
    int m_topRow = 0;
    Item m_item;
    QDateTime m_anchor;
    QDateTime m_viewStart;
    KeyActivation m_activation;
    int m_pressedRow = -1;
    QTimer m_clock;
    QSet<QString> m_logos;
    // By stream id, then by block (start / kBlockSecs).
    mutable QHash<QString, QHash<qint64, QList<GuideProgramme>>> m_cache;
};
