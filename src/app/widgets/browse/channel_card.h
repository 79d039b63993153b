#pragma once

#include "models/saved_item.h"

#include <QWidget>
#include <functional>

class FocusTile;
class NetImage;

// A saved live channel on the home tab: its logo in a tile (radius 18, focus scale 1.04,
// padding 14, with shadow; contain fit, live-TV fallback) and its name under it on one line.
class ChannelCard : public QWidget
{
    Q_OBJECT

public:
    ChannelCard(const SavedItem& channel, std::function<void()> onTap, QWidget* parent = nullptr);

    FocusTile* tile() const { return m_tile; }
    const SavedItem& channel() const { return m_channel; }

private:
    SavedItem m_channel;
    FocusTile* m_tile = nullptr;
};
