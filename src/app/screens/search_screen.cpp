/*
 * Shows rows of channels, movies, series and guide programmes that match the typed text, or the
 * saved favourites when built with favoritesOnly. Typed text goes through a debounce timer to
 * runSearch, whose three requests are joined by gather, extended with guide hits by addProgrammes
 * and drawn by showResults. Favourites skip the requests and go from showFavorites straight to
 * showResults. A generation number, raised at each search, lets late answers to an older search be
 * dropped. The page on show is changed through setBody, which also tells listeners.
 */
#include "screens/search_screen.h"

#include "l10n.h"
#include "screens/library/movie_detail_screen.h"
#include "screens/library/series_detail_screen.h"
#include "screens/guide/programme_card.h"
#include "screens/live_screen.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/guide/guide_data.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/icons.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/browse/poster_card.h"
#include "widgets/controls/back_button.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/controls/clear_scroll_area.h"
#include "widgets/controls/section_header.h"
#include "widgets/controls/busy_spinner.h"
#include "widgets/images/net_image.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QMetaMethod>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kDebounceMs = 350;
// Asked of each of the three browsers and of the guide separately, so it is a limit per kind and
// not for the whole page.
constexpr qsizetype kLimit = 40;

// Turns saved items into one concrete type through the given member function, keeping their order.
template <typename T>
QList<T> converted(const QList<SavedItem>& items, T (SavedItem::*convert)() const)
{
    QList<T> result;
    for (const SavedItem& item : items)
        result.append((item.*convert)());
    return result;
}

} // namespace

// Builds one of two variants: a title and the favourites at once, or a search field that waits for
// text. m_field is created only in the search variant.
SearchScreen::SearchScreen(AppContext context, bool favoritesOnly, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_favoritesOnly(favoritesOnly)
    , m_live(context.state)
    , m_movies(context.state)
    , m_series(context.state)
{
    setObjectName(favoritesOnly ? QStringLiteral("favoritesScreen") : QStringLiteral("searchScreen"));
    const QString lang = languageCode();
    const bool phone = isPhone(parent);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The header sits where every section's does.
    m_headerBox = new QVBoxLayout;
    m_headerRow = new SectionHeader(phone, this);
    m_headerBox->addWidget(m_headerRow);
    QHBoxLayout* header = m_headerRow->row();
    // The same back control as every other page: its arrow follows the layout direction.
    m_back = new BackButton(this);
    m_back->setOnActivate([this] {
        // The screen removes itself only if the navigator holds it; shown anywhere else, the back
        // button does nothing here.
        if (m_context.navigator && m_context.navigator->contains(this))
            m_context.navigator->remove(this);
    });
    header->addWidget(m_back);
    if (favoritesOnly) {
        auto* title = new QLabel(Tr::tr(lang, QStringLiteral("favorites")), this);
        QFont f = title->font();
        f.setPixelSize(24);
        f.setBold(true);
        title->setFont(f);
        header->addWidget(title, 1);
    } else {
        m_field = new QLineEdit(this);
        m_field->setObjectName(QStringLiteral("searchField"));
        m_field->setFixedHeight(46);
        m_field->setPlaceholderText(Tr::tr(lang, QStringLiteral("searchEverything")));
        m_field->setClearButtonEnabled(true);
        connect(m_field, &QLineEdit::textChanged, this, &SearchScreen::onChanged);
        header->addWidget(m_field, 1);
        // Focus given to the screen as a whole lands in the text field.
        setFocusProxy(m_field);
    }
    root->addLayout(m_headerBox);

    m_stack = new QStackedLayout;
    m_idle = new QLabel(Icons::glyph(QStringLiteral("search")), this);
    static_cast<QLabel*>(m_idle)->setFont(Icons::font(80));
    static_cast<QLabel*>(m_idle)->setAlignment(Qt::AlignCenter);
    // The first widget added to a QStackedLayout becomes the current one, so the idle glyph is
    // what shows before any search.
    m_stack->addWidget(m_idle);
    m_searching = new QWidget(this);
    auto* spinLayout = new QVBoxLayout(m_searching);
    spinLayout->addWidget(new BusySpinner(BusySpinner::Shape::Circle, m_searching), 0, Qt::AlignCenter);
    m_stack->addWidget(m_searching);
    m_scroll = new ClearScrollArea(this);
    m_rows = new QWidget(m_scroll->viewport());
    m_rowLayout = new QVBoxLayout(m_rows);
    // Needs m_headerBox, m_headerRow and m_rowLayout, so it cannot move above the creation of any
    // of them.
    applySizes();
    m_rowLayout->setSpacing(20);
    m_scroll->setWidget(m_rows);
    m_stack->addWidget(m_scroll);
    RemoteKeys::setSearchField(m_field, {m_scroll});
    m_empty = new QLabel(this);
    m_empty->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_empty);
    root->addLayout(m_stack, 1);

    m_debounce = new QTimer(this);
    // Each start() on a running timer begins the wait again, so a search runs only once typing has
    // paused for the whole interval.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, &SearchScreen::runSearch);

    if (context.state) {
        // Entering the PIN elsewhere brings in what the lock kept out.
        connect(context.state->parentalLock(), &ParentalLock::changed, this, [this] {
            // Favourites are read again. A search is repeated only if the last one had a usable
            // query; otherwise the idle page stays.
            if (m_favoritesOnly)
                showFavorites();
            else if (m_query.size() >= 2)
                runSearch();
        });
    }
    if (favoritesOnly) {
        if (context.state) {
            connect(context.state->library(), &LibraryStore::favoritesChanged, this, &SearchScreen::showFavorites);
            connect(context.state->accountStore(), &AccountStore::currentChanged, this, &SearchScreen::showFavorites);
        }
        // Also runs without an app state: the results are then empty and the page shows its empty
        // text.
        showFavorites();
    }
}

SearchScreen::~SearchScreen() = default;

// Sets the margins for phone or wide layout, in the constructor and again at each resize. Tile
// sizes are not touched here: showResults picks them when it builds the rows.
void SearchScreen::applySizes()
{
    const bool phone = isPhone(this);
    const int side = SectionHeader::pageSide(phone);
    m_headerBox->setContentsMargins(side, SectionHeader::pageTop(phone), side, phone ? 12 : 24);
    m_headerRow->setPhone(phone);
    m_rowLayout->setContentsMargins(side, 0, side, 24);
}

void SearchScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

QString SearchScreen::languageCode() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

void SearchScreen::onChanged(const QString& text)
{
    m_text = text;
    m_debounce->start();
}

// Starts a search for the text last typed, trimmed and in lower case. Fewer than two characters
// after trimming count as no search: "a " becomes "a" and leads to the idle page.
void SearchScreen::runSearch()
{
    m_query = m_text.trimmed().toLower();
    // Raised before the length check, so clearing the field also makes the answers of a search
    // still under way out of date.
    const int generation = ++m_generation;
    if (m_query.size() < 2) {
        m_results.reset();
        setBody(Body::Idle);
        return;
    }
    m_results.reset();
    setBody(Body::Searching);
    // The three requests run at the same time.
    QCoro::Task<QList<LiveStream>> channels = m_live.firstMatches(m_query, kLimit);
    QCoro::Task<QList<VodStream>> movies = m_movies.firstMatches(m_query, kLimit);
    QCoro::Task<QList<Series>> series = m_series.firstMatches(m_query, kLimit);
    runFor(this, gather(std::move(channels), std::move(movies), std::move(series)),
           [this, generation](const Results& results) {
               // Only the latest search is shown.
               if (m_generation != generation)
                   return;
               addProgrammes(results, generation);
           });
}

// Second stage of a search: pairs guide hits with their channels, then shows everything together.
// Without hits the results are shown at once and the visible channel list is not requested.
void SearchScreen::addProgrammes(Results results, int generation)
{
    const QList<GuideProgramme> found = m_context.guide ? m_context.guide->search(m_query, int(kLimit)) : QList<GuideProgramme>();
    if (found.isEmpty()) {
        m_results = results;
        showResults(results);
        return;
    }
    // Only programmes of channels the user sees: the visible list gives them their channel.
    runFor(this, m_live.visibleItems(QString()), [this, shown = results, found, generation](const QList<LiveStream>& all) {
        // Fetching the visible list is another wait in which a newer search may have begun, so the
        // generation is checked a second time.
        if (m_generation != generation)
            return;
        Results results = shown;
        // Maps each wanted stream id to its position in the visible list, with -1 for not found.
        // With hits on streams 7, 9 and 7 and visible ids 5, 7, 7, the map ends as 7 to 1 and 9 to
        // -1: both programmes of 7 get the channel at position 1, and the one of 9 is dropped.
        QHash<QString, qsizetype> wanted;
        for (const GuideProgramme& p : found)
            wanted.insert(p.streamId, -1);
        for (qsizetype i = 0; i < all.size(); ++i) {
            const auto it = wanted.find(all.at(i).id());
            // Keeps the first position when an id occurs more than once in the visible list.
            if (it != wanted.end() && it.value() < 0)
                it.value() = i;
        }
        for (const GuideProgramme& p : found) {
            const qsizetype at = wanted.value(p.streamId, -1);
            if (at >= 0)
                results.programmes.append({p, all.at(at)});
        }
        m_results = results;
        showResults(results);
    });
}

void SearchScreen::openProgramme(const GuideProgramme& programme, const LiveStream& channel)
{
    ProgrammeCard::Subject subject;
    subject.programme = programme;
    subject.channels = {channel};
    subject.index = 0;
    // The play callback is handed to the card and may be called after this screen is gone; the
    // guarded pointer turns that into a no-op.
    QPointer<SearchScreen> self(this);
    runFor(this,
           ProgrammeCard::open(m_context, subject,
                               [self](QList<LiveStream> channels, int index) {
                                   if (self)
                                       self->play(channels, index);
                               }),
           [](ProgrammeCard::Action) {});
}

// Takes the tasks by value so that the coroutine owns them until they finish. They are already
// running, so the order of the awaits does not matter and the result is ready when the slowest one
// is.
QCoro::Task<SearchScreen::Results> SearchScreen::gather(QCoro::Task<QList<LiveStream>> channels,
                                                        QCoro::Task<QList<VodStream>> movies,
                                                        QCoro::Task<QList<Series>> series)
{
    Results results;
    results.channels = co_await std::move(channels);
    results.movies = co_await std::move(movies);
    results.series = co_await std::move(series);
    co_return results;
}

// Leaves playback to whoever is connected to playRequested; with no listener the screen starts it
// itself.
void SearchScreen::play(const QList<LiveStream>& channels, int index)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&SearchScreen::playRequested)))
        emit playRequested(channels, index);
    else
        runDetached(playLive(m_context, channels, index));
}

// Passes on a newly made screen that has no parent yet, to the signal's listener or else to the
// navigator. With neither there is nobody to take it, so it is deleted here instead of leaking.
void SearchScreen::open(QWidget* screen)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&SearchScreen::openRequested)))
        emit openRequested(screen);
    else if (m_context.navigator)
        m_context.navigator->push(screen);
    else
        delete screen;
}

// Collects the favourites of the three kinds. The lock is asked about each SavedItem before
// conversion, because guards() is called with the saved form. Programmes stay empty, as favourites
// have none here.
void SearchScreen::showFavorites()
{
    AppState* app = m_context.state;
    Results results;
    if (app) {
        // What the parental lock keeps closed does not appear.
        const auto open = [app](const QString& kind) {
            QList<SavedItem> items = app->favoritesOf(kind);
            items.removeIf([app](const SavedItem& item) { return app->parentalLock()->guards(item); });
            return items;
        };
        results.channels = converted<LiveStream>(open(QStringLiteral("live")), &SavedItem::toLive);
        results.movies = converted<VodStream>(open(QStringLiteral("movie")), &SavedItem::toMovie);
        results.series = converted<Series>(open(QStringLiteral("series")), &SavedItem::toSeries);
    }
    m_results = results;
    showResults(results);
}

// Rebuilds all rows from the given results; a kind without hits gets no row. The lock filter works
// on a copy, so m_results, set by the callers beforehand, still holds the channels left out here.
void SearchScreen::showResults(const Results& shown)
{
    // Channels the user locked stay out while the parental lock is closed (closed categories
    // are left out by the browsers already).
    Results results = shown;
    if (m_context.state) {
        const ParentalLock* lock = m_context.state->parentalLock();
        results.channels.removeIf([lock](const LiveStream& c) { return lock->guardsChannel(c.id(), c.categoryId()); });
    }
    const QString lang = languageCode();
    // Old rows are deleted later and may still be children of m_rows for a moment. Their names are
    // taken away first so that row(), which searches by name, finds the new row and not an old
    // one.
    clearLayout(m_rowLayout, LayoutDisposal::UnnameThenDeleteLater);
    if (results.isEmpty()) {
        m_empty->setText(Tr::tr(lang, m_favoritesOnly ? QStringLiteral("noItems") : QStringLiteral("noResults")));
        setBody(Body::Empty);
        return;
    }
    const bool phone = isPhone(this);
    if (!results.channels.isEmpty()) {
        QList<QWidget*> tiles;
        // Each tile's handler captures this list and its own index, so activating a tile passes
        // the whole row to play() and keeps working after m_results has changed.
        const QList<LiveStream> channels = results.channels;
        for (qsizetype i = 0; i < channels.size(); ++i) {
            auto* tile = new FocusTile;
            tile->setRadius(18);
            tile->setFocusScale(1.04);
            tile->setPadding(QMargins(10, 10, 10, 10));
            tile->setFixedWidth(phone ? 120 : 170);
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new NetImage(channels.at(i).icon(), NetImage::Fit::Contain, QStringLiteral("live_tv")), 1);
            auto* name = new ClampedLabel(1);
            QFont f = name->font();
            f.setBold(true);
            name->setFont(f);
            name->setAlignment(Qt::AlignCenter);
            name->setFullText(channels.at(i).name());
            name->setToolTip(channels.at(i).name());
            layout->addWidget(name);
            tile->setChild(column);
            tile->setOnActivate([this, channels, i] {
                play(channels, int(i));
            });
            tiles.append(tile);
        }
        QWidget* row = makeRow(QStringLiteral("live"), tiles, phone ? 120 : 160);
        row->setObjectName(QStringLiteral("liveRow"));
    }
    const int posterWidth = phone ? 100 : 150;
    const int posterRow = phone ? 175 : 255;
    if (!results.movies.isEmpty()) {
        QList<QWidget*> tiles;
        for (const VodStream& movie : results.movies) {
            std::optional<double> progress;
            if (m_context.state) {
                // Watch progress is stored under a prefixed key, such as "movie:42" for id 42.
                // Without an entry the value stays unset and the card is given no progress.
                if (const std::optional<Progress> p = m_context.state->progressOf(QStringLiteral("movie:") + movie.id()))
                    progress = p->fraction();
            }
            auto* card = new PosterCard(movie.name(), movie.icon(), movie.rating(), [this, movie] {
                open(new MovieDetailScreen(m_context, movie));
            }, progress);
            card->setFixedWidth(posterWidth);
            tiles.append(card);
        }
        makeRow(QStringLiteral("movies"), tiles, posterRow)->setObjectName(QStringLiteral("moviesRow"));
    }
    if (!results.series.isEmpty()) {
        QList<QWidget*> tiles;
        for (const Series& show : results.series) {
            auto* card = new PosterCard(show.name(), show.cover(), show.rating(), [this, show] {
                open(new SeriesDetailScreen(m_context, show));
            });
            card->setFixedWidth(posterWidth);
            tiles.append(card);
        }
        makeRow(QStringLiteral("series"), tiles, posterRow)->setObjectName(QStringLiteral("seriesRow"));
    }
    if (!results.programmes.isEmpty()) {
        QList<QWidget*> tiles;
        // Day and month names come in Arabic or English only; any other interface language gets
        // the English ones.
        const QLocale locale(lang == QLatin1String("ar") ? QLocale::Arabic : QLocale::English);
        for (const auto& [programme, channel] : results.programmes) {
            auto* tile = new FocusTile;
            tile->setRadius(18);
            tile->setFocusScale(1.04);
            tile->setPadding(QMargins(14, 10, 14, 10));
            tile->setFixedWidth(phone ? 200 : 280);
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(4);
            auto* title = new QLabel;
            QFont f = title->font();
            f.setBold(true);
            title->setFont(f);
            // Measured after the bold font is set, as bold text is wider. The limits follow from
            // the tile: 200 wide less 14 padding on both sides leaves 172, and 280 leaves 252, so
            // 170 and 250 fit.
            title->setText(title->fontMetrics().elidedText(programme.title, Qt::ElideRight, phone ? 170 : 250));
            title->setToolTip(programme.title);
            auto* where = new QLabel;
            where->setProperty("role", QStringLiteral("secondary"));
            where->setText(where->fontMetrics().elidedText(channel.name(), Qt::ElideRight, phone ? 170 : 250));
            // Both times are turned into local time before formatting, and the day shown is that
            // of the start: a programme from 23:30 to 00:15 carries the date of the evening.
            const QDateTime start = programme.start.toLocalTime();
            // The time range is isolated as left-to-right text so that start and end keep their
            // order inside an Arabic line.
            auto* when = new QLabel(locale.toString(start.date(), QStringLiteral("ddd d MMM")) + QStringLiteral(" · ")
                                    + Tr::isolatedLtr(start.toString(QStringLiteral("HH:mm")) + QStringLiteral(" – ")
                                                      + programme.end.toLocalTime().toString(QStringLiteral("HH:mm"))));
            when->setProperty("role", QStringLiteral("secondary"));
            layout->addWidget(title);
            layout->addWidget(where);
            layout->addWidget(when);
            layout->addStretch(1);
            tile->setChild(column);
            tile->setOnActivate([this, programme, channel] { openProgramme(programme, channel); });
            tiles.append(tile);
        }
        makeRow(QStringLiteral("guideProgrammes"), tiles, phone ? 96 : 110)->setObjectName(QStringLiteral("programmesRow"));
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading out.
    m_rowLayout->addStretch(1);
    setBody(Body::Results);
}

// Adds one titled row to the page and returns it, so that the caller can give it the object name
// that row() looks for. The number in the title is the count of tiles built, after the lock
// filter.
QWidget* SearchScreen::makeRow(const QString& titleKey, const QList<QWidget*>& tiles, int height)
{
    auto* row = new QWidget(m_rows);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new QLabel(Tr::tr(languageCode(), titleKey) + QStringLiteral("  (") + QString::number(tiles.size())
                                 + QLatin1Char(')'),
                             row);
    title->setObjectName(QStringLiteral("rowTitle"));
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(ClearScrollArea::tileRow(row, tiles, height, 14));
    m_rowLayout->addWidget(row);
    return row;
}

// Finds a row by its short id: "live" looks for "liveRow". Returns null if that kind had no hits.
// Rows are cleared only in showResults, so those of an earlier search can still be found while the
// idle or searching page is up.
QWidget* SearchScreen::row(const QString& id) const
{
    return m_rows->findChild<QWidget*>(id + QStringLiteral("Row"), Qt::FindDirectChildrenOnly);
}

// The label keeps its last text while another page shows, so the current body decides whether that
// text counts.
QString SearchScreen::emptyText() const
{
    return m_body == Body::Empty ? m_empty->text() : QString();
}

// Sets m_body before the signal goes out, so a listener that calls emptyText() already gets the
// new state. The signal is sent even if the body stays the same, which also announces new results
// that replace old ones.
void SearchScreen::setBody(Body body)
{
    m_body = body;
    switch (body) {
    case Body::Idle: m_stack->setCurrentWidget(m_idle); break;
    case Body::Searching: m_stack->setCurrentWidget(m_searching); break;
    case Body::Results: m_stack->setCurrentWidget(m_scroll); break;
    case Body::Empty: m_stack->setCurrentWidget(m_empty); break;
    }
    emit bodyChanged();
}
