#pragma once

#include "models/play_item.h"
#include "screens/app_context.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class AsyncView;
class DetailLayout;

// What the movie and the series pages share: the AsyncView page with the DetailLayout in it,
// the texts' language, the actions with their first focus, the re-render in place when the
// library or the current playlist changes, and the play request. The page owns its view and
// layout; a page that is no longer shown leaves the navigator by the layout's back button.
// UI thread only.
class DetailScreen : public QWidget
{
    Q_OBJECT

public:
    ~DetailScreen() override;

    AsyncView* page() const { return m_view; }
    DetailLayout* detail() const { return m_layout; }

signals:
    // The details arrived (or failed).
    void loaded();
    // An action asks to play items from index, at start when given. With nothing connected
    // the page opens the player itself (playerRoute).
    void playRequested(QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start);

protected:
    DetailScreen(AppContext context, QWidget* parent);

    const AppContext& context() const { return m_context; }
    QString languageCode() const;

    // Fetches the details (again, from the retry button).
    virtual void load() = 0;
    // Shows the settings' part of the page again (the texts' language) after the view and
    // the layout took the language.
    virtual void renderSettings() = 0;
    // Shows the library's part of the page again: positions, favourites, recents.
    virtual void renderLibrary() = 0;
    // Whether the position saved under key shows on the page.
    virtual bool showsProgress(const QString& key) const = 0;
    // The favourites' kind the page shows ("movie", "series").
    virtual QString libraryKind() const = 0;
    // Whether the recents of libraryKind() show on the page.
    virtual bool showsRecents() const { return false; }

    // Puts the actions on the layout. The first time, `first` takes the focus; after that,
    // the action named `keep` (the one focused before the re-render) keeps it. Focus given to
    // the page itself goes to `first`.
    void showActions(const QList<QWidget*>& actions, QWidget* first, const QString& keep);
    // What the actions call to play: playRequested, or the player when nobody listens.
    void requestPlay(QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start);

private:
    void openPlayer(QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start);

    AppContext m_context;
    AsyncView* m_view = nullptr;
    DetailLayout* m_layout = nullptr;
    bool m_focused = false;
};
