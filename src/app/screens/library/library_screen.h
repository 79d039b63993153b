#pragma once

#include "models/category.h"
#include "screens/app_context.h"
#include "services/browse/catalog_sort.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AsyncView;
class BrowseLayout;
class CategoryList;
class PosterGridView;
class QLineEdit;
class SortButton;

// The Movies and Series sections: the subscription's categories of the section (hidden and
// adult ones filtered, with counts), Continue watching, Favorites and All; the poster grid of
// the chosen category, sorted by the section's sort mode, filtered by the header's search
// field; a title opens its detail page.
//
// Both sections follow one design: this class holds what the screen shows, a subclass per
// record type (see createMovieScreen(), createSeriesScreen()) fetches and converts. It
// re-renders in place whenever AppState notifies (counts, progress bars); the item list is
// reloaded only on a new category, search text or sort mode, and after a detail page closes
// while Continue watching or Favorites is shown. UI thread only.
class LibraryScreen : public QWidget
{
    Q_OBJECT

public:
    ~LibraryScreen() override;

    // "movie" or "series".
    QString section() const { return m_section; }
    QString selectedCategory() const { return m_selected; }
    QString searchText() const { return m_search; }
    const CategoryCounts& counts() const { return m_counts; }
    const std::optional<QList<Category>>& categories() const { return m_cats; }
    // The ids of the titles in the grid, in grid order.
    virtual QStringList itemIds() const = 0;

    BrowseLayout* layoutFrame() const { return m_layout; }
    CategoryList* categoryList() const { return m_categoryList; }
    AsyncView* categoryPane() const { return m_categoryPane; }
    AsyncView* gridPane() const { return m_gridPane; }
    PosterGridView* grid() const { return m_grid; }
    SortButton* sortButton() const { return m_sort; }
    QLineEdit* searchField() const;

    // Selects a category row, as activating it does.
    void selectCategory(const QString& id);
    void loadCategories();
    void loadItems();
    // Opens the detail page of the grid's item at index; Favorites and Continue watching reload
    // when it has closed.
    virtual void openItem(int index) = 0;

signals:
    // The category column was (re)built from a finished load (or the load failed).
    void categoriesLoaded();
    // An item list finished loading (or failed).
    void itemsLoaded();

protected:
    LibraryScreen(AppContext context, QString section, QWidget* parent);
    // Builds the widgets; called by the subclass's constructor (the virtuals are ready then).
    void setUp();

    // Per record type.
    virtual QCoro::Task<QList<Category>> fetchCategories() = 0;
    // The categories of the column: hidden and adult ones left out, in the user's order.
    virtual QList<Category> visibleCategories(const QList<Category>& categories) const = 0;
    virtual void startCounting(QStringList visibleIds) = 0;
    // Starts the load of the item list for the current selection and search text, hands the
    // pending list to the grid pane.
    virtual void startItems() = 0;
    virtual void refreshGrid() = 0;

    QString languageCode() const;
    // The ids of the column's categories the parental lock leaves open now: what "All", the
    // counts and the search cover.
    QStringList visibleIds() const;
    void setCounts(const CategoryCounts& counts);
    void watchItems();
    void rebuildCategories();

    AppContext m_context;
    AppState* m_app = nullptr;
    QString m_section;
    std::optional<QList<Category>> m_cats;
    QList<Category> m_serverCats;
    QString m_selected;
    QString m_search;
    CategoryCounts m_counts;

    BrowseLayout* m_layout = nullptr;
    CategoryList* m_categoryList = nullptr;
    AsyncView* m_categoryPane = nullptr;
    AsyncView* m_gridPane = nullptr;
    PosterGridView* m_grid = nullptr;
    SortButton* m_sort = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    // L on a category row locks or unlocks it (PinGate).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onAppChanged();
    void onLockChanged();
    bool isGuarded(const QString& categoryId) const;
    void retranslate();
};

// The Movies and the Series section screens.
LibraryScreen* createMovieScreen(AppContext context, QWidget* parent = nullptr);
LibraryScreen* createSeriesScreen(AppContext context, QWidget* parent = nullptr);
