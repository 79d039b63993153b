#pragma once

#include "json.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// An update notice of the provider panel: optional (can be put off) or forced.
struct PanelUpdate
{
    bool force = false;
    QString title;
    QString text;
    QString url;
    QString min;  // the lowest version still supported, as the panel writes it

    // Absent unless an object; an object always gives a notice. force: "mode" is "force".
    static std::optional<PanelUpdate> fromJson(const Json& value);
    // {"mode": "force"|"optional", "title", "text", "url", "min"}, all text.
    QJsonObject toJson() const;
    // A stable text that tells notices apart ("{mode: force, title: ..., min: ...}"); a
    // dismissed notice is remembered by it.
    QString key() const;
    friend bool operator==(const PanelUpdate&, const PanelUpdate&) = default;
};
