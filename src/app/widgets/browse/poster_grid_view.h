#pragma once

#include "widgets/input/key_activation.h"

#include <QAbstractScrollArea>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// What one poster cell shows.
struct PosterCell
{
    QString title;
    QString poster;
    std::optional<double> rating;   // a pill when above 0
    std::optional<double> progress; // a bar along the poster's bottom when given (0..1)
};

// The poster grid of the movie and series screens: the grid geometry of posterGrid() (five
// columns, tile aspect 0.58, the height fitted so that whole rows fill the view), with cells painted as PosterCard looks. The owner gives the
// number of items and how to read one; only the cells in sight are read and painted, and only
// their posters are asked of the image loader (the requests of cells that scroll away are let
// go), so grids of 150,000 titles cost what one screen of posters costs.
//
// Keys: the arrows move the cursor (left and right mirrored in a right-to-left layout) and are
// ignored at the grid's edges so that focus can move on; OK (Return, Enter, Select, Space) on
// release activates, auto-repeat never does. UI thread only.
class PosterGridView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit PosterGridView(QWidget* parent = nullptr);
    ~PosterGridView() override;

    // Replaces the items; the cursor goes to `current` (clamped), the view scrolls to the top
    // unless keepScroll.
    void setItems(int count, std::function<PosterCell(int)> cellOf, int current = 0, bool keepScroll = false);
    int count() const { return m_count; }
    // What the cell of an item shows now.
    PosterCell cellAt(int index) const { return index >= 0 && index < m_count ? m_cellOf(index) : PosterCell(); }
    // Repaints the cells in sight (progress or the theme changed).
    void refresh();

    int currentIndex() const { return m_count > 0 ? m_current : -1; }
    bool setCurrentIndex(int index);
    int columns() const;
    // The cell of an item in viewport coordinates (it may lie outside the viewport).
    QRect cellRect(int index) const;
    // The first and last items at least partly in sight (last < first when none).
    std::pair<int, int> itemsInSight() const;
    void activateCurrent();
    // The poster addresses the view holds requests for.
    const QSet<QString>& requestedPosters() const { return m_posters; }

    std::function<void(int index)> onActivate;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QSize cellSize() const;
    int rowHeight() const;
    void updateScrollRange();
    void ensureVisible(int index);
    void updatePosters();
    int indexAt(const QPoint& pos) const;
    void paintCell(QPainter& painter, int index, const QRect& cell);

    int m_count = 0;
    std::function<PosterCell(int)> m_cellOf;
    int m_current = 0;
    int m_hovered = -1;
    KeyActivation m_activation;
    int m_pressedIndex = -1;
    QSet<QString> m_posters;
};
