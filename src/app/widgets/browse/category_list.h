#pragma once

#include "widgets/browse/category_item.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class CategoryView;
class FocusTile;
class ObservableCounter;
class QLabel;

// The category column of the browse screens: an optional header strip with the order
// editor's buttons and the rows (CategoryView). The list holds only its reordering mode;
// rows, the selected id and the callbacks come from the owning screen, which calls the
// setters again whenever its state changes (the list updates in place, keyed by id).
//
// The selected row takes the focus when it first appears (autofocus), and again each time
// the refocus counter notifies. UI thread only.
class CategoryList : public QWidget
{
    Q_OBJECT

public:
    using SelectCallback = std::function<void(const QString& id)>;
    using MoveCallback = std::function<void(const QString& id, int step)>;

    explicit CategoryList(QWidget* parent = nullptr);
    ~CategoryList() override;

    void setRows(const QList<CategoryItem>& rows, const QString& selectedId);
    void setOnSelect(SelectCallback callback);
    // With a move callback the list offers the reordering mode (the edit button).
    void setOnMove(MoveCallback callback);
    // Offered only while reordering; empty: no reset button.
    void setOnReset(std::function<void()> callback);
    void setRefocusCounter(ObservableCounter* counter);
    // The interface language of the texts ("ar" or "en"); by default the one the layout
    // direction implies.
    void setLanguage(const QString& lang);

    bool isReordering() const { return m_reordering; }
    void setReordering(bool on);

    CategoryView* view() const { return m_view; }
    FocusTile* editButton() const { return m_edit; }
    FocusTile* resetButton() const { return m_reset; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The step of the order editor: tells the owner, then scrolls the moved row into view.
    void moveItem(const QString& id, int step);
    // Puts the focus back on the selected row (after the next frame).
    void restoreFocus();

    void updateHeader();
    void applyAutofocus();

    CategoryView* m_view = nullptr;
    QWidget* m_header = nullptr;
    FocusTile* m_edit = nullptr;
    QLabel* m_editIcon = nullptr;
    QLabel* m_editLabel = nullptr;
    FocusTile* m_reset = nullptr;
    SelectCallback m_onSelect;
    MoveCallback m_onMove;
    std::function<void()> m_onReset;
    QPointer<ObservableCounter> m_counter;
    QMetaObject::Connection m_counterConnection;
    QString m_selectedId;
    QString m_lang;
    bool m_reordering = false;
    bool m_autofocusDone = false;
};
