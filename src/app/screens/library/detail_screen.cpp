/*
 * Joins an AsyncView and a DetailLayout into the common base of the detail pages and routes
 * outside changes to the subclass. Library, account and settings signals end in renderLibrary or
 * renderSettings, after the subclass has been asked whether the change concerns it where the
 * signal carries a key or a kind. The subclass builds its actions and passes them to showActions,
 * which also settles the focus. Play requests go out through requestPlay.
 */
#include "screens/library/detail_screen.h"

#include "l10n.h"
#include "screens/library/detail_focus.h"
#include "screens/library/detail_layout.h"
#include "screens/navigator.h"
#include "screens/player/player_route.h"
#include "services/app_state.h"
#include "services/settings.h"
#include "widgets/browse/async_view.h"
#include "widgets/input/focus_tile.h"

#include <QMetaMethod>
#include <QVBoxLayout>

DetailScreen::DetailScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_view = new AsyncView(nullptr, this);
    m_layout = new DetailLayout(
        [this] {
            // Outside a navigator, or once the page has been removed from it, the back button does
            // nothing.
            if (m_context.navigator && m_context.navigator->contains(this))
                m_context.navigator->remove(this);
        },
        m_view->contentHost());
    m_view->setContent(m_layout);
    m_view->setOnRetry([this] { load(); });
    root->addWidget(m_view);
    m_view->setLanguage(languageCode());
    m_layout->setLanguage(languageCode());

    // The constructor only connects these handlers. They call pure virtual methods, which can't
    // run before the subclass is built; for the same reason load() isn't called here, and the
    // subclass has to start it.
    if (context.state) {
        LibraryStore* library = context.state->library();
        connect(library, &LibraryStore::progressChanged, this, [this](const QString& key) {
            if (showsProgress(key))
                renderLibrary();
        });
        connect(library, &LibraryStore::recentsChanged, this, [this](const QString& kind) {
            if (showsRecents() && kind == libraryKind())
                renderLibrary();
        });
        connect(library, &LibraryStore::favoritesChanged, this, [this](const QString& kind) {
            if (kind == libraryKind())
                renderLibrary();
        });
        connect(context.state->accountStore(), &AccountStore::currentChanged, this, [this] { renderLibrary(); });
    }
    if (context.settings)
        connect(context.settings, &Settings::changed, this, [this] {
            m_view->setLanguage(languageCode());
            m_layout->setLanguage(languageCode());
            renderSettings();
        });
}

DetailScreen::~DetailScreen() = default;

void DetailScreen::requestPlay(QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&DetailScreen::playRequested)))
        emit playRequested(std::move(items), index, start);
    else
        openPlayer(std::move(items), index, start);
}

QString DetailScreen::languageCode() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

void DetailScreen::showActions(const QList<QWidget*>& actions, QWidget* first, const QString& keep)
{
    m_layout->setActions(actions);
    if (auto* tile = qobject_cast<FocusTile*>(first))
        tile->setAutofocus(!m_focused);
    setFocusProxy(first);
    // On the first call an empty keep sends the focus to first. Later the last argument is null,
    // so when no action held the focus before the re-render, it stays where the user has moved it.
    restoreActionFocus(actions, keep, first, m_focused ? nullptr : first);
    m_focused = true;
}

void DetailScreen::openPlayer(QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start)
{
    // Nothing here waits for the player to finish; the task handle is simply dropped.
    QCoro::Task<> running = playerRoute(m_context, std::move(items), index, false, start);
    Q_UNUSED(running);
}
