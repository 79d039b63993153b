/*
 * Reads a reseller's hosts, dropping incomplete entries without losing the others.
 */
#include "reseller_info.h"

#include "panel_text.h"

QList<PanelHost> PanelHost::listFromJson(const Json& value)
{
    QList<PanelHost> hosts;
    for (const Json& element : value.array()) {
        if (!element.isObject())
            continue;
        const std::optional<qint64> id = panelInt(element[u"id"]);
        const QString url = panelText(element[u"url"]);
        // This tests whether an id was read, not its value, so a host with id 0 is kept.
        if (!id || url.isEmpty())
            continue;
        hosts.append(PanelHost{*id, url, panelBackups(element[u"backups"])});
    }
    return hosts;
}
