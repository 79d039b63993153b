#pragma once

#include "models/json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class Preferences;

// The stored JSON under key, or absent when nothing is stored. Text that is not JSON is kept
// aside under key + ".unreadable" and reads as absent, so that nothing is lost.
std::optional<Json> readStoredJson(Preferences* preferences, const QString& key);

// The compact JSON text a store keeps under its keys.
QString storedJsonText(const QJsonArray& array);
QString storedJsonText(const QJsonObject& object);
