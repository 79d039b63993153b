/*
 * Reads and writes the panel's message and welcome blocks under the same keys, so a written block
 * reads back equal. A block with nothing to show is reported as absent.
 */
#include "panel_message.h"

#include "panel_text.h"

std::optional<PanelMessage> PanelMessage::fromJson(const Json& value)
{
    if (!value.isObject())
        return std::nullopt;
    PanelMessage message{panelText(value[u"title"]), panelText(value[u"text"])};
    // Texts are not trimmed here: a title of one space is enough to keep the message.
    if (message.title.isEmpty() && message.text.isEmpty())
        return std::nullopt;
    return message;
}

QJsonObject PanelMessage::toJson() const
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("text"), text}};
}

std::optional<PanelWelcome> PanelWelcome::fromJson(const Json& value)
{
    if (!value.isObject())
        return std::nullopt;
    PanelWelcome welcome{panelText(value[u"title"]), panelText(value[u"text"]), panelText(value[u"image"])};
    // One filled field is enough, so a welcome with just an image is kept.
    if (welcome.title.isEmpty() && welcome.text.isEmpty() && welcome.image.isEmpty())
        return std::nullopt;
    return welcome;
}

QJsonObject PanelWelcome::toJson() const
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("text"), text}, {QStringLiteral("image"), image}};
}
