#pragma once

#include <QString>
#include <QStringList>

// Built-in configuration.
namespace Config {

// The version text the panel and the about box show.
inline constexpr const char* version = "1.0.3";

// The speed-test host used unless the settings or the environment (CORVEL_SPEEDTEST_URL)
// name another, and the web speed-test page offered next to the test.
inline constexpr const char* speedTestUrl = "https://speed.cloudflare.com";
inline constexpr const char* speedTestPage = "https://fast.com";

// Base addresses of the provider panel, in failover order. Empty: every panel step is skipped.
QStringList panelBaseUrls();

// Whether a panel address is configured.
bool hasPanel();

} // namespace Config
