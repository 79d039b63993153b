#pragma once

#include "models/play_item.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <chrono>
#include <optional>

// The one way into playback: pushes the full-screen player on the navigator with the play
// list, the index to start at, whether the items are live channels and an optional start
// position for the first item; live channels may come with the categories the channel list
// steps through. Completes when the player has closed.
class ChannelCategories;
QCoro::Task<> playerRoute(AppContext context, QList<PlayItem> items, int index, bool live,
                          std::optional<std::chrono::milliseconds> start = std::nullopt,
                          std::shared_ptr<ChannelCategories> categories = nullptr);
