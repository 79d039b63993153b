#pragma once

#include "models/category.h"
#include "models/guide_programme.h"
#include "models/live_stream.h"
#include "screens/app_context.h"
#include "services/browse/catalog_browser.h"

#include <QList>
#include <QWidget>

#include <optional>

class AsyncView;
class FocusTile;
class GuideGridView;
class NumberEntry;
class QLabel;

// The Guide section: the programme grid over the live channels of one choice (All, Favorites
// or a category, hidden ones left out, as Live has them), a chooser for it and the key hint.
// It opens on the channel last watched at the current time; Enter on a programme opens its
// card (watch, remind). The grid reads the stored guide of the context (none: every channel
// shows that it has no programme information) and reads again when it changes. UI thread only.
class GuideScreen : public QWidget
{
    Q_OBJECT

public:
    explicit GuideScreen(AppContext context, QWidget* parent = nullptr);
    ~GuideScreen() override;

    GuideGridView* grid() const { return m_grid; }
    AsyncView* pane() const { return m_pane; }
    FocusTile* chooser() const { return m_chooser; }
    QString selectedCategory() const { return m_selected; }
    // The channel number being typed on the grid: it moves the cursor to that channel.
    NumberEntry* numberEntry() const { return m_numberEntry; }
    // The visible categories in the user's order, as last loaded.
    QList<Category> categories() const;

    // Shows the channels of a choice: "all", "fav" or a category id.
    void selectCategory(const QString& id);
    // Opens the card of the programme under the cursor.
    void openCurrent();

signals:
    // A channel list is to be played from index (Watch on a card).
    void playRequested(QList<LiveStream> channels, int index);
    void channelsLoaded();

protected:
    void changeEvent(QEvent* event) override;

private:
    void loadCategories();
    void loadChannels();
    void showChannels(QList<LiveStream> channels);
    void openCard(int row, const GuideProgramme& programme, bool gap);
    void play(QList<LiveStream> channels, int index);
    void openChooser();
    void retranslate();
    QString languageCode() const;
    QString choiceName(const QString& id) const;

    AppContext m_context;
    CatalogBrowser<LiveStream> m_browser;
    std::optional<QList<Category>> m_categories;
    QString m_selected = QStringLiteral("all");
    bool m_firstList = true;

    QLabel* m_title = nullptr;
    FocusTile* m_chooser = nullptr;
    QLabel* m_chooserLabel = nullptr;
    QLabel* m_hint = nullptr;
    AsyncView* m_pane = nullptr;
    GuideGridView* m_grid = nullptr;
    NumberEntry* m_numberEntry = nullptr;
};
