#pragma once

#include <QString>
#include <QStringList>

// Built-in configuration.
namespace Config {

// The version text the panel and the about box show.
inline constexpr const char* version = "1.0.3";

// Base addresses of the provider panel, in failover order. Empty: every panel step is skipped.
QStringList panelBaseUrls();

// Whether a panel address is configured.
bool hasPanel();

} // namespace Config
