#pragma once

#include <QString>
#include <QStringList>

// Built-in configuration.
namespace Config {

// The version text the panel and the about box show.
inline constexpr const char* version = "1.0.3";

// A guide reminder fires this long before its programme starts.
inline constexpr int reminderLeadSeconds = 5 * 60;
// At start, a reminder whose programme started while the program was closed is still shown
// (once) when it started at most this long ago.
inline constexpr int reminderMissedWindowSeconds = 3 * 3600;

// The provider panel. The built-in values come from the build (CMake cache variables
// CORVEL_PANEL_URLS and CORVEL_PANEL_KEY), held masked in the program and unmasked once, on
// first use. Without a rebuild they are overridden, in this order of strength:
//   1. the environment variables CORVEL_PANEL_URLS (addresses separated by commas) and
//      CORVEL_PANEL_KEY; a variable that is set but empty overrides with nothing;
//   2. the file panel.conf in the program's config folder (~/.config/corvel-player), lines
//      "urls = a,b" and "key = ..." ("#" starts a comment);
//   3. the built-in values.
// No address (the usual build) switches the whole panel off: nothing of it is requested.
// panel.conf may also set "sync_interval_s = N": the periodic assignment check every N
// seconds (1 to 86400) instead of every 60.

// Base addresses of the provider panel, in failover order.
QStringList panelBaseUrls();
// The application key sent with every panel request. A secret: never log it.
QString panelAppKey();
// Whether a panel address is configured (the first address is not empty).
bool hasPanel();

// The interval of the periodic assignment check, in milliseconds (60 s unless panel.conf
// sets another).
int panelSyncIntervalMs();

// Replaces the panel addresses and key for the rest of the run (tests and tools); the
// check's interval stays.
void setPanel(QStringList urls, QString key);
// Reads the configuration again from the file and the environment (tests).
void reloadPanel();

// The built-in values as the build stored them (what the overrides start from).
QStringList builtInPanelUrls();
QString builtInPanelKey();

// Where the configuration file is read from.
QString panelConfigPath();

} // namespace Config
