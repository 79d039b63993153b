#pragma once

#include "models/category.h"
#include "screens/app_context.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QWidget>
#include <optional>

class AsyncView;
class ChoiceTile;
class FocusTile;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// Which categories of the current playlist the Live, Movies and Series screens leave out.
// A section chooser (live, movie, series), then, once the section's categories have loaded,
// a search field, "Show all" and "Hide all", the hidden count and one row per category that
// toggles it. Every change is saved for the whole section at once (adult categories count
// as hidden until the section has a saved choice); the rows follow AppState. UI thread only.
class HiddenCategoriesScreen : public QWidget
{
    Q_OBJECT

public:
    explicit HiddenCategoriesScreen(AppContext context, QWidget* parent = nullptr);

    QString section() const { return m_section; }
    // Makes a section ("live", "movie", "series") current and loads its categories.
    void setSection(const QString& section);

    AsyncView* pane() const { return m_pane; }
    QLineEdit* searchField() const { return m_search; }
    FocusTile* showAllButton() const { return m_showAll; }
    FocusTile* hideAllButton() const { return m_hideAll; }
    ChoiceTile* sectionTile(const QString& section) const { return m_sectionTiles.value(section); }
    FocusTile* backTile() const { return m_back; }
    QString countText() const;
    // The ids of the rows shown now (the search applied), in order.
    QStringList shownIds() const;
    FocusTile* rowFor(const QString& id) const;
    // Whether a row shows its category as hidden.
    bool rowShowsHidden(const QString& id) const;

signals:
    // The section's categories are shown (or failed, or are empty).
    void loaded();

private:
    void load();
    void build(const QList<Category>& categories);
    void render();
    void retranslate();
    void toggle(const QString& id);
    void save(const QSet<QString>& hidden);
    QSet<QString> hiddenSet() const;
    QString lang() const;

    AppContext m_context;
    QString m_section = QStringLiteral("live");
    std::optional<QList<Category>> m_categories;
    QMap<QString, ChoiceTile*> m_sectionTiles;
    FocusTile* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    AsyncView* m_pane = nullptr;
    QLineEdit* m_search = nullptr;
    FocusTile* m_showAll = nullptr;
    FocusTile* m_hideAll = nullptr;
    QLabel* m_showAllLabel = nullptr;
    QLabel* m_hideAllLabel = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QMap<QString, FocusTile*> m_rowById;
    bool m_rowsFocused = false;
};
