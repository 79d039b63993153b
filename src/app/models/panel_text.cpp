/*
 * Lenient readers for panel values; the integer and list readers build on panelText, so its number
 * form decides what they see.
 */
#include "panel_text.h"

#include "coerce.h"

QString panelText(const Json& value)
{
    QString text = value.textForm();
    // A number printed as "5.0" becomes "5", which panelInt can parse; the string "5.0" stays as
    // it is.
    if (value.isNumber() && text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

bool panelFlag(const Json& value)
{
    return value.isBool() && value.toBool();
}

std::optional<qint64> panelInt(const Json& value)
{
    if (value.isMissing())
        return std::nullopt;
    return parseInteger(panelText(value));
}

QStringList panelBackups(const Json& value)
{
    QStringList backups;
    for (const Json& element : value.array()) {
        const QString text = panelText(element).trimmed();
        if (!text.isEmpty())
            backups.append(text);
    }
    return backups;
}
