/*
 * Implements a JSON value that can be parsed from bytes, converted to and from Qt's JSON types,
 * searched, compared and written back as text. Numbers are held as text, not as a double, and the
 * text form, equality and the writer all work on that text. Arrays and objects sit behind shared
 * pointers to const data, so they do not change once built. Lookups that find nothing return a
 * default Json instead of failing, while parse reports bad input by throwing JsonError.
 */
#include "json.h"

#include "json_ondemand_p.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

const Json::Array& emptyArray()
{
    static const Json::Array empty;
    return empty;
}

const Json::Object& emptyObject()
{
    static const Json::Object empty;
    return empty;
}

// Works on UTF-8 bytes: quote, backslash and control characters are escaped, and bytes from 0x80
// up pass through, so text outside ASCII stays readable in the output.
void appendEscaped(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    for (char c : utf8) {
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            // The cast matters where char is signed: a byte such as 0xC3 would be negative there
            // and be taken for a control character.
            if (uchar(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(uchar(c)));
                out.append(buf);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// Calls itself for each nested value, so the stack used grows with the depth of nesting. An
// undefined value is written as null, which keeps the array or object around it well formed.
void writeJson(QByteArray& out, const Json& v)
{
    switch (v.type()) {
    case Json::Type::Undefined:
    case Json::Type::Null: out.append("null"); break;
    case Json::Type::Bool: out.append(v.toBool() ? "true" : "false"); break;
    case Json::Type::Number: {
        const QString& t = v.string();
        // Non-finite values have no JSON form.
        if (t == QLatin1String("NaN") || t.endsWith(QLatin1String("Infinity")))
            out.append("null");
        else
            out.append(t.toLatin1());
        break;
    }
    case Json::Type::String: appendEscaped(out, v.string()); break;
    case Json::Type::Array: {
        out.append('[');
        bool first = true;
        for (const Json& item : v.array()) {
            if (!first)
                out.append(',');
            first = false;
            writeJson(out, item);
        }
        out.append(']');
        break;
    }
    case Json::Type::Object: {
        out.append('{');
        bool first = true;
        for (const auto& [key, item] : v.object()) {
            if (!first)
                out.append(',');
            first = false;
            appendEscaped(out, key);
            out.append(':');
            writeJson(out, item);
        }
        out.append('}');
        break;
    }
    }
}

} // namespace

// ---- Json ------------------------------------------------------------------------------

Json Json::null()
{
    Json j;
    j.m_type = Type::Null;
    return j;
}

Json Json::fromBool(bool value)
{
    Json j;
    j.m_type = Type::Bool;
    j.m_bool = value;
    return j;
}

Json Json::fromString(const QString& value)
{
    Json j;
    j.m_type = Type::String;
    j.m_text = value;
    return j;
}

Json Json::fromInteger(qint64 value)
{
    Json j;
    j.m_type = Type::Number;
    j.m_text = QString::number(value);
    return j;
}

Json Json::fromDouble(double value)
{
    Json j;
    j.m_type = Type::Number;
    j.m_text = formatJsonDouble(value);
    return j;
}

// An integer keeps its digits as text, so it does not lose precision in a double. Other numbers go
// through a double and are laid out afresh: "1.50" becomes "1.5". Text that checkedNumber rejects
// gives null, not an exception.
Json Json::fromNumberText(QByteArrayView text)
{
    bool integer = false;
    std::string_view token;
    try {
        token = JsonOnDemand::checkedNumber(std::string_view(text.data(), size_t(text.size())), integer);
    } catch (const JsonError&) {
        return null();
    }
    if (!integer)
        return fromDouble(JsonOnDemand::numberValue(token));
    Json j;
    j.m_type = Type::Number;
    j.m_text = QString::fromLatin1(token.data(), qsizetype(token.size()));
    return j;
}

Json Json::fromArray(Array items)
{
    Json j;
    j.m_type = Type::Array;
    // Const data behind a shared pointer lets copies of a Json share one array, since none of them
    // can change it.
    j.m_array = std::make_shared<const Array>(std::move(items));
    return j;
}

Json Json::fromObject(Object members)
{
    Json j;
    j.m_type = Type::Object;
    j.m_object = std::make_shared<const Object>(std::move(members));
    return j;
}

Json Json::parse(QByteArray bytes)
{
    simdjson::padded_string_view view = JsonOnDemand::prepare(bytes);
    Json result;
    {
        // The inner block ends the document before trimThreadParser runs: a simdjson on-demand
        // document refers to its parser while it lives. The result is assigned outside the block
        // so that it outlasts the document.
        JsonOnDemand::od::document doc = JsonOnDemand::iterate(bytes, view);
        result = JsonOnDemand::buildDocument(doc, std::string_view(view));
    }
    JsonOnDemand::trimThreadParser();
    return result;
}

std::optional<Json> Json::tryParse(QByteArray bytes)
{
    try {
        return parse(std::move(bytes));
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

Json Json::fromQJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null: return null();
    case QJsonValue::Bool: return fromBool(value.toBool());
    case QJsonValue::Double: {
        // QJsonValue reports integers and fractions alike as Double; the variant's type tells them
        // apart. Without this, 9007199254740993 would pass through a double and come out as
        // 9007199254740992.
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return fromInteger(v.toLongLong());
        return fromDouble(value.toDouble());
    }
    case QJsonValue::String: return fromString(value.toString());
    case QJsonValue::Array: {
        Array items;
        const QJsonArray a = value.toArray();
        items.reserve(a.size());
        for (const QJsonValue& item : a)
            items.append(fromQJson(item));
        return fromArray(std::move(items));
    }
    case QJsonValue::Object: {
        Object members;
        const QJsonObject o = value.toObject();
        members.reserve(o.size());
        for (auto it = o.begin(); it != o.end(); ++it)
            members.append({it.key(), fromQJson(it.value())});
        return fromObject(std::move(members));
    }
    case QJsonValue::Undefined: break;
    }
    return Json();
}

QJsonValue Json::toQJson() const
{
    switch (m_type) {
    case Type::Undefined: return QJsonValue(QJsonValue::Undefined);
    case Type::Null: return QJsonValue(QJsonValue::Null);
    case Type::Bool: return QJsonValue(m_bool);
    case Type::Number: {
        bool ok = false;
        // "5" goes back as an integer. "5.0" does not parse as one and goes back as a double, as
        // does an integer beyond 64 bits, which is then rounded to the nearest double.
        const qint64 i = m_text.toLongLong(&ok);
        if (ok)
            return QJsonValue(i);
        return QJsonValue(m_text.toDouble());
    }
    case Type::String: return QJsonValue(m_text);
    case Type::Array: {
        QJsonArray a;
        for (const Json& item : array())
            a.append(item.toQJson());
        return a;
    }
    case Type::Object: {
        QJsonObject o;
        // QJsonObject holds a key once, so for a repeated key the last member wins here, whereas
        // value() returns the first. Inserting an undefined value removes the key.
        for (const auto& [key, item] : object())
            o.insert(key, item.toQJson());
        return o;
    }
    }
    return QJsonValue();
}

// Strings come out bare, without the quotes and escapes that toJsonText adds; arrays and objects
// come out as JSON text. Null and undefined both give an empty string, so the result alone does
// not tell them from an empty text.
QString Json::textForm() const
{
    switch (m_type) {
    case Type::Undefined:
    case Type::Null: return QString();
    case Type::Bool: return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Number:
    case Type::String: return m_text;
    case Type::Array:
    case Type::Object: return QString::fromUtf8(toJsonText());
    }
    return QString();
}

Json::Array Json::array() const
{
    // Any other type gives an empty array, so callers can loop over the result without checking
    // the type first.
    return m_type == Type::Array && m_array ? *m_array : emptyArray();
}

Json::Object Json::object() const
{
    return m_type == Type::Object && m_object ? *m_object : emptyObject();
}

qsizetype Json::size() const
{
    if (m_type == Type::Array && m_array)
        return m_array->size();
    if (m_type == Type::Object && m_object)
        return m_object->size();
    return 0;
}

// Searches the members in order and returns the first match, so the cost grows with the size of
// the object. A missing key and a value that is not an object both give a default Json, so calls
// can be chained without checks in between.
Json Json::value(QStringView key) const
{
    if (m_type != Type::Object || !m_object)
        return Json();
    for (const auto& member : *m_object) {
        if (member.first == key)
            return member.second;
    }
    return Json();
}

bool Json::contains(QStringView key) const
{
    if (m_type != Type::Object || !m_object)
        return false;
    // Compares keys only: a member whose value is null counts as present.
    for (const auto& member : *m_object) {
        if (member.first == key)
            return true;
    }
    return false;
}

Json Json::at(qsizetype i) const
{
    if (m_type != Type::Array || !m_array)
        return Json();
    // A negative index or one past the end gives a default Json, as does a value that is not an
    // array.
    return i >= 0 && i < m_array->size() ? m_array->at(i) : Json();
}

QByteArray Json::toJsonText() const
{
    QByteArray out;
    writeJson(out, *this);
    return out;
}

bool operator==(const Json& a, const Json& b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case Json::Type::Undefined:
    case Json::Type::Null: return true;
    case Json::Type::Bool: return a.m_bool == b.m_bool;
    case Json::Type::Number:
    // Numbers compare by their text: fromInteger(1) holds "1" and fromDouble(1.0) holds "1.0", so
    // they differ, while two NaN values are equal.
    case Json::Type::String: return a.m_text == b.m_text;
    case Json::Type::Array: return a.array() == b.array();
    case Json::Type::Object: return a.object() == b.object();
    }
    return false;
}

// ---- Free helpers ------------------------------------------------------------------------

QByteArray repairUtf8(QByteArray bytes)
{
    // Drops a leading UTF-8 byte order mark, which is valid UTF-8 and would otherwise pass the
    // check below.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (simdjson::validate_utf8(bytes.constData(), size_t(bytes.size())))
        return bytes;
    // Decoding puts U+FFFD in place of invalid sequences, so the result is valid UTF-8 but may
    // differ in length from the input.
    return QString::fromUtf8(bytes).toUtf8();
}

// Gives a double the text that Json stores for it. The ".0" on whole values keeps them apart from
// integers: parseInteger refuses "5.0", and toQJson turns it back into a double.
QString formatJsonDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");

    // Shortest round-trip digits, then laid out as JavaScript does, with ".0" on integers.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, size_t(r.ptr - buf));
    QByteArray out;
    if (!sci.empty() && sci[0] == '-') {
        out.append('-');
        sci.remove_prefix(1);
    }
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.')
            digits.push_back(c);
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    // std::from_chars accepts a minus but no plus, so a plus is skipped first.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const int k = int(digits.size());
    // n is where the decimal point falls, counted from the first digit. For 1500 the scientific
    // form is 1.5e+03, so digits is "15", k is 2 and n is 4; two zeros and ".0" follow, giving
    // "1500.0".
    const int n = exponent + 1;
    if (digits == "0") {
        out.append("0.0");
    } else if (k <= n && n <= 21) {
        out.append(digits.data(), k);
        out.append(QByteArray(n - k, '0'));
        out.append(".0");
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 12.5 has digits "125" and n = 2.
        out.append(digits.data(), n);
        out.append('.');
        out.append(digits.data() + n, k - n);
    } else if (-6 < n && n <= 0) {
        // Small values get -n zeros after the point: 0.00123 has digits "123" and n = -2, so two
        // zeros come first.
        out.append("0.");
        out.append(QByteArray(-n, '0'));
        out.append(digits.data(), k);
    } else {
        // Left for very large and very small values: 1e21 has n = 22 and gives "1e+21"; 0.00000015
        // has n = -6 and gives "1.5e-7".
        out.append(digits[0]);
        if (k > 1) {
            out.append('.');
            out.append(digits.data() + 1, k - 1);
        }
        out.append('e');
        out.append(n - 1 >= 0 ? '+' : '-');
        out.append(QByteArray::number(std::abs(n - 1)));
    }
    return QString::fromLatin1(out);
}
