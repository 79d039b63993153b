#pragma once

#include "json.h"

#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

// The three reading rules of server and stored JSON. None of them fails.
//
//   text     absent or null → ""; any other value → its text form (Json::textForm)
//   integer  the text form parsed as a decimal integer (white space around and a leading
//            sign allowed; "5.0", "1e3", "0x10" and values beyond 64 bits do not parse)
//   number   absent or null → absent; otherwise the text form parsed as a decimal
//            floating-point number; unparsable (or not finite) → absent
//
// The QJsonValue overloads read documents that we store ourselves with the same rules.

QString jsonText(const Json& value);
qint64 jsonInt(const Json& value, qint64 fallback);
std::optional<qint64> jsonIntOpt(const Json& value);
std::optional<double> jsonNumber(const Json& value);

QString jsonText(const QJsonValue& value);
qint64 jsonInt(const QJsonValue& value, qint64 fallback);
std::optional<qint64> jsonIntOpt(const QJsonValue& value);
std::optional<double> jsonNumber(const QJsonValue& value);

// Names (of channels, movies, series, categories) longer than this many UTF-8 bytes are cut
// there, at a character boundary: real names stay under 200 characters, and a name of
// megabytes would stall every list that lays it out.
inline constexpr qsizetype kMaxNameBytes = 1024;
// The text rule for a name: jsonText, cut to kMaxNameBytes.
QString jsonName(const Json& value);
// The same cut on valid UTF-8.
QByteArrayView cappedName(QByteArrayView utf8);

// The parsing halves of the rules, on text.
std::optional<qint64> parseInteger(QStringView text);
std::optional<double> parseNumber(QStringView text);
// The same on UTF-8 bytes (used by the list decoders; no conversion for ASCII text).
std::optional<qint64> parseInteger(QByteArrayView utf8);
std::optional<double> parseNumber(QByteArrayView utf8);

// The flag rule (servers write a yes as 1, "1", true or "true"): a non-zero integer or the
// text "true" (any case) is true; anything else, absent included, is false.
bool jsonFlag(const Json& value);
bool parseFlag(QByteArrayView utf8);
