#pragma once

#include "platform/platform_services.h"

#include <QString>
#include <functional>

class AppState;
class Downloads;
class Navigator;
class ObservableCounter;
class Settings;

// What every screen is given by the root: the observable objects, the platform services and
// the screen stack. Screens never reach these through globals. Nothing here is owned.
struct AppContext
{
    Settings* settings = nullptr;
    AppState* state = nullptr;
    PlatformServices services;
    Navigator* navigator = nullptr;
    // Goes up each time the user returns to the Live section (owned by the shell's root).
    ObservableCounter* liveTabEntered = nullptr;
    // Switches the shell to a section ("live", "movie", "series", ...); set by the shell.
    std::function<void(const QString&)> goToTab;
    // The download manager; null when the platform has no download service.
    Downloads* downloads = nullptr;
};
