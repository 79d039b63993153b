#pragma once

#include "platform/platform_services.h"

#include <QString>
#include <functional>

class AppFlow;
class AppState;
class Downloads;
class GuideData;
class Navigator;
class Recorder;
class RecordingScheduler;
class RecordingStore;
class ReminderStore;
class ObservableCounter;
class Settings;

// What every screen is given by the root: the observable objects, the platform services, the
// screen stack and the app flow. Screens never reach these through globals. Nothing here is owned.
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
    // Where screens send what the user did that changes which screen shows (sign-in, a playlist
    // switched or deleted, ...); set by the root. Null where no flow runs (some screen tests).
    AppFlow* flow = nullptr;
    // The current playlist's stored programme guide; null where none is kept (some screen
    // tests): screens then use the server's short programme call only.
    GuideData* guide = nullptr;
    // The current playlist's programme reminders (owned by the root); null where none are
    // kept: the programme card then offers no reminder.
    ReminderStore* reminders = nullptr;
    // The current playlist's recordings and the recorder that makes them (owned by the root);
    // null where none are kept: the player then offers no recording.
    RecordingStore* recordings = nullptr;
    Recorder* recorder = nullptr;
    // Records programmes planned from the guide (owned by the root); null where none are
    // kept: the programme card then offers no Record.
    RecordingScheduler* scheduler = nullptr;
};
