/*
 * Builds the start page from the account, the panel's texts, the library and the newest titles of
 * the catalogue. The constructor lays out the fixed containers once; render then fills them, and
 * the store signals call it or one of its parts, so a change of favourites redraws just the chips.
 * The newest titles take a longer way: loadAdded waits, showAdded fetches the lists, has them
 * filtered and sorted on a worker, stores the result in m_added and calls render. Until then
 * m_added has no value and its row is left out. Screens opened from here leave through open.
 */
#include "screens/home_tab.h"

#include "config.h"
#include "l10n.h"
#include "screens/account/account_button.h"
#include "screens/library/movie_detail_screen.h"
#include "screens/library/series_detail_screen.h"
#include "screens/live_screen.h"
#include "screens/navigator.h"
#include "screens/matches_screen.h"
#include "screens/search_screen.h"
#include "screens/tv_layout.h"
#include "services/app_state.h"
#include "services/background_pool.h"
#include "services/catalog_source.h"
#include "services/or_empty.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/browse/channel_card.h"
#include "widgets/browse/poster_card.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/controls/clear_scroll_area.h"
#include "widgets/controls/progress_bar.h"
#include "widgets/controls/section_header.h"
#include "widgets/images/net_image.h"
#include "widgets/input/focus_tile.h"

#include <QCoro/QCoroFuture>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The length of the last channels row. The cut comes after the parental filter, so closed channels
// take up no places: of 20 recent channels with 4 closed, 12 are shown; of 15 with 4 closed, 11.
constexpr qsizetype kLastChannels = 12;

// The saved items the parental lock leaves open now.
QList<SavedItem> openOnly(const AppState* app, QList<SavedItem> items)
{
    // app must not be null; the callers test it first.
    return app->parentalLock()->open(std::move(items));
}
// The dynamic property naming the resume position a poster's bar shows.
constexpr char kProgressKey[] = "progressKey";

// The items whose category is visible; all of them when the categories are unknown.
template <typename T>
QList<T> visibleOnly(const QList<T>& items, const QList<Category>& visible, bool unknown)
{
    if (unknown)
        return items;
    QList<QByteArray> bytes; // the views below point into these
    bytes.reserve(visible.size());
    // The set compares the bytes the views point to. With categories 5 and 7 visible, an item of
    // category 7 is kept and one of category 9 dropped. An empty visible list that is not flagged
    // as unknown keeps nothing.
    QSet<QByteArrayView> ids;
    for (const Category& c : visible) {
        bytes.append(c.id().toUtf8());
        ids.insert(QByteArrayView(bytes.last()));
    }
    QList<T> kept;
    for (const T& item : items) {
        if (ids.contains(item.categoryIdUtf8()))
            kept.append(item);
    }
    return kept;
}

QString nameOf(const AddedTitle& title)
{
    return std::visit([](const auto& item) { return item.name(); }, title);
}

// Movies and series name their picture differently, so the two cases are told apart by hand.
// std::get throws for a type other than Series, so a further kind of title would need its own
// branch here.
QString posterOf(const AddedTitle& title)
{
    if (const auto* movie = std::get_if<VodStream>(&title))
        return movie->icon();
    return std::get<Series>(title).cover();
}

std::optional<double> ratingOf(const AddedTitle& title)
{
    return std::visit([](const auto& item) { return item.rating(); }, title);
}

// The lists the recently added row is made of.
struct AddedLists
{
    QList<VodStream> movies;
    QList<Series> series;
    QList<Category> movieCategories;
    QList<Category> seriesCategories;
};

// The source is taken by value: the coroutine's frame holds the shared pointer, which keeps the
// source alive across the awaits.
QCoro::Task<AddedLists> fetchAdded(std::shared_ptr<CatalogSource> api)
{
    // A QCoro task starts running when it is created, so the four requests are under way together
    // before the first co_await. Awaiting each call directly would run them one after the other.
    QCoro::Task<QList<VodStream>> movies = orEmpty(api->vodStreams());
    QCoro::Task<QList<Series>> series = orEmpty(api->series());
    QCoro::Task<QList<Category>> movieCats = orEmpty(api->vodCategories());
    QCoro::Task<QList<Category>> seriesCats = orEmpty(api->seriesCategories());
    AddedLists lists;
    lists.movies = co_await std::move(movies);
    lists.series = co_await std::move(series);
    lists.movieCategories = co_await std::move(movieCats);
    lists.seriesCategories = co_await std::move(seriesCats);
    co_return lists;
}

// Wraps a future in a task, the form runFor is given. The future is a by-value parameter and so
// lives in the coroutine's frame until the result is there.
template <typename T>
QCoro::Task<T> awaited(QFuture<T> future)
{
    co_return co_await future;
}

} // namespace

// A provider's title wins over the built-in greeting, and each "{name}" in it becomes the user
// name; with no account that is an empty text. The built-in greeting turns at noon: 11:59 gives
// goodMorning, 12:00 goodEvening.
QString greetingTitle(const QString& lang, QTime now, const QString& providerTitle, const QString& username)
{
    if (!providerTitle.isEmpty())
        return QString(providerTitle).replace(QStringLiteral("{name}"), username);
    return Tr::tr(lang, now.hour() >= 12 ? QStringLiteral("goodEvening") : QStringLiteral("goodMorning"));
}

QString greetingSubtitle(const QString& lang, const QString& providerText, const QString& username)
{
    const QString text = providerText.isEmpty() ? Tr::tr(lang, QStringLiteral("whatToWatch"))
                                                : QString(providerText).replace(QStringLiteral("{name}"), username);
    // The version follows the provider's own text as well as the built-in one.
    return text + QStringLiteral("  ·  v") + QLatin1String(Config::version);
}

// Merges both kinds by time, newest first, and returns at most limit titles. Movies added at 10
// and 30 and a series modified at 20 give, with limit 2, the movie of 30 and then the series. A
// negative limit counts as 0, and fewer titles than the limit are all returned.
QList<AddedTitle> newestTitles(const QList<VodStream>& movies, const QList<Series>& series, qsizetype limit)
{
    std::vector<std::pair<qint64, AddedTitle>> all;
    all.reserve(size_t(movies.size() + series.size()));
    for (const VodStream& m : movies)
        all.emplace_back(m.added(), m);
    for (const Series& s : series)
        all.emplace_back(s.lastModified(), s);
    const size_t keep = std::min(all.size(), size_t(qMax<qsizetype>(0, limit)));
    // Only the part that is returned gets sorted, which saves most of the work when a few titles
    // are picked out of very long lists.
    std::partial_sort(all.begin(), all.begin() + qsizetype(keep), all.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<AddedTitle> result;
    result.reserve(qsizetype(keep));
    for (size_t i = 0; i < keep; ++i)
        result.append(all[i].second);
    return result;
}

HomeTab::HomeTab(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("homeTab"));
    const bool phone = isPhone(parent);
    m_phone = phone;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = new ClearScrollArea(this);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll->viewport());
    auto* layout = new QVBoxLayout(page);
    m_page = layout;

    // Header: greeting and the search button.
    m_header = new SectionHeader(m_phone, page);
    QHBoxLayout* header = m_header->row();
    auto* greeting = new QVBoxLayout;
    greeting->setSpacing(2);
    m_title = new QLabel(page);
    m_title->setObjectName(QStringLiteral("greetingTitle"));
    m_subtitle = new QLabel(page);
    m_subtitle->setObjectName(QStringLiteral("greetingSubtitle"));
    greeting->addWidget(m_title);
    greeting->addWidget(m_subtitle);
    header->addLayout(greeting, 1);
    auto* search = new FocusTile(page);
    search->setObjectName(QStringLiteral("searchButton"));
    search->setRadius(22);
    search->setFocusScale(1.08);
    search->setPadding(QMargins(10, 10, 10, 10));
    auto* searchIcon = new QLabel(Icons::glyph(QStringLiteral("search")), search);
    searchIcon->setFont(Icons::font(26));
    search->setChild(searchIcon);
    search->setOnActivate([this] {
        open(new SearchScreen(m_context, false));
    });
    header->addWidget(search, 0, Qt::AlignVCenter);
    header->addWidget(new AccountButton(m_context, page), 0, Qt::AlignVCenter);
    layout->addWidget(m_header);

    // The featured banner.
    m_banner = new FocusTile(page);
    m_banner->setObjectName(QStringLiteral("featuredBanner"));
    m_banner->setRadius(phone ? 20 : 26);
    m_banner->setFocusScale(1.02);
    m_banner->setPadding(QMargins(0, 0, 0, 0));
    // Looks at m_added when activated, so the handler set once here serves later lists too. Before
    // the titles have come, or when there are none, it does nothing.
    m_banner->setOnActivate([this] {
        if (m_added && !m_added->isEmpty())
            openTitle(m_added->first());
    });
    layout->addWidget(m_banner);

    // The shortcut chips.
    m_chips = new QWidget(page);
    m_chips->setObjectName(QStringLiteral("chips"));
    auto* chipLayout = new QHBoxLayout(m_chips);
    chipLayout->setContentsMargins(4, 4, 4, 4);
    chipLayout->setSpacing(12);
    layout->addWidget(m_chips);

    // The provider's notice: shown by renderNotice while the panel gives one; never focused.
    m_notice = new QFrame(page);
    m_notice->setObjectName(QStringLiteral("noticeCard"));
    m_notice->setFocusPolicy(Qt::NoFocus);
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(16, 12, 16, 12);
    noticeRow->setSpacing(14);
    m_noticeIcon = new QLabel(Icons::glyph(QStringLiteral("campaign")), m_notice);
    m_noticeIcon->setObjectName(QStringLiteral("noticeIcon"));
    m_noticeIcon->setFont(Icons::font(26));
    noticeRow->addWidget(m_noticeIcon, 0, Qt::AlignTop);
    auto* noticeTexts = new QVBoxLayout;
    noticeTexts->setSpacing(2);
    m_noticeTitle = new QLabel(m_notice);
    m_noticeTitle->setObjectName(QStringLiteral("noticeTitle"));
    // The title comes from the panel. A label guesses the format by default, and a text with
    // markup in it would be laid out as rich text instead of shown as written.
    m_noticeTitle->setTextFormat(Qt::PlainText);
    QFont noticeFont = m_noticeTitle->font();
    noticeFont.setBold(true);
    m_noticeTitle->setFont(noticeFont);
    noticeTexts->addWidget(m_noticeTitle);
    m_noticeText = new ClampedLabel(2, m_notice);
    m_noticeText->setObjectName(QStringLiteral("noticeText"));
    noticeTexts->addWidget(m_noticeText);
    noticeRow->addLayout(noticeTexts, 1);
    m_notice->hide();
    layout->addWidget(m_notice);

    m_rows = new QWidget(page);
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_rows);
    layout->addStretch(1);
    scroll->setWidget(page);
    // Comes after the header, the title and the row layout are made, as it sets sizes on them.
    applySpacing();

    // Each signal redraws the smallest part that depends on it. Account and panel changes touch
    // the greeting, the chips and the notice alike and so go through the whole render.
    if (context.state) {
        connect(context.state->accountStore(), &AccountStore::currentChanged, this, &HomeTab::render);
        connect(context.state->panelSync(), &PanelSync::panelInfoChanged, this, &HomeTab::render);
        connect(context.state->library(), &LibraryStore::recentsChanged, this, &HomeTab::renderRows);
        connect(context.state->library(), &LibraryStore::favoritesChanged, this, &HomeTab::renderChips);
        connect(context.state->library(), &LibraryStore::progressChanged, this, &HomeTab::showProgress);
        // Favourites and rows are filtered when drawn, so drawing them again is enough. The newest
        // titles are filtered when m_added is made, so that list has to be built anew, this time
        // without the delay of loadAdded.
        connect(context.state->parentalLock(), &ParentalLock::changed, this, [this] {
            renderChips();
            renderRows();
            if (std::shared_ptr<CatalogSource> api = m_context.state->source())
                showAdded(api);
        });
    }
    if (context.settings)
        connect(context.settings, &Settings::changed, this, &HomeTab::render);
    // The first render works without the newest titles: the greeting, chips and library rows are
    // there at once, and the banner shows its general text.
    render();
    if (std::shared_ptr<CatalogSource> api = context.state ? context.state->source() : nullptr) {
        loadAdded(api);
    }
}

HomeTab::~HomeTab() = default;

// Sets the sizes that depend on m_phone outside the banner and the rows, which take theirs when
// they are built. Called once by the constructor and again when the window crosses the phone
// limit.
void HomeTab::applySpacing()
{
    const int side = SectionHeader::pageSide(m_phone);
    m_page->setContentsMargins(side, SectionHeader::pageTop(m_phone), side, tabBarSpace(m_context.state) + 12);
    m_header->setPhone(m_phone);
    m_page->setSpacing(m_phone ? 14 : 22);
    m_rowLayout->setSpacing(m_phone ? 14 : 22);
    QFont tf = m_title->font();
    tf.setPixelSize(m_phone ? 20 : 28);
    tf.setWeight(QFont::Black);
    m_title->setFont(tf);
}

void HomeTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Every size on the page follows the window: the banner's height is a share of its
    // height, and the rest is made for a phone-sized window or not.
    if (isPhone(this) != m_phone) {
        m_phone = isPhone(this);
        applySpacing();
        // render rebuilds the banner when its key changes, and the key knows nothing of the window
        // size. Without this reset the banner would keep the fonts, radius and margins of the
        // former layout.
        m_bannerShown.reset();
        render();
    } else {
        // Within the same layout a resize changes just the banner's height, so the rows and chips
        // are left alone.
        sizeBanner();
    }
}

// The height is 32% of the window's, kept between 120 and 200 on a phone or 300 otherwise. A 720
// px window gives 230 and a side poster of 132 x 198, two to three; a 640 px phone window gives
// 204, cut to 200, and a poster of 112 x 168.
void HomeTab::sizeBanner()
{
    const int windowHeight = window() ? window()->height() : 800;
    const int height = qBound(120, int(windowHeight * 0.32), m_phone ? 200 : 300);
    m_banner->setFixedHeight(height);
    if (m_bannerSide)
        m_bannerSide->setFixedSize(int((height - 32) * 2 / 3.0), height - 32);
}

QString HomeTab::languageCode() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

void HomeTab::loadAdded(std::shared_ptr<CatalogSource> api)
{
    // The full lists wait until the first screen's own requests are through.
    QTimer::singleShot(kAddedDelayMs, this, [this, api] { showAdded(api); });
}

// Works in two stages: the fetch, then filtering and sorting in the background. The visible
// categories are worked out between the two, in the callback, so that the worker is given finished
// lists and does not touch the app state.
void HomeTab::showAdded(std::shared_ptr<CatalogSource> api)
{
    runFor(this, fetchAdded(std::move(api)), [this](const AddedLists& lists) {
        // Titles of hidden categories (adult ones while the user never chose) are not featured.
        QList<Category> visibleMovies = lists.movieCategories;
        QList<Category> visibleSeries = lists.seriesCategories;
        if (AppState* app = m_context.state) {
            // Nor are those the parental lock keeps closed.
            visibleMovies = app->openCategories(QStringLiteral("movie"), lists.movieCategories);
            visibleSeries = app->openCategories(QStringLiteral("series"), lists.seriesCategories);
        }
        // Over full lists of 150k titles: on a worker.
        QFuture<QList<AddedTitle>> newest =
            runInBackground([movieList = lists.movies, seriesList = lists.series, visibleMovies, visibleSeries,
                             moviesKnown = !lists.movieCategories.isEmpty(),
                             seriesKnown = !lists.seriesCategories.isEmpty()] {
                return newestTitles(visibleOnly(movieList, visibleMovies, !moviesKnown),
                                    visibleOnly(seriesList, visibleSeries, !seriesKnown));
            });
        runFor(this, awaited(std::move(newest)), [this](const QList<AddedTitle>& titles) {
            // From here on m_added has a value, even if the list is empty. render draws the banner
            // and the recently added row from it.
            m_added = titles;
            render();
        });
    });
}

QString HomeTab::titleText() const
{
    return m_title->text();
}

QString HomeTab::subtitleText() const
{
    return m_subtitle->text();
}

// Refreshes everything on the page from the current state; running it again is harmless, because
// the chips and rows are cleared before they are made. The rendered signal comes last, when the
// new widgets are in place.
void HomeTab::render()
{
    const QString lang = languageCode();
    const std::optional<Account> account = m_context.state ? m_context.state->current() : std::nullopt;
    const QString username = account ? account->username() : QString();
    // The provider's greeting comes with the panel; without one the built-in texts show.
    const std::optional<PanelMessage> greeting = m_context.state ? m_context.state->homeGreeting() : std::nullopt;
    m_title->setText(greetingTitle(lang, QTime::currentTime(), greeting ? greeting->title : QString(), username));
    m_subtitle->setText(greetingSubtitle(lang, greeting ? greeting->text : QString(), username));
    // The key joins the language and the number of titles: "ar-1" while the lists have not come,
    // "ar0" for an empty list, "ar12" for twelve titles. Most renders find it unchanged and keep
    // the banner, with its pictures, as it is.
    if (!m_bannerShown || *m_bannerShown != lang + QString::number(m_added ? m_added->size() : -1)) {
        m_bannerShown = lang + QString::number(m_added ? m_added->size() : -1);
        renderBanner();
    }

    renderChips();
    renderNotice();
    renderRows();
    emit rendered();
}

void HomeTab::renderChips()
{
    // Chips: rebuilt with the current favourite count, the focus kept on the same chip.
    const QString lang2 = languageCode();
    // Must be read before the layout is cleared, since chips() walks that layout. The object name
    // is what the old chip and its successor have in common.
    QString focused;
    for (FocusTile* chip : chips()) {
        if (chip->hasFocus())
            focused = chip->objectName();
    }
    QLayout* chipLayout = m_chips->layout();
    // Takes the stretch at the end out along with the chips; it is added again below.
    clearLayout(chipLayout, LayoutDisposal::UnnameThenDeleteLater);
    // Favourites the parental lock keeps closed are not counted.
    const qsizetype favorites = m_context.state ? openOnly(m_context.state, m_context.state->favorites()).size() : 0;
    struct Chip
    {
        QString id, icon, label;
    };
    QList<Chip> looks = {
        {QStringLiteral("live"), QStringLiteral("live_tv"), Tr::tr(lang2, QStringLiteral("live"))},
        {QStringLiteral("movie"), QStringLiteral("movie"), Tr::tr(lang2, QStringLiteral("movies"))},
        {QStringLiteral("series"), QStringLiteral("video_library"), Tr::tr(lang2, QStringLiteral("series"))},
        {QStringLiteral("favorites"), QStringLiteral("favorite"),
         Tr::tr(lang2, QStringLiteral("favorites")) + QStringLiteral(" (") + QString::number(favorites) + QLatin1Char(')')},
    };
    // The provider's matches service, when the panel switches it on.
    if (m_context.state && m_context.state->matches())
        looks.append({QStringLiteral("matches"), QStringLiteral("sports_soccer"), Tr::tr(lang2, QStringLiteral("matchesCard"))});
    for (const Chip& look : looks) {
        auto* chip = new FocusTile(m_chips);
        chip->setObjectName(QStringLiteral("chip_") + look.id);
        chip->setRadius(22);
        chip->setFocusScale(1.04);
        chip->setPadding(QMargins(18, 10, 20, 10));
        // The Live chip is the filled one. Its icon keeps the default colour, while the others are
        // tinted with the accent.
        const bool primary = look.id == QLatin1String("live");
        chip->setFilled(primary);
        auto* content = new QWidget(chip);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* icon = new QLabel(Icons::glyph(look.icon), content);
        icon->setFont(Icons::font(20));
        if (!primary)
            icon->setStyleSheet(QStringLiteral("color: %1;").arg(Xt::of(this).accent.name()));
        row->addWidget(icon);
        auto* label = new QLabel(look.label, content);
        label->setObjectName(QStringLiteral("chipLabel"));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        row->addWidget(label);
        // The minimum width below is measured from the size hint, so the content has to be in the
        // tile first. A hint of 110 px at scale 1.04 gives 114.4, rounded up to 115, plus 2: 117
        // px.
        chip->setChild(content);
        // At rest the tile draws its content shrunk by the focus scale: room for the whole label.
        chip->setMinimumWidth(int(std::ceil(chip->sizeHint().width() * chip->focusScale())) + 2);
        const QString id = look.id;
        chip->setOnActivate([this, id] {
            // Favourites open the search screen with its flag set, where the header's search
            // button passes false. The ids without a screen of their own go to goToTab unchanged,
            // so they have to be section ids; HomeScreen::go ignores others.
            if (id == QLatin1String("favorites")) {
                open(new SearchScreen(m_context, true));
            } else if (id == QLatin1String("matches")) {
                open(new MatchesScreen(m_context));
            } else if (m_context.goToTab) {
                m_context.goToTab(id);
            }
        });
        chipLayout->addWidget(chip);
        if (chip->objectName() == focused)
            chip->setFocus(Qt::OtherFocusReason);
    }
    // The cast holds because the constructor gives m_chips a QHBoxLayout. The stretch keeps the
    // chips together at the start of the line.
    static_cast<QHBoxLayout*>(chipLayout)->addStretch(1);
}

QWidget* HomeTab::noticeCard() const
{
    return m_notice;
}

void HomeTab::renderNotice()
{
    const std::optional<PanelMessage> notice = m_context.state ? m_context.state->notice() : std::nullopt;
    // A notice the panel withdraws disappears at the next render; the old texts stay in the hidden
    // labels and are set again before the card returns.
    m_notice->setVisible(notice.has_value());
    if (!notice)
        return;
    const Xt xt = Xt::of(this);
    // The selector names the card itself: a QLabel is a QFrame too, so a plain QFrame rule would
    // draw the border around the icon and the texts as well.
    m_notice->setStyleSheet(QStringLiteral("QFrame#noticeCard { border: 1px solid rgba(%1, %2, %3, 50%); "
                                           "border-radius: 18px; background: %4; }")
                                .arg(xt.accent.red())
                                .arg(xt.accent.green())
                                .arg(xt.accent.blue())
                                .arg(xt.card.name()));
    m_noticeIcon->setStyleSheet(QStringLiteral("color: %1;").arg(xt.accent.name()));
    m_noticeText->setStyleSheet(QStringLiteral("color: %1;").arg(xt.secondaryText.name()));
    m_noticeTitle->setText(notice->title);
    // An empty title or text hides its label, so a notice with just one of them leaves no blank
    // line.
    m_noticeTitle->setVisible(!notice->title.isEmpty());
    m_noticeText->setFullText(notice->text);
    m_noticeText->setVisible(!notice->text.isEmpty());
}

// Makes the banner's content anew from the first of the newest titles. Without one it has neither
// poster nor pill and shows the whatToWatch text in place of a name.
void HomeTab::renderBanner()
{
    const QString lang = languageCode();
    const bool phone = m_phone;
    m_banner->setRadius(phone ? 20 : 26);
    const std::optional<AddedTitle> item =
        m_added && !m_added->isEmpty() ? std::optional<AddedTitle>(m_added->first()) : std::nullopt;
    const QString poster = item ? posterOf(*item) : QString();
    const QString name = item ? nameOf(*item) : QString();

    auto* face = new QWidget(m_banner);
    auto* grid = new QGridLayout(face);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* background = new NetImage(poster, NetImage::Fit::Cover, QStringLiteral("movie"), face);
    background->setRadius(phone ? 20 : 26);
    // The picture and the shade share cell 0, 0 and so lie on top of each other; the shade is
    // created later and is drawn above. It darkens towards the bottom, where the white title
    // stands.
    grid->addWidget(background, 0, 0);
    auto* shade = new QWidget(face);
    shade->setObjectName(QStringLiteral("bannerShade"));
    shade->setStyleSheet(QStringLiteral("QWidget#bannerShade { border-radius: %1px; background: qlineargradient(x1:0, y1:0, "
                                        "x2:0, y2:1, stop:0 rgba(0,0,0,60), stop:1 rgba(0,0,0,200)); }")
                             .arg(phone ? 20 : 26));
    grid->addWidget(shade, 0, 0);
    auto* inner = new QHBoxLayout(shade);
    inner->setContentsMargins(phone ? 16 : 28, 16, phone ? 16 : 28, phone ? 16 : 24);
    auto* texts = new QVBoxLayout;
    texts->addStretch(1);
    auto* caption = new QLabel(Tr::tr(lang, QStringLiteral("featuredToday")), shade);
    caption->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(Xt::of(this).accent.name()));
    texts->addWidget(caption);
    auto* title = new QLabel(shade);
    title->setObjectName(QStringLiteral("bannerTitle"));
    QFont f = title->font();
    f.setPixelSize(phone ? 20 : 30);
    f.setWeight(QFont::Black);
    title->setFont(f);
    title->setStyleSheet(QStringLiteral("color: white;"));
    const QString shown = name.isEmpty() ? Tr::tr(lang, QStringLiteral("whatToWatch")) : name;
    // A fixed limit of 600 px, as the label has not been laid out yet and its real width is
    // unknown here.
    title->setText(title->fontMetrics().elidedText(shown, Qt::ElideRight, 600));
    // On the start side whatever the script of the name.
    title->setAlignment((isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    texts->addWidget(title);
    if (item) {
        auto* pill = new QLabel(Icons::glyph(QStringLiteral("play_arrow")) + QLatin1Char(' ')
                                    + Tr::tr(lang, QStringLiteral("watchNow")),
                                shade);
        pill->setObjectName(QStringLiteral("watchNow"));
        pill->setStyleSheet(QStringLiteral("QLabel#watchNow { background: %1; color: %2; border-radius: 14px; "
                                           "padding: 4px 14px; font-weight: bold; }")
                                .arg(Xt::of(this).accentFill.name(), Xt::of(this).onAccent.name()));
        texts->addWidget(pill, 0, Qt::AlignLeading);
    }
    inner->addLayout(texts, 1);
    // The poster beside the texts is the same picture as the background, made when there is an
    // address for it.
    if (!poster.isEmpty()) {
        auto* side = new NetImage(poster, NetImage::Fit::Cover, QStringLiteral("movie"), shade);
        side->setRadius(12);
        m_bannerSide = side;
        inner->addWidget(side, 0, Qt::AlignVCenter);
    }
    m_banner->setChild(face);
    // Last, because the side poster made above gets its size there.
    sizeBanner();
}

// The id serves twice: as the translation key of the heading and, with "Row" added, as the object
// name. "lastChannels" becomes "lastChannelsRow", the name by which row() and the focus handling
// in renderRows find it.
QWidget* HomeTab::makeRow(const QString& id, const QList<QWidget*>& tiles, int height)
{
    const bool phone = m_phone;
    auto* row = new QWidget(m_rows);
    row->setObjectName(id + QStringLiteral("Row"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new QLabel(Tr::tr(languageCode(), id), row);
    QFont f = title->font();
    f.setPixelSize(phone ? 17 : 22);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    layout->addWidget(ClearScrollArea::tileRow(row, tiles, height, phone ? 12 : 18));
    m_rowLayout->addWidget(row);
    return row;
}

// Throws the rows away and makes them again from the library and m_added. The focus is noted first
// and given back at the end by row name and tile index. A row with nothing in it is not made,
// heading included.
void HomeTab::renderRows()
{
    // Which tile of which row had the focus, to give it back after the rows are made again.
    QString focusedRow;
    int focusedIndex = -1;
    // Climbs from the focused widget to the direct child of m_rows, which is the row. Focus
    // elsewhere on the page leaves focusedRow empty, and the rebuild then does not touch it.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->parentWidget() == m_rows) {
            focusedRow = w->objectName();
            break;
        }
    }
    if (!focusedRow.isEmpty()) {
        const QList<FocusTile*> tiles = m_rows->findChild<QWidget*>(focusedRow)->findChildren<FocusTile*>();
        for (int i = 0; i < tiles.size(); ++i) {
            if (tiles.at(i)->hasFocus())
                focusedIndex = i;
        }
    }
    // The old rows may outlive this call, waiting for their deletion. They have to lose their
    // names first, or the lookup by name at the end could find an old row instead of the new one.
    clearLayout(m_rowLayout, LayoutDisposal::UnnameThenDeleteLater);
    AppState* app = m_context.state;
    if (!app)
        return;
    const bool phone = m_phone;
    const int posterWidth = phone ? 100 : 150;
    const int posterRow = phone ? 168 : 250;

    // What the parental lock keeps closed appears in no row.
    const QList<SavedItem> recents = openOnly(app, app->recentOf(QStringLiteral("live"))).mid(0, kLastChannels);
    // Runs parallel to recents, so index i of a card is also the place of its channel in the list
    // that is handed to playLive.
    QList<LiveStream> channels;
    for (const SavedItem& item : recents)
        channels.append(item.toLive());
    if (!channels.isEmpty()) {
        QList<QWidget*> tiles;
        for (qsizetype i = 0; i < recents.size(); ++i) {
            auto* card = new ChannelCard(recents.at(i), [this, channels, i] {
                runDetached(playLive(m_context, channels, int(i)));
            });
            card->setObjectName(QStringLiteral("lastChannel_") + recents.at(i).id());
            card->setFixedWidth(phone ? 130 : 190);
            tiles.append(card);
        }
        makeRow(QStringLiteral("lastChannels"), tiles, phone ? 120 : 170);
    }

    // The same rule as the sections' own Continue watching.
    const QList<SavedItem> library = openOnly(app, app->continueLibrary());
    if (!library.isEmpty()) {
        QList<QWidget*> tiles;
        for (const SavedItem& item : library) {
            const bool movie = item.kind() == QLatin1String("movie");
            // The key the progress is stored under. A movie with id 42 has "movie:42"; a series
            // uses the episode last noted in its data, as "episode:" and that id, because progress
            // belongs to an episode and not to the series.
            const QString key = movie ? QStringLiteral("movie:") + item.id()
                                      : QStringLiteral("episode:") + item.data().value(QStringLiteral("episodeId")).toString();
            std::optional<double> progress;
            if (const std::optional<Progress> p = app->progressOf(key))
                progress = p->fraction();
            auto* card = new PosterCard(item.name(), item.image(), std::nullopt, [this, item, movie] {
                openTitle(movie ? AddedTitle(item.toMovie()) : AddedTitle(item.toSeries()));
            }, progress);
            card->setObjectName(QStringLiteral("continue_") + item.key());
            // showProgress finds the cards to update by this property.
            card->setProperty(kProgressKey, key);
            card->setFixedWidth(posterWidth);
            tiles.append(card);
        }
        makeRow(QStringLiteral("continueWatching"), tiles, posterRow);
    }

    if (m_added && !m_added->isEmpty()) {
        QList<QWidget*> tiles;
        for (const AddedTitle& title : std::as_const(*m_added)) {
            std::optional<double> progress;
            // Stays empty for a series: its progress hangs on an episode, which the catalogue
            // entry does not name. Such a card gets no bar and no progress property.
            QString key;
            if (const auto* movie = std::get_if<VodStream>(&title)) {
                key = QStringLiteral("movie:") + movie->id();
                if (const std::optional<Progress> p = app->progressOf(key))
                    progress = p->fraction();
            }
            // The handler copies the title, since m_added may be replaced while the card is still
            // there.
            auto* card = new PosterCard(nameOf(title), posterOf(title), ratingOf(title), [this, title] { openTitle(title); },
                                        progress);
            // Named for its title: the focus comes back to it after a detail page, even when
            // the rows were made again meanwhile (Navigator).
            if (const auto* movie = std::get_if<VodStream>(&title))
                card->setObjectName(QStringLiteral("added_movie:") + movie->id());
            else
                card->setObjectName(QStringLiteral("added_series:") + std::get<Series>(title).id());
            if (!key.isEmpty())
                card->setProperty(kProgressKey, key);
            card->setFixedWidth(posterWidth);
            tiles.append(card);
        }
        makeRow(QStringLiteral("recentlyAdded"), tiles, posterRow);
    }

    if (!focusedRow.isEmpty()) {
        // A row that was not made again gets no focus back. Otherwise the index is held within the
        // new row: tile 7 of a row that now has 5 tiles becomes the last, index 4, and the -1 of a
        // row whose tiles did not hold the focus becomes the first.
        if (QWidget* row = m_rows->findChild<QWidget*>(focusedRow)) {
            const QList<FocusTile*> tiles = row->findChildren<FocusTile*>();
            if (!tiles.isEmpty())
                tiles.at(qBound(0, focusedIndex, int(tiles.size()) - 1))->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Answers a change of one title's progress with as little work as possible, as rebuilding the rows
// makes every card anew. It rebuilds when the set of cards or the presence of a bar no longer
// fits, and otherwise moves the bars in place.
void HomeTab::showProgress(const QString& key)
{
    AppState* app = m_context.state;
    if (!app)
        return;
    // A title that starts or stops being resumable comes into Continue watching or leaves it.
    QStringList listed;
    for (const SavedItem& item : openOnly(app, app->continueLibrary()))
        listed.append(QStringLiteral("continue_") + item.key());
    QStringList shown;
    if (QWidget* continueRow = row(QStringLiteral("continueWatching"))) {
        for (const PosterCard* card : continueRow->findChildren<PosterCard*>())
            shown.append(card->objectName());
    }
    // Compares names and order, so a title that moved to another place also leads to a rebuild.
    // With nothing to continue both lists are empty and equal, and the recently added row is still
    // updated below.
    if (listed != shown) {
        renderRows();
        return;
    }
    // Otherwise only the bars of that title move, in the cards that are there.
    const std::optional<Progress> progress = app->progressOf(key);
    // The same movie can stand in both rows, so the search does not stop at the first match.
    for (const QString& id : {QStringLiteral("continueWatching"), QStringLiteral("recentlyAdded")}) {
        QWidget* shownRow = row(id);
        if (!shownRow)
            continue;
        for (PosterCard* card : shownRow->findChildren<PosterCard*>()) {
            if (card->property(kProgressKey).toString() != key)
                continue;
            if (!progress || !card->progressBar()) {
                // A bar that comes or goes: the rows are made again.
                renderRows();
                // The cards being walked through belong to the rows just replaced, so the loop
                // must not go on.
                return;
            }
            card->progressBar()->setFraction(progress->fraction());
        }
    }
}

// Read from the layout, so the chips come in the order shown. The stretch at the end has no widget
// and is passed over.
QList<FocusTile*> HomeTab::chips() const
{
    QList<FocusTile*> result;
    QLayout* layout = m_chips->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* tile = qobject_cast<FocusTile*>(layout->itemAt(i)->widget()))
            result.append(tile);
    }
    return result;
}

// Looks among the direct children of m_rows and gives null for a row that was left out because it
// had no tiles.
QWidget* HomeTab::row(const QString& id) const
{
    return m_rows->findChild<QWidget*>(id + QStringLiteral("Row"), Qt::FindDirectChildrenOnly);
}

void HomeTab::openTitle(const AddedTitle& title)
{
    if (const auto* movie = std::get_if<VodStream>(&title))
        open(new MovieDetailScreen(m_context, *movie));
    else
        open(new SeriesDetailScreen(m_context, std::get<Series>(title)));
}

// Takes over a screen made without a parent and passes it on to one receiver: a listener of
// openRequested if there is one, else the navigator. With neither nobody would own the screen, so
// it is deleted; callers must not use the pointer afterwards.
void HomeTab::open(QWidget* screen)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&HomeTab::openRequested)))
        emit openRequested(screen);
    else if (m_context.navigator)
        m_context.navigator->push(screen);
    else
        delete screen;
}
