/*
 * Reads the settings into a new value on each call; options not assigned here keep their defaults.
 */
#include "screens/player/engine_settings.h"

#include "services/settings.h"

EngineOptions engineOptionsFrom(const Settings& settings)
{
    EngineOptions options;
    options.decoder = settings.decoder();
    options.audioLang = settings.audioLang();
    options.subLang = settings.subLang();
    options.language = settings.language();
    return options;
}
