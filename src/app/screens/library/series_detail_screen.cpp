/*
 * Fetches a series with its seasons and episodes, and draws the details, the buttons, a row of
 * season tiles and the episodes of the season shown. m_info holds the fetched data and m_season
 * the season shown; both are set before anything is drawn, and the render methods return while
 * m_info is empty. Choosing a season rebuilds buttons and episodes, as a library change does,
 * while a settings change redraws everything. Each rebuild replaces the widgets, so focus is
 * remembered by object name and put back afterwards. Playing hands over the whole season's list
 * with a start index.
 */
#include "screens/library/series_detail_screen.h"

#include "l10n.h"
#include "models/coerce.h"
#include "screens/downloads/download_button.h"
#include "screens/library/action_button.h"
#include "screens/library/detail_focus.h"
#include "screens/library/detail_layout.h"
#include "screens/library/season_tile.h"
#include "services/app_state.h"
#include "services/browse/require_client.h"
#include "services/catalog_source.h"
#include "services/settings.h"
#include "theme/icons.h"
#include "widgets/browse/async_view.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/controls/label_fit.h"
#include "widgets/controls/progress_bar.h"
#include "widgets/images/net_image.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/focus_tile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The parameters are copies because the coroutine can outlive the load() call that started it.
QCoro::Task<SeriesInfo> fetchInfo(std::shared_ptr<CatalogSource> api, QString id)
{
    co_return co_await requireClient(api).seriesInfo(id);
}

// The one place that forms an episode's progress key: id 501 gives "episode:501". showsProgress()
// tests for the same prefix, so the two must change together.
QString episodeKey(const Episode& episode)
{
    return QStringLiteral("episode:") + episode.id();
}

} // namespace

SeriesDetailScreen::SeriesDetailScreen(AppContext context, Series series, QWidget* parent)
    : DetailScreen(context, parent)
    , m_series(std::move(series))
{
    setObjectName(QStringLiteral("seriesDetailScreen"));
    // The page opens on the season last watched. This has to precede load(), whose callback keeps
    // m_season if the series still has that season.
    if (context.state) {
        if (const std::optional<SavedItem> last = context.state->lastWatched(m_series.id()))
            m_season = last->season();
    }

    // These containers are built once and live as long as the page; renderEpisodes() only empties
    // and refills them.
    m_extra = new QWidget(detail()->extraHost());
    m_extra->setObjectName(QStringLiteral("seasonSection"));
    auto* extraLayout = new QVBoxLayout(m_extra);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    extraLayout->setSpacing(16);
    m_seasons = new QWidget(m_extra);
    m_seasons->setObjectName(QStringLiteral("seasonTiles"));
    auto* seasonLayout = new QHBoxLayout(m_seasons);
    seasonLayout->setContentsMargins(0, 0, 0, 0);
    seasonLayout->setSpacing(10);
    extraLayout->addWidget(m_seasons);
    // Down from the actions (or Up from the episodes) lands on the season shown, wherever the
    // arrow would have met the row.
    enterRowAtChosen(m_seasons, [this]() -> QWidget* {
        // The name must match the one renderEpisodes() gives the tile, such as "season_2" for
        // season 2. With no season chosen there is no tile to prefer.
        return m_season ? m_seasons->findChild<QWidget*>(QStringLiteral("season_") + QString::number(*m_season),
                                                         Qt::FindDirectChildrenOnly)
                        : nullptr;
    });
    m_episodes = new QWidget(m_extra);
    m_episodes->setObjectName(QStringLiteral("episodeList"));
    m_episodeLayout = new QVBoxLayout(m_episodes);
    m_episodeLayout->setContentsMargins(0, 0, 0, 0);
    m_episodeLayout->setSpacing(10);
    extraLayout->addWidget(m_episodes);
    detail()->setExtra(m_extra);

    // Comes last because the load's callback fills m_seasons and m_episodeLayout, which must exist
    // by then.
    load();
}

SeriesDetailScreen::~SeriesDetailScreen() = default;

void SeriesDetailScreen::renderSettings()
{
    // A full render, because the seasons chip in the content is translated too, not just the
    // buttons and rows.
    render();
}

// The actions and the episodes show the last episode watched, the episodes' resume positions
// and whether the series is a favourite.
void SeriesDetailScreen::renderLibrary()
{
    renderActions();
    renderEpisodes();
}

bool SeriesDetailScreen::showsProgress(const QString& key) const
{
    // The key holds only the episode's id, so this accepts episodes of other series as well; at
    // worst that means a needless redraw.
    return key.startsWith(QLatin1String("episode:"));
}

QString SeriesDetailScreen::libraryKind() const
{
    return QStringLiteral("series");
}

bool SeriesDetailScreen::showsRecents() const
{
    // The continue button is worked out from lastWatched(), so a change in what was watched last
    // can change this page.
    return true;
}

QString SeriesDetailScreen::poster() const
{
    // Falls back to the list entry's cover while the details are not loaded or have none. The page
    // and the download requests share this choice.
    return m_info && !m_info->cover().isEmpty() ? m_info->cover() : m_series.cover();
}

void SeriesDetailScreen::load()
{
    std::shared_ptr<CatalogSource> api = context().state ? context().state->source() : nullptr;
    // The page's view, a child of this page, drops the result once it is gone.
    page()->setPending<SeriesInfo>(fetchInfo(api, m_series.id()), [this](const SeriesInfo& info) {
        m_info = info;
        const SeriesInfo::Seasons& seasons = info.seasons();
        // A season already chosen survives a reload if it still exists. Otherwise the lowest key
        // is taken: with season 5 remembered and only 1 and 2 delivered, season 1 is shown. If
        // there are no seasons, m_season stays as it was and the lists come out empty.
        if (!seasons.isEmpty() && (!m_season || !seasons.contains(*m_season)))
            m_season = seasons.firstKey();
        render();
    });
    whenSettled(page(), this, [this] { emit loaded(); });
}

void SeriesDetailScreen::render()
{
    if (!m_info)
        return;
    const QString lang = languageCode();
    DetailContent content;
    content.title = m_series.name();
    content.poster = poster();
    content.backdrop = m_info->backdrop();
    if (const std::optional<double> rating = m_series.rating(); rating && *rating > 0)
        content.chips.append(QStringLiteral("★ ") + QString::number(*rating, 'f', 1));
    // Counts the map's keys, so a season without episodes is included.
    if (const qsizetype seasons = m_info->seasons().size(); seasons > 0)
        content.chips.append(Tr::count(lang, QStringLiteral("seasons"), seasons));
    content.facts = {{QStringLiteral("genre"), m_info->genre()}};
    content.plot = m_info->plot().isEmpty() ? m_series.plot() : m_info->plot();
    detail()->setContent(content);
    renderActions();
    renderEpisodes();
}

// Finds what the continue button should play: the last watched episode at its saved position or,
// if that one was finished, the one after it. An empty result means there is nothing to continue,
// and renderActions() then offers plain play for the season shown.
std::optional<SeriesDetailScreen::ResumeTarget> SeriesDetailScreen::resumeTarget() const
{
    if (!m_info || !context().state)
        return std::nullopt;
    const std::optional<SavedItem> last = context().state->lastWatched(m_series.id());
    if (!last || !last->season())
        return std::nullopt;
    const qint64 season = *last->season();
    // The saved season may no longer be in the fetched data, so it is looked up rather than
    // assumed.
    const auto it = m_info->seasons().constFind(season);
    if (it == m_info->seasons().cend())
        return std::nullopt;
    // Converted to text so that it can be compared with the episode's id().
    const QString episodeId = jsonText(last->data().value(QStringLiteral("episodeId")));
    for (qsizetype i = 0; i < it->size(); ++i) {
        if (it->at(i).id() == episodeId) {
            // Example: season 1 has three episodes and the third (i = 2) is finished. 2 + 1 is not
            // below 3, so the later seasons are searched; if season 2 is empty and season 3 is
            // not, the target is season 3, index 0. The next episode carries no position and so
            // starts at its beginning.
            if (last->episodeFinished()) {
                // Seen to the end: the next episode, in this season or the first of a later one.
                if (i + 1 < it->size())
                    return ResumeTarget{season, int(i + 1), it->at(i + 1), std::nullopt};
                for (auto later = std::next(it); later != m_info->seasons().cend(); ++later) {
                    if (!later->isEmpty())
                        return ResumeTarget{later.key(), 0, later->first(), std::nullopt};
                }
                // The last episode of the last filled season was finished, so nothing follows.
                return std::nullopt;
            }
            // Without saved progress the position stays empty and the episode starts from the
            // beginning.
            ResumeTarget target{season, int(i), it->at(i), std::nullopt};
            if (const std::optional<Progress> p = context().state->progressOf(episodeKey(it->at(i))))
                target.position = p->position();
            return target;
        }
    }
    // The season exists but the saved episode is not in its list.
    return std::nullopt;
}

void SeriesDetailScreen::renderActions()
{
    if (!m_info)
        return;
    const QString lang = languageCode();
    AppState* app = context().state;
    QWidget* host = detail()->actionHost();
    const QString keep = focusedChildName(host);
    QList<QWidget*> actions;
    ActionButton* primary = nullptr;
    if (const std::optional<ResumeTarget> target = resumeTarget()) {
        QString text = Tr::tr(lang, QStringLiteral("continueEp")) + QLatin1Char(' ')
            + Tr::tr(lang, QStringLiteral("season")) + QLatin1Char(' ') + QString::number(target->season)
            + QStringLiteral(" · ") + Tr::tr(lang, QStringLiteral("episode")) + QLatin1Char(' ')
            + QString::number(target->episode.episodeNum());
        if (target->position)
            text += QStringLiteral(" (") + formatDuration(target->position->count()) + QLatin1Char(')');
        // A copy for the handler to capture, since target ends with this if block while the button
        // lives on.
        const ResumeTarget t = *target;
        primary = new ActionButton(QStringLiteral("play_arrow"), text, true,
                                   [this, t] { play(t.season, t.index, t.position); }, host);
        primary->setObjectName(QStringLiteral("continueButton"));
    } else if (m_season && !m_info->seasons().value(*m_season).isEmpty()) {
        // The button plays the season shown when it was built, which is why selectSeason() has to
        // rebuild the buttons too. A season that is empty or absent gets no play button.
        const qint64 season = *m_season;
        primary = new ActionButton(QStringLiteral("play_arrow"), Tr::tr(lang, QStringLiteral("play")), true,
                                   [this, season] { play(season, 0, std::nullopt); }, host);
        primary->setObjectName(QStringLiteral("playButton"));
    }
    if (primary)
        actions << primary;
    const bool favorite = app && app->isFavorite(QStringLiteral("series"), m_series.id());
    auto* fav = new ActionButton(favorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                                 Tr::tr(lang, favorite ? QStringLiteral("removeFavorite") : QStringLiteral("addFavorite")),
                                 false,
                                 [this] {
                                     if (context().state)
                                         context().state->toggleFavorite(SavedItem::series(m_series));
                                 },
                                 host);
    fav->setObjectName(QStringLiteral("favoriteButton"));
    actions << fav;
    // With nothing to play, the favourite button, which is always built, takes the role of main
    // action.
    QWidget* first = primary ? static_cast<QWidget*>(primary) : fav;
    // Focus given to the page itself (the navigator does so when the widget that had it is
    // gone, as after the player) goes to its main action.
    showActions(actions, first, keep);
}

// Rebuilds the season tiles and the episode rows from m_info, m_season and the saved progress. The
// focused names are read first, then the old widgets are cleared, the new ones built under the
// same names, and the focus restored last.
void SeriesDetailScreen::renderEpisodes()
{
    if (!m_info)
        return;
    const QString lang = languageCode();
    const QString keepSeason = focusedChildName(m_seasons);
    const QString keepEpisode = focusedChildName(m_episodes);
    // Whether the focus is on an episode's download button rather than on its row.
    const QWidget* keptLine =
        keepEpisode.isEmpty() ? nullptr : m_episodes->findChild<QWidget*>(keepEpisode, Qt::FindDirectChildrenOnly);
    // Each line uses the same names for its row and its download button, so the focus needs two
    // facts: which line, and which of its two parts.
    const bool keepOnDownload = keptLine && focusedChildName(keptLine) == QLatin1String("downloadButton");

    // The old tiles and rows go out of sight at once, so that no arrow key lands on one in
    // the moment before they are deleted.
    QLayout* seasonLayout = m_seasons->layout();
    clearLayout(seasonLayout, LayoutDisposal::HideThenDeleteLater);
    QList<QWidget*> tiles;
    // The map is walked in key order, so the tiles run in ascending season number.
    for (auto it = m_info->seasons().cbegin(); it != m_info->seasons().cend(); ++it) {
        const qint64 season = it.key();
        auto* tile = new SeasonTile(Tr::tr(lang, QStringLiteral("season")) + QLatin1Char(' ') + QString::number(season),
                                    m_season == season, [this, season] { selectSeason(season); }, m_seasons);
        tile->setObjectName(QStringLiteral("season_") + QString::number(season));
        // Up goes back to the main action, not to whatever lies above this tile.
        tile->setUpTarget([this]() -> QWidget* {
            QWidget* play = findChild<QWidget*>(QStringLiteral("playButton"));
            return play && play->isVisible() ? play : findChild<QWidget*>(QStringLiteral("favoriteButton"));
        });
        seasonLayout->addWidget(tile);
        tile->show(); // now, not when the layout's queued show runs: keys may come first
        tiles.append(tile);
    }
    // The stretch takes up the spare width and keeps the tiles together at the start of the row.
    // The cast holds because the constructor gave m_seasons a QHBoxLayout.
    static_cast<QHBoxLayout*>(seasonLayout)->addStretch(1);
    m_seasons->setVisible(!tiles.isEmpty());

    clearLayout(m_episodeLayout, LayoutDisposal::HideThenDeleteLater);
    QList<QWidget*> rows;
    // value() gives an empty list for a season that is not in the map, so no rows are built then.
    const QList<Episode> episodes = m_season ? m_info->seasons().value(*m_season) : QList<Episode>();
    for (qsizetype i = 0; i < episodes.size(); ++i) {
        const Episode& episode = episodes.at(i);
        const std::optional<Progress> saved =
            context().state ? context().state->progressOf(episodeKey(episode)) : std::nullopt;
        auto* line = new QWidget(m_episodes);
        // Named by episode id rather than position, so the focus stays with the episode if the
        // list changes order.
        line->setObjectName(QStringLiteral("episode_") + episode.id());
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(10);
        auto* row = new FocusTile(line);
        row->setObjectName(QStringLiteral("episodeRow"));
        row->setRadius(10);
        row->setFocusScale(1.01);
        row->setPadding(QMargins(8, 8, 8, 8));
        const qint64 season = *m_season;
        const std::optional<std::chrono::milliseconds> start =
            saved ? std::optional<std::chrono::milliseconds>(saved->position()) : std::nullopt;
        // season, i and start are captured by value and describe this render; play() checks the
        // index again against the data it finds when the row is activated.
        row->setOnActivate([this, season, i, start] { play(season, int(i), start); });
        auto* content = new QWidget(row);
        auto* contentLayout = new QHBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        contentLayout->setSpacing(14);
        auto* thumb = new QWidget(content);
        thumb->setFixedSize(150, 84);
        auto* thumbLayout = new QGridLayout(thumb);
        thumbLayout->setContentsMargins(0, 0, 0, 0);
        auto* image = new NetImage(episode.image(), NetImage::Fit::Cover, QStringLiteral("play_circle"), thumb);
        image->setRadius(8);
        thumbLayout->addWidget(image, 0, 0);
        if (saved) {
            auto* bar = new ProgressBar(saved->fraction(), thumb);
            bar->setObjectName(QStringLiteral("episodeProgress"));
            // Placed in the same grid cell as the image, so the bar lies over the picture's bottom
            // edge instead of below it.
            thumbLayout->addWidget(bar, 0, 0, Qt::AlignBottom);
        }
        contentLayout->addWidget(thumb);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QString heading = Tr::tr(lang, QStringLiteral("episode")) + QLatin1Char(' ') + QString::number(episode.episodeNum());
        if (!episode.title().isEmpty())
            heading += QStringLiteral("  ·  ") + episode.title();
        // Each line at the start side whatever its script (a Latin plot in an Arabic row).
        auto* title = new ClampedLabel(1, content);
        title->setObjectName(QStringLiteral("episodeTitle"));
        QFont tf = title->font();
        tf.setBold(true);
        title->setFont(tf);
        title->setFullText(heading);
        title->setToolTip(heading);
        texts->addWidget(title);
        if (!episode.duration().isEmpty()) {
            auto* duration = new QLabel(episode.duration(), content);
            duration->setObjectName(QStringLiteral("episodeDuration"));
            alignToStart(duration);
            texts->addWidget(duration);
        }
        if (!episode.plot().isEmpty()) {
            auto* plot = new ClampedLabel(2, content);
            plot->setFullText(episode.plot());
            texts->addWidget(plot);
        }
        // Pushes the texts to the top when the thumbnail is taller than they are.
        texts->addStretch(1);
        contentLayout->addLayout(texts, 1);
        auto* playIcon = new QLabel(Icons::glyph(QStringLiteral("play_arrow")), content);
        playIcon->setFont(Icons::font(26));
        contentLayout->addWidget(playIcon);
        row->setChild(content);
        lineLayout->addWidget(row, 1);
        lineLayout->addWidget(new DownloadButton(context(), downloadRequest(season, episode), true, line), 0,
                              Qt::AlignVCenter);
        m_episodeLayout->addWidget(line);
        line->show();
        rows.append(line);
    }

    // Only when a tile had the focus before, so a redraw does not pull it here from elsewhere on
    // the page. The first tile is offered in case the old season is gone.
    if (!keepSeason.isEmpty())
        restoreActionFocus(tiles, keepSeason, tiles.isEmpty() ? nullptr : tiles.first(), nullptr);
    // If the focused episode is not among the new rows, as after a change of season, no line
    // matches and the focus is not set here.
    if (!keepEpisode.isEmpty()) {
        for (QWidget* line : rows) {
            if (line->objectName() == keepEpisode) {
                FocusTile* target = keepOnDownload ? line->findChild<FocusTile*>(QStringLiteral("downloadButton"))
                                                   : line->findChild<FocusTile*>(QStringLiteral("episodeRow"));
                restoreActionFocus({target}, QString(), nullptr, target);
                break;
            }
        }
    }
}

QList<QWidget*> SeriesDetailScreen::episodeRows() const
{
    QList<QWidget*> rows;
    for (int i = 0; i < m_episodeLayout->count(); ++i) {
        // Stretch items have no widget and are skipped, here and in seasonTiles(), whose row ends
        // with one.
        if (QWidget* line = m_episodeLayout->itemAt(i)->widget())
            rows.append(line->findChild<FocusTile*>(QStringLiteral("episodeRow")));
    }
    return rows;
}

QList<QWidget*> SeriesDetailScreen::seasonTiles() const
{
    QList<QWidget*> tiles;
    QLayout* layout = m_seasons->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget* w = layout->itemAt(i)->widget())
            tiles.append(w);
    }
    return tiles;
}

void SeriesDetailScreen::selectSeason(qint64 season)
{
    // Nothing is rebuilt for the season already shown, so play(), which calls this each time,
    // usually leaves the rows and their focus untouched.
    if (m_season == season)
        return;
    m_season = season;
    renderActions();
    renderEpisodes();
}

// Makes one item for each episode, in the same order, so an index into the episode list is also
// valid in the result.
QList<PlayItem> SeriesDetailScreen::playItems(qint64 season, const QList<Episode>& episodes) const
{
    const QString lang = languageCode();
    std::shared_ptr<CatalogSource> api = context().state ? context().state->source() : nullptr;
    QList<PlayItem> items;
    items.reserve(episodes.size());
    for (const Episode& episode : episodes) {
        PlayItem item;
        item.title = m_series.name() + QStringLiteral(" - ") + Tr::tr(lang, QStringLiteral("season")) + QLatin1Char(' ')
            + QString::number(season) + QStringLiteral(" - ") + Tr::tr(lang, QStringLiteral("episode"))
            + QLatin1Char(' ') + QString::number(episode.episodeNum());
        // Without a source the item is still added, with its ref unset, because leaving it out
        // would shift the indexes after it.
        if (api)
            item.ref = api->episodeRef(episode.id(), episode.ext());
        item.progressKey = episodeKey(episode);
        // Saved with its episode and season, which resumeTarget() later needs to find its place;
        // the favourite button saves the series alone.
        item.saved = SavedItem::series(m_series, episode, season);
        items.append(item);
    }
    return items;
}

DownloadRequest SeriesDetailScreen::downloadRequest(qint64 season, const Episode& episode) const
{
    const QString lang = languageCode();
    AppState* app = context().state;
    const std::optional<Account> account = app ? app->current() : std::nullopt;
    std::shared_ptr<CatalogSource> api = app ? app->source() : nullptr;
    DownloadRequest request;
    // Account "a" and episode 501 give "a:episode:501"; the account id separates equal episode ids
    // of different playlists.
    request.key = (account ? account->id() : QString()) + QStringLiteral(":episode:") + episode.id();
    request.url = api ? api->resolve(api->episodeRef(episode.id(), episode.ext())) : QString();
    if (api)
        request.headers = api->requestHeaders(api->episodeRef(episode.id(), episode.ext()));
    request.extension = episode.ext();
    request.title = m_series.name();
    request.subtitle = Tr::tr(lang, QStringLiteral("season")) + QLatin1Char(' ') + QString::number(season)
        + QStringLiteral(" - ") + Tr::tr(lang, QStringLiteral("episode")) + QLatin1Char(' ')
        + QString::number(episode.episodeNum());
    request.image = poster();
    request.progressKey = episodeKey(episode);
    const qint64 connections = app && app->userInfo() ? app->userInfo()->maxConnections() : 0;
    // An unknown limit or 0 gives 1, 3 stays 3 and 8 is cut to 4.
    request.connections = connections > 0 ? int(qMin<qint64>(connections, 4)) : 1;
    return request;
}

void SeriesDetailScreen::play(qint64 season, int index, std::optional<std::chrono::milliseconds> start)
{
    if (!m_info)
        return;
    const QList<Episode> episodes = m_info->seasons().value(season);
    // The handlers hold an index from an earlier render, and a reload may have shortened the
    // season since; an index out of range plays nothing.
    if (index < 0 || index >= episodes.size())
        return;
    // The continue button may point into another season than the one shown. Switching first means
    // the page shows the season being played when the user returns.
    selectSeason(season);
    requestPlay(playItems(season, episodes), index, start);
}
