/*
 * Reads, writes and identifies the panel's update notice.
 */
#include "panel_update.h"

#include "panel_text.h"

std::optional<PanelUpdate> PanelUpdate::fromJson(const Json& value)
{
    if (!value.isObject())
        return std::nullopt;
    const Json mode = value[u"mode"];
    // The match is exact: "Force", true or a missing mode gives an optional notice.
    return PanelUpdate{mode.isString() && mode.string() == QLatin1String("force"), panelText(value[u"title"]),
                       panelText(value[u"text"]), panelText(value[u"url"]), panelText(value[u"min"])};
}

QJsonObject PanelUpdate::toJson() const
{
    return {{QStringLiteral("mode"), force ? QStringLiteral("force") : QStringLiteral("optional")},
            {QStringLiteral("title"), title},
            {QStringLiteral("text"), text},
            {QStringLiteral("url"), url},
            {QStringLiteral("min"), min}};
}

QString PanelUpdate::key() const
{
    // One call fills all five places in a single pass, so a "%1" inside the title stays as text;
    // chained calls would replace it with a later value.
    return QStringLiteral("{mode: %1, title: %2, text: %3, url: %4, min: %5}")
        .arg(force ? QStringLiteral("force") : QStringLiteral("optional"), title, text, url, min);
}
