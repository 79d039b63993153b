#pragma once

#include "json.h"

#include <QString>
#include <QStringList>
#include <optional>

// The reading rules of provider panel answers (which are loosely typed). None fails.
//   panelText  absent or null → ""; a string unchanged; a number its decimal text (an
//              integral one without a fraction part); a boolean "true" or "false"
//   panelFlag  true only for the JSON boolean true ("true" and 1 are false)
//   panelInt   panelText parsed as a decimal integer; absent when it does not parse
QString panelText(const Json& value);
bool panelFlag(const Json& value);
std::optional<qint64> panelInt(const Json& value);
// A list of addresses: empty unless an array; each element's panelText, trimmed, empty
// ones skipped, in order.
QStringList panelBackups(const Json& value);
