/*
 * Stacks a focusable tile with the channel's logo above a centred one-line name; activating the
 * tile runs the callback given at construction, and the card keeps its own copy of the channel.
 */
#include "widgets/browse/channel_card.h"

#include "widgets/controls/clamped_label.h"
#include "widgets/input/focus_tile.h"
#include "widgets/images/net_image.h"

#include <QLabel>
#include <QVBoxLayout>

ChannelCard::ChannelCard(const SavedItem& channel, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_channel(channel)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_tile = new FocusTile(this);
    m_tile->setObjectName(QStringLiteral("channelTile"));
    m_tile->setRadius(18);
    m_tile->setFocusScale(1.04);
    m_tile->setPadding(QMargins(14, 14, 14, 14));
    m_tile->setOnActivate(std::move(onTap));
    m_tile->setChild(new NetImage(channel.image(), NetImage::Fit::Contain, QStringLiteral("live_tv")));
    // Focus given to the card lands on the tile, the part that can be activated.
    setFocusProxy(m_tile);
    // One line, ending in an ellipsis at the card's own width (phone-sized windows make the
    // cards narrower).
    auto* name = new ClampedLabel(1, this);
    name->setObjectName(QStringLiteral("channelName"));
    name->setAlignment(Qt::AlignCenter);
    name->setFullText(channel.name());
    name->setToolTip(channel.name());
    // The stretch gives the tile the height the name doesn't need.
    layout->addWidget(m_tile, 1);
    layout->addWidget(name);
}
