#include "screens/player/player_route.h"

#include "screens/navigator.h"
#include "screens/player/player_screen.h"

#include <QCoro/QCoroSignal>
#include <memory>

QCoro::Task<> playerRoute(AppContext context, QList<PlayItem> items, int index, bool live,
                          std::optional<std::chrono::milliseconds> start,
                          std::shared_ptr<ChannelCategories> categories)
{
    if (!context.navigator || items.isEmpty())
        co_return;
    // The navigator shows screens without transitions: the player opens and closes at once.
    PlayerScreen::Options options;
    options.categories = std::move(categories);
    auto* screen = new PlayerScreen(context, std::move(items), index, live, start, std::move(options));
    // The wait is on an object of our own: a queued wait on the screen's destroyed() would
    // never arrive (events posted to an object being destroyed are dropped with it).
    auto closed = std::make_unique<QObject>();
    QObject::connect(screen, &QObject::destroyed, closed.get(),
                     [notifier = closed.get()] { notifier->setObjectName(QStringLiteral("closed")); });
    context.navigator->push(screen);
    co_await qCoro(closed.get(), &QObject::objectNameChanged);
}
