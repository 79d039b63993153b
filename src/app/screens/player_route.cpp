#include "screens/player_route.h"

#include "screens/navigator.h"
#include "screens/player_screen.h"

QCoro::Task<> playerRoute(AppContext context, QList<PlayItem> items, int index, bool live,
                          std::optional<std::chrono::milliseconds> start)
{
    if (!context.navigator || items.isEmpty())
        co_return;
    // The navigator shows screens without transitions: the player opens and closes at once.
    auto* screen = new PlayerScreen(context, std::move(items), index, live, start);
    co_await context.navigator->pushAndWait(screen);
}
