#pragma once

#include "platform/platform_services.h"

class QMainWindow;

// The app's entry point, called by the host once the application object, the main window
// and the platform services exist. In this order: loads Settings, creates and loads
// AppState, starts the panel synchronisation without waiting for it, puts the root of the
// user interface (CorvelPlayerApp) into `window` and shows the window; then runs the event
// loop until the program ends and returns its exit code. libmpv is not touched here: the
// player loads it when a video first plays. The services and the window are the host's and
// must outlive the call. With a download service among the services, the download manager
// is created over it, started once the stored state is loaded and given to the screens.
int runApp(PlatformServices services, QMainWindow* window);
