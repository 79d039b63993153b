/*
 * Turns loosely typed JSON values and raw text into strings, integers, numbers and flags, giving
 * an absent result or a fallback where the text does not fit. Json values are first reduced to
 * their text form, and QJsonValue overloads convert to Json and join the same path. Both text
 * encodings end in two ASCII parsers, one for integers and one for floating point, which expect
 * trimmed input. Names are also cut to a byte limit. No state is kept between calls.
 */
#include "coerce.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimAscii(std::string_view s)
{
    while (!s.empty() && isAsciiSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isAsciiSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

// s is trimmed ASCII.
std::optional<qint64> integerOf(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    quint64 magnitude = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const quint64 digit = quint64(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 still fits in 64 bits, while 6 lowers
        // the limit to 1844674407370955160 and is refused.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        // The smallest qint64 has a magnitude one above the largest positive value, so it is
        // returned directly: converting 9223372036854775808 to qint64 and negating it would
        // overflow.
        return magnitude == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return qint64(magnitude);
}

// s is trimmed ASCII: [+-] (digits [. digits] | . digits) [(e|E) [+-] digits]
std::optional<double> numberOf(std::string_view s)
{
    bool negative = false;
    // std::from_chars does not accept a leading plus, so the sign is taken off here and applied at
    // the end.
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    size_t i = 0;
    const size_t n = s.size();
    size_t mantissaDigits = 0;
    bool leadingZeroOnly = true;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        if (s[i] != '0')
            leadingZeroOnly = false;
        ++i, ++mantissaDigits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i, ++mantissaDigits;
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, "." does not.
    // This also keeps out "inf" and "nan", which from_chars would accept.
    if (mantissaDigits == 0)
        return std::nullopt;
    bool negativeExponent = false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';
        if (i >= n || s[i] < '0' || s[i] > '9')
            return std::nullopt;
        while (i < n && s[i] >= '0' && s[i] <= '9')
            ++i;
    }
    if (i != n)
        return std::nullopt;
    double d = 0;
    const auto r = std::from_chars(s.data(), s.data() + n, d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large has no finite value.
        if (negativeExponent || leadingZeroOnly)
            d = 0.0;
        else
            return std::nullopt;
    } else if (r.ec != std::errc() || r.ptr != s.data() + n) {
        return std::nullopt;
    }
    if (!std::isfinite(d))
        return std::nullopt;
    return negative ? -d : d;
}

} // namespace

std::optional<qint64> parseInteger(QByteArrayView utf8)
{
    // Text with other characters goes through UTF-16, whose trimming also knows Unicode spaces: a
    // no-break space before "5" still gives 5.
    if (!isAscii(utf8))
        return parseInteger(QStringView(QString::fromUtf8(utf8)));
    return integerOf(trimAscii(std::string_view(utf8.data(), size_t(utf8.size()))));
}

std::optional<double> parseNumber(QByteArrayView utf8)
{
    if (!isAscii(utf8))
        return parseNumber(QStringView(QString::fromUtf8(utf8)));
    return numberOf(trimAscii(std::string_view(utf8.data(), size_t(utf8.size()))));
}

std::optional<qint64> parseInteger(QStringView text)
{
    // Trimming must precede the ASCII check, or a surrounding Unicode space would reject the text.
    text = text.trimmed();
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    return integerOf(std::string_view(ascii.constData(), size_t(ascii.size())));
}

std::optional<double> parseNumber(QStringView text)
{
    text = text.trimmed();
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    return numberOf(std::string_view(ascii.constData(), size_t(ascii.size())));
}

QString jsonText(const Json& value)
{
    return value.textForm();
}

QByteArrayView cappedName(QByteArrayView utf8)
{
    if (utf8.size() <= kMaxNameBytes)
        return utf8;
    qsizetype end = kMaxNameBytes;
    // utf8[end] is the first byte to be dropped. If a three-byte character starts at 1023, byte
    // 1024 is a continuation byte, so end moves back to 1023 and the whole character goes.
    while (end > 0 && (uchar(utf8[end]) & 0xC0) == 0x80)
        --end; // inside a character: cut before it
    return utf8.first(end);
}

QString jsonName(const Json& value)
{
    QString text = jsonText(value);
    // A UTF-16 unit takes at most three UTF-8 bytes.
    if (text.size() * 3 <= kMaxNameBytes)
        return text;
    const QByteArray utf8 = text.toUtf8();
    const QByteArrayView cut = cappedName(utf8);
    // An uncut name returns the existing string, which saves decoding it again.
    return cut.size() == utf8.size() ? text : QString::fromUtf8(cut);
}

// The fallback serves missing and unparsable values alike; a parsed 0 is returned as 0.
qint64 jsonInt(const Json& value, qint64 fallback)
{
    return jsonIntOpt(value).value_or(fallback);
}

std::optional<qint64> jsonIntOpt(const Json& value)
{
    if (value.isMissing())
        return std::nullopt;
    return parseInteger(QStringView(value.textForm()));
}

std::optional<double> jsonNumber(const Json& value)
{
    if (value.isMissing())
        return std::nullopt;
    return parseNumber(QStringView(value.textForm()));
}

QString jsonText(const QJsonValue& value)
{
    return Json::fromQJson(value).textForm();
}

qint64 jsonInt(const QJsonValue& value, qint64 fallback)
{
    return jsonIntOpt(Json::fromQJson(value)).value_or(fallback);
}

std::optional<qint64> jsonIntOpt(const QJsonValue& value)
{
    return jsonIntOpt(Json::fromQJson(value));
}

std::optional<double> jsonNumber(const QJsonValue& value)
{
    return jsonNumber(Json::fromQJson(value));
}

bool parseFlag(QByteArrayView utf8)
{
    // An integer settles the flag: "0" is false, "-1" true. "1.0" is no integer and ends up false.
    if (const std::optional<qint64> n = parseInteger(utf8))
        return *n != 0;
    const std::string_view s = trimAscii(std::string_view(utf8.data(), size_t(utf8.size())));
    return s.size() == 4 && QByteArrayView(s.data(), 4).compare("true", Qt::CaseInsensitive) == 0;
}

bool jsonFlag(const Json& value)
{
    if (value.isMissing())
        return false;
    return parseFlag(QByteArrayView(value.textForm().toUtf8()));
}
