#include "screens/library/movie_detail_screen.h"

#include "l10n.h"
#include "screens/downloads/download_button.h"
#include "screens/library/action_button.h"
#include "screens/library/detail_layout.h"
#include "screens/library/detail_focus.h"
#include "screens/navigator.h"
#include "screens/player/player_route.h"
#include "services/app_state.h"
#include "services/browse/require_client.h"
#include "services/settings.h"
#include "services/xtream_api.h"
#include "widgets/browse/async_view.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QCoro::Task<VodInfo> fetchInfo(std::shared_ptr<XtreamApi> api, QString id)
{
    co_return co_await requireClient(api).vodInfo(id);
}


} // namespace

MovieDetailScreen::MovieDetailScreen(AppContext context, VodStream stream, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_stream(std::move(stream))
{
    setObjectName(QStringLiteral("movieDetailScreen"));
    playFunction = [context](QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start) {
        QCoro::Task<> running = playerRoute(context, std::move(items), index, false, start);
        Q_UNUSED(running);
    };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_view = new AsyncView(nullptr, this);
    m_layout = new DetailLayout(
        [this] {
            if (m_context.navigator && m_context.navigator->contains(this))
                m_context.navigator->remove(this);
        },
        m_view->contentHost());
    m_view->setContent(m_layout);
    m_view->setOnRetry([this] { load(); });
    root->addWidget(m_view);
    m_view->setLanguage(languageCode());
    m_layout->setLanguage(languageCode());
    if (context.state) {
        // The actions show the film's resume position and whether it is a favourite.
        LibraryStore* library = context.state->library();
        connect(library, &LibraryStore::progressChanged, this, [this](const QString& key) {
            if (key == progressKey())
                renderActions();
        });
        connect(library, &LibraryStore::favoritesChanged, this, [this](const QString& kind) {
            if (kind == QLatin1String("movie"))
                renderActions();
        });
        connect(context.state->accountStore(), &AccountStore::currentChanged, this, &MovieDetailScreen::renderActions);
    }
    if (context.settings)
        connect(context.settings, &Settings::changed, this, [this] {
            m_view->setLanguage(languageCode());
            m_layout->setLanguage(languageCode());
            renderActions();
        });
    load();
}

MovieDetailScreen::~MovieDetailScreen() = default;

QString MovieDetailScreen::languageCode() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

QString MovieDetailScreen::progressKey() const
{
    return QStringLiteral("movie:") + m_stream.id();
}

void MovieDetailScreen::load()
{
    std::shared_ptr<XtreamApi> api = m_context.state ? m_context.state->api() : nullptr;
    QPointer<MovieDetailScreen> self(this);
    m_view->setPending<VodInfo>(fetchInfo(api, m_stream.id()), [self](const VodInfo& info) {
        if (!self)
            return;
        self->m_info = info;
        self->render();
    });
    whenSettled(m_view, this, [this] { emit loaded(); });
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
    const std::optional<double> rating = info.rating() ? info.rating() : m_stream.rating();
    if (rating && *rating > 0)
        content.chips.append(QStringLiteral("★ ") + QString::number(*rating, 'f', 1));
    content.facts = {{QStringLiteral("genre"), info.genre()},
                     {QStringLiteral("director"), info.director()},
                     {QStringLiteral("cast"), info.cast()}};
    content.plot = info.plot();
    m_layout->setContent(content);
    renderActions();
}

void MovieDetailScreen::renderActions()
{
    if (!m_info)
        return;
    const QString lang = languageCode();
    AppState* app = m_context.state;
    QWidget* host = m_layout->actionHost();
    const QString keep = focusedChildName(host);
    QList<QWidget*> actions;
    const std::optional<Progress> saved = app ? app->progressOf(progressKey()) : std::nullopt;
    FocusTile* primary = nullptr;
    if (saved) {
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
                                     if (m_context.state)
                                         m_context.state->toggleFavorite(SavedItem::movie(m_stream));
                                 },
                                 host);
    fav->setObjectName(QStringLiteral("favoriteButton"));
    actions << fav;
    actions << new DownloadButton(m_context, downloadRequest(), false, host);
    m_layout->setActions(actions);

    primary->setAutofocus(!m_focused);
    // Focus given to the page itself (the navigator does so when the widget that had it is
    // gone, as after the player) goes to its main action.
    setFocusProxy(primary);
    restoreActionFocus(actions, keep, primary, m_focused ? nullptr : primary);
    m_focused = true;
}

PlayItem MovieDetailScreen::playItem() const
{
    std::shared_ptr<XtreamApi> api = m_context.state ? m_context.state->api() : nullptr;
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
    AppState* app = m_context.state;
    const std::optional<Account> account = app ? app->current() : std::nullopt;
    std::shared_ptr<XtreamApi> api = app ? app->api() : nullptr;
    const QString ext = m_info && !m_info->ext().isEmpty() ? m_info->ext() : m_stream.ext();
    DownloadRequest request;
    request.key = (account ? account->id() : QString()) + QStringLiteral(":movie:") + m_stream.id();
    request.url = api ? api->resolve(api->movieRef(m_stream.id(), ext)) : QString();
    request.extension = ext;
    request.title = m_stream.name();
    request.image = m_info && !m_info->image().isEmpty() ? m_info->image() : m_stream.icon();
    request.progressKey = progressKey();
    const qint64 connections = app && app->userInfo() ? app->userInfo()->maxConnections() : 0;
    request.connections = connections > 0 ? int(qMin<qint64>(connections, 4)) : 1;
    return request;
}

void MovieDetailScreen::play(std::optional<std::chrono::milliseconds> start)
{
    if (playFunction)
        playFunction({playItem()}, 0, start);
}

void MovieDetailScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        m_layout->update();
}
