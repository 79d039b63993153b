#pragma once

#include "models/guide_programme.h"
#include "models/live_stream.h"
#include "models/series.h"
#include "models/vod_stream.h"
#include "screens/app_context.h"
#include "services/browse/catalog_browser.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class AppState;
class FocusTile;
class QLabel;
class QLineEdit;
class QScrollArea;
class SectionHeader;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class CatalogSource;

// Search over the channels, movies and series of the current playlist and the programmes of
// its stored guide (by the words of their titles and descriptions), shown in titled rows
// (Live, Movies, Series, Programmes; a programme opens its card); or, in its favourites form, the playlist's favourites
// of the three kinds. A channel plays (zapping through the row), a title opens its detail
// page.
//
// Typing waits for a pause of 350 ms; a query of two characters or more (trimmed, lower
// case) searches the full lists (from the client's cache when it has them), kept to the
// categories the user has not hidden as the sections are, and keeps the first 40 matches of
// each in server order; a shorter one clears the results. Only the latest search is shown.
// The lower-cased names are prepared once per list. UI thread only.
class SearchScreen : public QWidget
{
    Q_OBJECT

public:
    struct Results
    {
        QList<LiveStream> channels;
        QList<VodStream> movies;
        QList<Series> series;
        // Programmes of the stored guide on the visible channels, each with its channel.
        QList<std::pair<GuideProgramme, LiveStream>> programmes;
        bool isEmpty() const
        {
            return channels.isEmpty() && movies.isEmpty() && series.isEmpty() && programmes.isEmpty();
        }
    };
    enum class Body { Idle, Searching, Results, Empty };
    Q_ENUM(Body)

    explicit SearchScreen(AppContext context, bool favoritesOnly = false, QWidget* parent = nullptr);
    ~SearchScreen() override;

    bool favoritesOnly() const { return m_favoritesOnly; }
    QString query() const { return m_query; }
    // The results shown (or about to be shown), when any.
    const std::optional<Results>& results() const { return m_results; }
    Body body() const { return m_body; }
    QLineEdit* searchField() const { return m_field; }
    // The row widgets: "live", "movies", "series" (null when absent).
    QWidget* row(const QString& id) const;
    // The empty-state text shown ("No results" / "Nothing here"), or empty.
    QString emptyText() const;
    // How many searches were started (each pause in typing starts at most one).
    int searchesStarted() const { return m_generation; }

    // Called on every change of the search field.
    void onChanged(const QString& text);

signals:
    // A channel of the results is to be played (the list from index). When nothing is
    // connected, the screen plays it with playLive.
    void playRequested(QList<LiveStream> channels, int index);
    // A title's page is to be shown; the receiver takes the screen. When nothing is
    // connected, the screen pushes it on the navigator.
    void openRequested(QWidget* screen);
    // The body changed (a search finished, was cleared, or favourites re-rendered).
    void bodyChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The margins and the header's height for the window's size.
    void applySizes();
    void runSearch();
    // Adds the guide's programmes for the query to the results, then shows them.
    void addProgrammes(Results results, int generation);
    void openProgramme(const GuideProgramme& programme, const LiveStream& channel);
    void showFavorites();
    void showResults(const Results& results);
    void setBody(Body body);
    QString languageCode() const;
    QWidget* makeRow(const QString& titleKey, const QList<QWidget*>& tiles, int height);
    static QCoro::Task<Results> gather(QCoro::Task<QList<LiveStream>> channels, QCoro::Task<QList<VodStream>> movies,
                                       QCoro::Task<QList<Series>> series);
    void play(const QList<LiveStream>& channels, int index);
    void open(QWidget* screen);

    AppContext m_context;
    bool m_favoritesOnly = false;
    QString m_text;
    QString m_query;
    std::optional<Results> m_results;
    Body m_body = Body::Idle;
    int m_generation = 0;
    CatalogBrowser<LiveStream> m_live;
    CatalogBrowser<VodStream> m_movies;
    CatalogBrowser<Series> m_series;

    QTimer* m_debounce = nullptr;
    QLineEdit* m_field = nullptr;
    FocusTile* m_back = nullptr;
    QVBoxLayout* m_headerBox = nullptr;
    SectionHeader* m_headerRow = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_idle = nullptr;
    QWidget* m_searching = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
};
