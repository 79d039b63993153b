#include "services/stored_json.h"

#include "platform/preferences.h"

#include <QJsonDocument>

std::optional<Json> readStoredJson(Preferences* preferences, const QString& key)
{
    const std::optional<QString> text = preferences->getString(key);
    if (!text)
        return std::nullopt;
    std::optional<Json> json = Json::tryParse(text->toUtf8());
    if (!json) {
        // Keep what could not be read, so a later version (or a person) can still recover it.
        preferences->setString(key + QStringLiteral(".unreadable"), *text);
        preferences->remove(key);
    }
    return json;
}

QString storedJsonText(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString storedJsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
