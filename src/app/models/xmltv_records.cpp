/*
 * Parses XMLTV times into UTC epoch seconds and picks a text by language. parseXmltvTime() reads
 * fixed-width fields with digits(), checks their ranges, reads the optional offset and converts
 * the date through daysFromCivil(). It accepts a text only when it has been consumed to the end.
 */
#include "xmltv_records.h"

namespace {

// Reads exactly count digits. On failure value may be untouched or hold a part of the number, so
// callers must not use it then.
bool digits(std::string_view text, size_t at, size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146097 days. For 1970-01-01 the year becomes 1969, era 4, day of era
    // 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The month must be 1 to 12, as it indexes the table; the caller checks that first.
int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

} // namespace

std::optional<qint64> parseXmltvTime(std::string_view text)
{
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!digits(text, 0, 4, year) || !digits(text, 4, 2, month) || !digits(text, 6, 2, day))
        return std::nullopt;
    size_t at = 8;
    // hh, hhmm or hhmmss: as many pairs of digits as there are before the offset.
    int* const fields[] = {&hour, &minute, &second};
    for (int* field : fields) {
        // Read into a local, so that a failed pair such as "1x" leaves the field at 0. A single
        // leftover digit is then refused as a bad offset.
        int value;
        if (!digits(text, at, 2, value))
            break;
        *field = value;
        at += 2;
    }
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 60)
        return std::nullopt;
    while (at < text.size() && text[at] == ' ')
        ++at;
    int offset = 0;
    if (at < text.size()) {
        const char sign = text[at];
        if (sign == 'Z' && at + 1 == text.size()) {
            at = text.size();
        } else if (sign == '+' || sign == '-') {
            int oh, om;
            if (!digits(text, at + 1, 2, oh))
                return std::nullopt;
            size_t minutesAt = at + 3;
            if (minutesAt < text.size() && text[minutesAt] == ':')
                ++minutesAt;
            if (!digits(text, minutesAt, 2, om) || oh > 14 || om > 59)
                return std::nullopt;
            // "-0330" gives -(3 * 60 + 30) * 60 = -12600.
            offset = (oh * 60 + om) * 60 * (sign == '-' ? -1 : 1);
            at = minutesAt + 2;
        } else {
            return std::nullopt;
        }
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at != text.size())
        return std::nullopt;
    // The offset is subtracted because local time is ahead of UTC by it: "20240101120000 +0100" is
    // 19723 * 86400 + 43200 - 3600 = 1704106800.
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

const XmltvText* preferredText(const std::vector<XmltvText>& texts, std::string_view language)
{
    if (texts.empty())
        return nullptr;
    if (!language.empty()) {
        for (const XmltvText& t : texts) {
            const std::string_view lang(t.lang);
            // The sizes are compared before lang[language.size()] is read, which keeps the index
            // in range. For "en", "en-GB" matches and "eng" does not; case matters, and the first
            // match in document order wins.
            if (lang.size() >= language.size() && lang.compare(0, language.size(), language) == 0
                && (lang.size() == language.size() || lang[language.size()] == '-' || lang[language.size()] == '_'))
                return &t;
        }
    }
    return &texts.front();
}
