#pragma once

#include <QtGlobal>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an XMLTV reader hands on, one element at a time. The texts are UTF-8 as the document
// holds them (entities and CDATA resolved, surrounding white space trimmed). The records are
// reused from one callback to the next: a receiver copies what it keeps.

// A text of the guide with its language ("lang" attribute; empty when none).
struct XmltvText
{
    std::string lang;
    std::string text;
};

// <channel id="..."> with its <display-name>s in document order.
struct XmltvChannel
{
    std::string id;
    std::vector<std::string> displayNames;
};

// <programme start="..." stop="..." channel="...">: times as UTC epoch seconds; stop is
// absent when the attribute is missing or unreadable, or not after start.
struct XmltvProgramme
{
    std::string channel;
    qint64 start = 0;
    std::optional<qint64> stop;
    std::vector<XmltvText> titles;
    std::vector<XmltvText> descriptions;
};

// The UTC instant of an XMLTV time: "YYYYMMDDhhmmss", seconds or minutes and seconds may be
// left out, followed (with or without a space) by an offset "+hhmm", "+hh:mm", "-hhmm",
// "Z" or none (UTC). Absent when the text is not such a time.
std::optional<qint64> parseXmltvTime(std::string_view text);

// The text in the language wanted (the same primary language: "ar" takes "ar", "ara" is not
// taken, "ar-EG" is), else the first one; null when there is none.
const XmltvText* preferredText(const std::vector<XmltvText>& texts, std::string_view language);
