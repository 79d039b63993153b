#pragma once

#include "widgets/browse/category_item.h"
#include "widgets/input/key_activation.h"

#include <QListView>
#include <functional>

class QVariantAnimation;

// The rows of the category column as a model/view list: only the rows in sight are painted.
// Each row looks like a flat, transparent FocusTile (radius 12, focus scale 1.02), painted
// in the accent when it is the selected category. In the reordering mode every real
// category row has an up and a down button after it, reached with the arrow towards the
// end side; disabled buttons (first real category up, last row down) are skipped.
//
// Keys: up/down move between rows (ignored at the ends, so focus can leave the list);
// left/right move between a row and its buttons, otherwise they are ignored; Enter,
// Return, Select and Space activate on release (auto-repeat ignored). UI thread only.
class CategoryView : public QListView
{
    Q_OBJECT

public:
    enum class Part { Row, Up, Down };
    Q_ENUM(Part)

    explicit CategoryView(QWidget* parent = nullptr);
    ~CategoryView() override;

    // Replaces the rows. Rows are keyed by id: the row under the cursor stays under the
    // cursor (and keeps its button) wherever it moves.
    void setRows(const QList<CategoryItem>& rows);
    const QList<CategoryItem>& rows() const { return m_rows; }
    void setSelectedId(const QString& id);
    QString selectedId() const { return m_selectedId; }
    void setReordering(bool on);
    bool isReordering() const { return m_reordering; }

    // The row under the cursor and which of its parts has the focus.
    int currentRow() const;
    QString currentId() const;
    Part currentPart() const { return m_part; }
    // Moves the cursor to a row (by id) and part; false when there is no such row.
    bool setCurrent(const QString& id, Part part = Part::Row);
    bool isPartEnabled(int row, Part part) const;

    // Activates the part under the cursor, as Enter would.
    void activateCurrent();
    // Scrolls the row under the cursor so that it sits at this fraction of the height.
    void scrollToCurrent(double alignment, int durationMs = 0);

    // Geometry of a part of a row, in viewport coordinates (empty when it has none).
    QRect partRect(int row, Part part) const;

    std::function<void(const QString&)> onSelect;
    std::function<void(const QString&, int)> onMove;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class CategoryDelegate;
    void activateRow(int row, Part part);
    QList<Part> partsOf(int row) const;

    class Model;
    Model* m_model = nullptr;
    QList<CategoryItem> m_rows;
    QString m_selectedId;
    bool m_reordering = false;
    Part m_part = Part::Row;
    KeyActivation m_activation;
    int m_pressedRow = -1;
    Part m_pressedPart = Part::Row;
    QVariantAnimation* m_scroll = nullptr;
};
