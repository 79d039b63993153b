#include "list_decoder_p.h"

#include "coerce.h"
#include "json_ondemand_p.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// The list answers are the program's largest inputs (up to ~100 MB): each element is read
// field by field straight into its record, with the same reading rules as the records'
// fromJson, and the texts of the records land in shared blocks (TextBlocks, text_pack.h).
//
// simdjson's scan (stage 1) and its string unescaping run on the kernel it picks at run time
// for this CPU; what this file adds is the walk over the members. The walk is compiled once for
// each kernel (the build compiles this file with each kernel's instruction sets, see
// cmake/decoder_kernels.cmake) and list_decoder_dispatch.cpp runs the copy of simdjson's kernel.
// It looks at each value's raw token rather than asking simdjson to convert it: member names
// are compared as they stand in the input, a string without escapes is taken straight from
// the input, numbers are checked in place and only converted when a record reads them. Values
// of members no record reads are still checked, so that text that is not JSON fails as it
// would in Json::parse.

namespace {

using namespace JsonOnDemand;

// ---- fast paths of the reading rules ---------------------------------------------------------
//
// Most numbers in list answers are short plain integers ("1650000000", 101) or ratings with
// one decimal ("7.5"). These paths give exactly what the general code in coerce.cpp and
// json_ondemand.cpp gives, and leave every other text to it.

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of 1 to 18 ASCII digits and nothing else (no sign, no white space).
inline std::optional<qint64> plainDigits(std::string_view s)
{
    if (s.empty() || s.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : s) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A JSON number literal without an exponent ([-](0|[1-9]digits)[.digits]): true, and whether
// it is an integer. False for anything else, valid (an exponent) or not, which goes to
// checkedNumber.
inline bool isPlainNumber(std::string_view s, bool& integer)
{
    size_t i = !s.empty() && s.front() == '-' ? 1 : 0;
    const size_t n = s.size();
    if (i >= n || !isDigit(s[i]))
        return false;
    if (s[i] == '0') {
        ++i;
    } else {
        while (i < n && isDigit(s[i]))
            ++i;
    }
    integer = i == n;
    if (integer)
        return true;
    if (s[i] != '.' || ++i == n)
        return false;
    while (i < n && isDigit(s[i]))
        ++i;
    return i == n;
}

// "digits" or "digits.digits" with at most 15 digits in all, as a double. The digits form an
// exact integer and the power of ten is exact, so the one division rounds correctly and the
// result is the one the general parser gives.
inline std::optional<double> plainDecimal(std::string_view s)
{
    constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    qint64 mantissa = 0;
    int digits = 0;
    int decimals = -1; // digits after the point; -1 while there is no point
    for (const char c : s) {
        if (isDigit(c)) {
            mantissa = mantissa * 10 + (c - '0');
            if (++digits > 15)
                return std::nullopt;
            if (decimals >= 0)
                ++decimals;
        } else if (c == '.' && decimals < 0 && digits > 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || decimals == 0)
        return std::nullopt;
    return double(mantissa) / powers[decimals < 0 ? 0 : decimals];
}

// The members one record reads, by slot: each as its text form, except that a number
// written with a fraction or an exponent is kept as written and only turned into its text
// form when a text field needs it (the number rule reads the literal directly, and the
// integer rule never accepts such a number).
template <int S>
struct Slots
{
    std::array<std::string_view, S> text;
    std::array<bool, S> missing;   // absent or null
    std::array<bool, S> fraction;  // a number literal with a fraction or exponent
    mutable std::array<std::string, S> scratch;

    void reset()
    {
        text.fill(std::string_view());
        missing.fill(true);
        fraction.fill(false);
    }

    // The accessors run five times a record: their common paths are forced inline (GCC at -O2
    // keeps them as calls), the rare ones are kept out of line.
    Q_ALWAYS_INLINE QByteArrayView utf8(int i) const
    {
        if (Q_UNLIKELY(fraction[i]))
            return formatted(i);
        return QByteArrayView(text[i].data(), qsizetype(text[i].size()));
    }
    // The number rule.
    Q_ALWAYS_INLINE std::optional<double> number(int i) const
    {
        if (missing[i])
            return std::nullopt;
        if (!fraction[i]) {
            if (const std::optional<double> d = plainDecimal(text[i]))
                return d;
        }
        return otherNumber(i);
    }
    // The integer rule.
    Q_ALWAYS_INLINE qint64 integer(int i, qint64 fallback) const
    {
        if (missing[i] || fraction[i])
            return fallback;
        if (const std::optional<qint64> n = plainDigits(text[i]))
            return *n;
        return parseInteger(QByteArrayView(text[i].data(), qsizetype(text[i].size()))).value_or(fallback);
    }

private:
    Q_NEVER_INLINE QByteArrayView formatted(int i) const
    {
        scratch[i] = formatJsonDouble(numberValue(text[i])).toStdString();
        return QByteArrayView(scratch[i].data(), qsizetype(scratch[i].size()));
    }
    Q_NEVER_INLINE std::optional<double> otherNumber(int i) const
    {
        if (fraction[i]) {
            const double d = numberValue(text[i]);
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
        }
        return parseNumber(QByteArrayView(text[i].data(), qsizetype(text[i].size())));
    }
};

// ---- word-at-a-time scanning ----------------------------------------------------------------
//
// Keys and values are short; they are scanned and compared eight bytes at a time. simdjson's
// padding makes at least 64 bytes after the end of the document readable, and every token
// these functions look at ends before the document does, so reading up to seven bytes past a
// token stays inside the buffer. The bytes past the token are masked out.

constexpr quint64 lowBits = 0x0101010101010101ULL;
constexpr quint64 highBits = 0x8080808080808080ULL;

inline quint64 loadWord(const char* p)
{
    quint64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The bits of the first n bytes of a word in memory order (n < 8).
inline quint64 firstBytes(size_t n)
{
    if constexpr (std::endian::native == std::endian::little)
        return ~(~quint64(0) << (n * 8));
    else
        return ~(~quint64(0) >> (n * 8));
}

// True when one of the n bytes at p is a backslash.
inline bool hasBackslash(const char* p, size_t n)
{
    constexpr quint64 backslashes = lowBits * quint64('\\');
    for (;;) {
        quint64 x = loadWord(p) ^ backslashes; // a zero byte where the backslash is
        if (n < 8)
            x |= ~firstBytes(n);
        if (((x - lowBits) & ~x & highBits) != 0)
            return true;
        if (n <= 8)
            return false;
        p += 8;
        n -= 8;
    }
}

// The member names one record reads, found by their length and then compared word by word.
template <int S>
class KeyTable
{
public:
    static constexpr size_t maxLength = 31;
    static constexpr int perLength = 2;

    consteval explicit KeyTable(const std::array<std::string_view, S>& keys)
    {
        for (auto& candidates : m_byLength)
            candidates.fill(-1);
        for (int i = 0; i < S; ++i) {
            const std::string_view key = keys[i];
            if (key.empty() || key.size() > maxLength)
                throw "a record key must have 1 to 31 characters";
            for (size_t at = 0; at < key.size(); ++at) {
                if (key[at] == '"' || key[at] == '\\')
                    throw "a record key is compared as it stands in the input";
                m_text[i][at] = key[at];
            }
            auto& candidates = m_byLength[key.size()];
            int free = 0;
            while (free < perLength && candidates[free] >= 0)
                ++free;
            if (free == perLength)
                throw "too many record keys of the same length";
            candidates[free] = qint8(i);
        }
    }

    // The slot of the n bytes at raw, or -1.
    int find(const char* raw, size_t n) const
    {
        if (n > maxLength)
            return -1;
        for (const qint8 slot : m_byLength[n]) {
            if (slot < 0)
                return -1;
            if (equal(raw, m_text[slot].data(), n))
                return slot;
        }
        return -1;
    }

    // The slot of an unescaped key, or -1.
    int find(std::string_view key) const
    {
        if (key.size() > maxLength)
            return -1;
        for (const qint8 slot : m_byLength[key.size()]) {
            if (slot < 0)
                return -1;
            if (std::memcmp(key.data(), m_text[slot].data(), key.size()) == 0)
                return slot;
        }
        return -1;
    }

private:
    // key is zero-filled to a multiple of eight bytes.
    static bool equal(const char* raw, const char* key, size_t n)
    {
        for (;;) {
            quint64 x = loadWord(raw) ^ loadWord(key);
            if (n < 8)
                x &= firstBytes(n);
            if (x != 0)
                return false;
            if (n <= 8)
                return true;
            raw += 8;
            key += 8;
            n -= 8;
        }
    }

    std::array<std::array<char, maxLength + 1>, S> m_text{};
    std::array<std::array<qint8, perLength>, maxLength + 1> m_byLength{};
};

// ---- reading members ---------------------------------------------------------------------

// A value's token: from its first byte to the next structural character, white space
// excluded.
inline std::string_view valueToken(od::value& value)
{
    std::string_view token = value.raw_json_token();
    while (!token.empty()) {
        const char c = token.back();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        token.remove_suffix(1);
    }
    return token;
}

// The length of a member name as it stands in the input: raw points after its opening quote,
// value at the first byte of the member's value (the name's closing quote, white space and
// the colon lie between).
inline size_t rawKeyLength(const char* raw, const char* value)
{
    const char* at = value - 1;
    while (*at != ':')
        --at;
    --at;
    while (*at != '"')
        --at;
    return size_t(at - raw);
}

inline bool isLiteral(std::string_view token)
{
    return token == "true" || token == "false" || token == "null";
}

inline bool isNumberStart(char c)
{
    return isDigit(c) || c == '-';
}

// The nesting level of a record's member values: the answer's array, the record, the value.
constexpr int MemberDepth = 3;

// Reads one member's value into slot i. The common kinds come first. This and skipScalar are
// forced inline: called, they cost the member loop several milliseconds per 100k records.
template <int S>
Q_ALWAYS_INLINE void readText(od::value& value, std::string_view token, Slots<S>& row, int i)
{
    row.missing[i] = false;
    row.fraction[i] = false;
    const char first = token.front();
    if (first == '"') {
        // The scan has checked the string's extent and its UTF-8: a string without escapes
        // is the bytes between its quotes.
        if (token.size() >= 2 && !hasBackslash(token.data() + 1, token.size() - 2))
            row.text[i] = token.substr(1, token.size() - 2);
        else
            row.text[i] = value.get_string();
    } else if (isNumberStart(first)) {
        bool integer = false;
        row.text[i] = isPlainNumber(token, integer) ? token : checkedNumber(token, integer);
        row.fraction[i] = !integer;
    } else if (first == 't' || first == 'f' || first == 'n') {
        if (!isLiteral(token))
            throw JsonError("invalid literal");
        row.missing[i] = first == 'n';
        row.text[i] = first == 'n' ? std::string_view() : token;
    } else {
        const QByteArray json = buildValue(value, MemberDepth).toJsonText();
        row.scratch[i].assign(json.constData(), size_t(json.size()));
        row.text[i] = row.scratch[i];
    }
}

inline void check(simdjson::error_code error)
{
    if (error)
        throw simdjson::simdjson_error(error);
}

// Checks a scalar the record does not read, building nothing; false when the value is an
// array or an object.
Q_ALWAYS_INLINE bool skipScalar(od::value& value, std::string_view token)
{
    const char first = token.front();
    if (first == '"') {
        if (token.size() < 2 || hasBackslash(token.data() + 1, token.size() - 2))
            (void)std::string_view(value.get_string()); // checks the escapes
    } else if (isNumberStart(first)) {
        bool integer = false;
        if (!isPlainNumber(token, integer))
            checkedNumber(token, integer); // throws when it is not a number
    } else if (first == 't' || first == 'f' || first == 'n') {
        if (!isLiteral(token))
            throw JsonError("invalid literal");
    } else {
        return false;
    }
    return true;
}

// Checks a member the record does not read. Arrays of scalars (lists of category ids, say)
// are checked in place; anything deeper goes to validateValue.
inline void skipValue(od::value& value, std::string_view token)
{
    if (skipScalar(value, token))
        return;
    if (token.front() != '[') {
        validateValue(value, MemberDepth);
        return;
    }
    for (auto element : value.get_array()) {
        check(element.error());
        od::value& item = element.value_unsafe();
        if (!skipScalar(item, valueToken(item)))
            validateValue(item, MemberDepth + 1);
    }
}

// Reads a list answer: keys names the members by slot; add appends the record built from the
// fields of one object element.
template <typename Record, int S, typename Add>
QList<Record> decodeArray(QByteArray body, const KeyTable<S>& keys, Add add)
{
    simdjson::padded_string_view view = prepare(body);
    QList<Record> records;
    try {
        od::document doc = iterate(body, view);
        if (od::json_type(doc.type()) != od::json_type::array) {
            // Not a list (an error object, say): still has to be JSON.
            buildDocument(doc, std::string_view(view));
            trimThreadParser();
            return records;
        }
        Slots<S> fields;
        TextBlocks blocks;
        for (auto element : doc.get_array()) {
            check(element.error());
            od::value& value = element.value_unsafe();
            if (od::json_type(value.type()) != od::json_type::object) {
                validateValue(value, MemberDepth - 1); // skipped, but it has to be valid
                continue;
            }
            fields.reset();
            for (auto member : value.get_object()) {
                check(member.error());
                od::field& field = member.value_unsafe();
                od::value& content = field.value();
                const std::string_view token = valueToken(content);
                // Keys are compared as they stand in the input; a key that is none of ours
                // but holds an escape is compared again unescaped.
                const char* raw = field.key().raw();
                const size_t length = rawKeyLength(raw, token.data());
                int slot = keys.find(raw, length);
                if (slot < 0 && hasBackslash(raw, length))
                    slot = keys.find(std::string_view(field.unescaped_key()));
                if (slot < 0)
                    skipValue(content, token); // a member this record does not read
                else
                    readText(content, token, fields, slot);
            }
            add(records, fields, blocks);
        }
        if (!atEnd(doc))
            throw JsonError("trailing content after the JSON value");
    } catch (const simdjson::simdjson_error& e) {
        trimThreadParser();
        throw JsonError(simdjson::error_message(e.error()));
    } catch (...) {
        trimThreadParser();
        throw;
    }
    trimThreadParser();
    records.squeeze();
    return records;
}

QByteArrayView orMp4(QByteArrayView ext)
{
    return ext.isEmpty() ? QByteArrayView("mp4") : ext;
}

} // namespace

#define CORVEL_STRINGIFY_KERNEL2(x) #x
#define CORVEL_STRINGIFY_KERNEL(x) CORVEL_STRINGIFY_KERNEL2(x)

namespace {

QList<Category> categories(QByteArray body)
{
    static constexpr KeyTable<2> keys({"category_id", "category_name"});
    const auto add = [](QList<Category>& to, const Slots<2>& s, TextBlocks& blocks) {
        to.emplaceBack(blocks.pack<2>({s.utf8(0), cappedName(s.utf8(1))}));
    };
    return decodeArray<Category, 2>(std::move(body), keys, add);
}

QList<LiveStream> liveStreams(QByteArray body)
{
    static constexpr KeyTable<8> keys({"stream_id", "name", "stream_icon", "category_id", "num", "epg_channel_id",
                                       "tv_archive", "tv_archive_duration"});
    const auto add = [](QList<LiveStream>& to, const Slots<8>& s, TextBlocks& blocks) {
        // Most channels say "tv_archive":0 and no duration: the flag is read only when set.
        const bool archive = !s.missing[6] && s.text[6] != std::string_view("0") && parseFlag(s.utf8(6));
        to.emplaceBack(blocks.pack<5>({s.utf8(0), cappedName(s.utf8(1)), s.utf8(2), s.utf8(3), s.utf8(5)}),
                       s.integer(4, 0), archive, LiveStream::clampArchiveDays(s.integer(7, 0)));
    };
    return decodeArray<LiveStream, 8>(std::move(body), keys, add);
}

QList<VodStream> vodStreams(QByteArray body)
{
    static constexpr KeyTable<7> keys(
        {"stream_id", "name", "stream_icon", "category_id", "container_extension", "rating", "added"});
    const auto add = [](QList<VodStream>& to, const Slots<7>& s, TextBlocks& blocks) {
        to.emplaceBack(blocks.pack<5>({s.utf8(0), cappedName(s.utf8(1)), s.utf8(2), s.utf8(3), orMp4(s.utf8(4))}),
                       s.number(5), s.integer(6, 0));
    };
    return decodeArray<VodStream, 7>(std::move(body), keys, add);
}

QList<Series> seriesList(QByteArray body)
{
    static constexpr KeyTable<7> keys(
        {"series_id", "name", "cover", "plot", "category_id", "rating", "last_modified"});
    const auto add = [](QList<Series>& to, const Slots<7>& s, TextBlocks& blocks) {
        to.emplaceBack(blocks.pack<5>({s.utf8(0), cappedName(s.utf8(1)), s.utf8(2), s.utf8(3), s.utf8(4)}),
                       s.number(5), s.integer(6, 0));
    };
    return decodeArray<Series, 7>(std::move(body), keys, add);
}

} // namespace

// This copy's decoders, for the dispatch (list_decoder_dispatch.cpp).
CORVEL_DECLARE_LIST_DECODER_KERNEL(SIMDJSON_BUILTIN_IMPLEMENTATION)

const ListDecoderKernel ListDecoderKernels::SIMDJSON_BUILTIN_IMPLEMENTATION::decoders = {
    CORVEL_STRINGIFY_KERNEL(SIMDJSON_BUILTIN_IMPLEMENTATION), categories, liveStreams, vodStreams, seriesList};
