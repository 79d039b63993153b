/*
 * Fetches one film's details asynchronously and draws them, with its buttons, on the detail
 * layout. The constructor starts load(), whose callback stores m_info and calls render(), which
 * fills the content and then builds the buttons. Until m_info is set, render() and renderActions()
 * return at once, so an early notification draws nothing. Later library or settings changes
 * rebuild only the buttons, which read the saved position and favourite state afresh from
 * AppState. The play, resume and start-over buttons all go through play() to requestPlay().
 */
#include "screens/library/movie_detail_screen.h"

#include "l10n.h"
#include "screens/downloads/download_button.h"
#include "screens/library/action_button.h"
#include "screens/library/detail_layout.h"
#include "screens/library/detail_focus.h"
#include "services/app_state.h"
#include "services/browse/require_client.h"
#include "services/catalog_source.h"
#include "services/settings.h"
#include "widgets/browse/async_view.h"

#include <QEvent>
#include <QPointer>

namespace {

// Both parameters are taken by value because a coroutine keeps its own copies of them; references
// could dangle while the request is still waiting and load() has returned.
QCoro::Task<VodInfo> fetchInfo(std::shared_ptr<CatalogSource> api, QString id)
{
    co_return co_await requireClient(api).vodInfo(id);
}


} // namespace

MovieDetailScreen::MovieDetailScreen(AppContext context, VodStream stream, QWidget* parent)
    : DetailScreen(context, parent)
    , m_stream(std::move(stream))
{
    setObjectName(QStringLiteral("movieDetailScreen"));
    // m_stream must be set by now, since load() requests its id. Called from this constructor, the
    // virtual load() resolves to this class's version.
    load();
}

MovieDetailScreen::~MovieDetailScreen() = default;

// The actions show the film's resume position and whether it is a favourite.
void MovieDetailScreen::renderSettings()
{
    // The buttons are the only text translated here; the facts go to the layout under keys such as
    // "genre", so the content is left alone.
    renderActions();
}

void MovieDetailScreen::renderLibrary()
{
    renderActions();
}

bool MovieDetailScreen::showsProgress(const QString& key) const
{
    // An exact match: with stream id 42 only "movie:42" counts, not "movie:421".
    return key == progressKey();
}

QString MovieDetailScreen::libraryKind() const
{
    return QStringLiteral("movie");
}

QString MovieDetailScreen::progressKey() const
{
    return QStringLiteral("movie:") + m_stream.id();
}

void MovieDetailScreen::load()
{
    std::shared_ptr<CatalogSource> api = context().state ? context().state->source() : nullptr;
    // The page's view, a child of this page, drops the result once it is gone.
    page()->setPending<VodInfo>(fetchInfo(api, m_stream.id()), [this](const VodInfo& info) {
        // Stored before render(), which does nothing while m_info is empty.
        m_info = info;
        render();
    });
    whenSettled(page(), this, [this] { emit loaded(); });
}

void MovieDetailScreen::render()
{
    if (!m_info)
        return;
    const VodInfo& info = *m_info;
    DetailContent content;
    content.title = m_stream.name();
    content.poster = info.image().isEmpty() ? m_stream.icon() : info.image();
    content.backdrop = info.backdrop();
    if (!info.releaseDate().isEmpty())
        content.chips.append(info.releaseDate());
    if (!info.duration().isEmpty())
        content.chips.append(info.duration());
    // The details' rating wins whenever it is present, even as 0: details 0 and list 7.5 give no
    // chip, while a missing details rating lets "★ 7.5" through.
    const std::optional<double> rating = info.rating() ? info.rating() : m_stream.rating();
    if (rating && *rating > 0)
        content.chips.append(QStringLiteral("★ ") + QString::number(*rating, 'f', 1));
    content.facts = {{QStringLiteral("genre"), info.genre()},
                     {QStringLiteral("director"), info.director()},
                     {QStringLiteral("cast"), info.cast()}};
    content.plot = info.plot();
    detail()->setContent(content);
    renderActions();
}

void MovieDetailScreen::renderActions()
{
    if (!m_info)
        return;
    const QString lang = languageCode();
    AppState* app = context().state;
    QWidget* host = detail()->actionHost();
    // Read while the old buttons still stand. Focus is carried over by object name, so a button
    // has to keep its name from one rebuild to the next.
    const QString keep = focusedChildName(host);
    QList<QWidget*> actions;
    const std::optional<Progress> saved = app ? app->progressOf(progressKey()) : std::nullopt;
    FocusTile* primary = nullptr;
    if (saved) {
        // The position is fixed when the button is built; a newer one reaches it only through the
        // next renderActions().
        const auto start = saved->position();
        auto* resume = new ActionButton(QStringLiteral("play_arrow"),
                                        Tr::tr(lang, QStringLiteral("resumeFrom")) + QLatin1Char(' ')
                                            + formatDuration(saved->positionMs()),
                                        true, [this, start] { play(start); }, host);
        resume->setObjectName(QStringLiteral("resumeButton"));
        auto* over = new ActionButton(QStringLiteral("replay"), Tr::tr(lang, QStringLiteral("startOver")), false,
                                      [this] { play(std::nullopt); }, host);
        over->setObjectName(QStringLiteral("startOverButton"));
        actions << resume << over;
        primary = resume;
    } else {
        auto* playButton = new ActionButton(QStringLiteral("play_arrow"), Tr::tr(lang, QStringLiteral("play")), true,
                                            [this] { play(std::nullopt); }, host);
        playButton->setObjectName(QStringLiteral("playButton"));
        actions << playButton;
        primary = playButton;
    }
    const bool favorite = app && app->isFavorite(QStringLiteral("movie"), m_stream.id());
    auto* fav = new ActionButton(favorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                                 Tr::tr(lang, favorite ? QStringLiteral("removeFavorite") : QStringLiteral("addFavorite")),
                                 false,
                                 [this] {
                                     if (context().state)
                                         context().state->toggleFavorite(SavedItem::movie(m_stream));
                                 },
                                 host);
    fav->setObjectName(QStringLiteral("favoriteButton"));
    actions << fav;
    actions << new DownloadButton(context(), downloadRequest(), false, host);
    // Focus given to the page itself (the navigator does so when the widget that had it is
    // gone, as after the player) goes to its main action.
    showActions(actions, primary, keep);
}

PlayItem MovieDetailScreen::playItem() const
{
    std::shared_ptr<CatalogSource> api = context().state ? context().state->source() : nullptr;
    // The details' extension is preferred; before they arrive, or when theirs is empty, the list
    // entry's is used. downloadRequest() follows the same rule, so both address the same file.
    const QString ext = m_info && !m_info->ext().isEmpty() ? m_info->ext() : m_stream.ext();
    PlayItem item;
    item.title = m_stream.name();
    if (api)
        item.ref = api->movieRef(m_stream.id(), ext);
    item.progressKey = progressKey();
    item.saved = SavedItem::movie(m_stream);
    item.frameRate = m_info ? m_info->fps() : std::nullopt;
    return item;
}

DownloadRequest MovieDetailScreen::downloadRequest() const
{
    AppState* app = context().state;
    const std::optional<Account> account = app ? app->current() : std::nullopt;
    std::shared_ptr<CatalogSource> api = app ? app->source() : nullptr;
    const QString ext = m_info && !m_info->ext().isEmpty() ? m_info->ext() : m_stream.ext();
    DownloadRequest request;
    // The account id keeps equal stream ids of two playlists apart: account "a" and stream 42 give
    // "a:movie:42".
    request.key = (account ? account->id() : QString()) + QStringLiteral(":movie:") + m_stream.id();
    request.url = api ? api->resolve(api->movieRef(m_stream.id(), ext)) : QString();
    if (api)
        request.headers = api->requestHeaders(api->movieRef(m_stream.id(), ext));
    request.extension = ext;
    request.title = m_stream.name();
    request.image = m_info && !m_info->image().isEmpty() ? m_info->image() : m_stream.icon();
    request.progressKey = progressKey();
    const qint64 connections = app && app->userInfo() ? app->userInfo()->maxConnections() : 0;
    // Kept within 1 to 4: an unknown limit or 0 gives 1, 2 stays 2 and 10 becomes 4. The minimum
    // is taken as qint64, so a huge value is cut before it is narrowed to int.
    request.connections = connections > 0 ? int(qMin<qint64>(connections, 4)) : 1;
    return request;
}

void MovieDetailScreen::play(std::optional<std::chrono::milliseconds> start)
{
    // A film is a list of one, hence index 0. An empty start means from the beginning.
    requestPlay({playItem()}, 0, start);
}

void MovieDetailScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        detail()->update();
}
