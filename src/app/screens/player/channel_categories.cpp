/*
 * Gives the abstract class's virtual destructor its one out-of-line definition.
 */
#include "screens/player/channel_categories.h"

ChannelCategories::~ChannelCategories() = default;
