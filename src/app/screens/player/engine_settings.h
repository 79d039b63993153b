#pragma once

#include "player/engine_options.h"

class Settings;

// The engine options the user's settings choose: the decoder, the preferred audio and
// subtitle languages and the interface language, as they stand now.
EngineOptions engineOptionsFrom(const Settings& settings);
