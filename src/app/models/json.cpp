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

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks the JSON number grammar; tells whether the literal is an integer (no fraction or
// exponent).
bool checkNumber(std::string_view s, bool& integer)
{
    size_t i = 0;
    const size_t n = s.size();
    if (i < n && s[i] == '-')
        ++i;
    if (i >= n)
        return false;
    if (s[i] == '0') {
        ++i;
    } else if (isDigit(s[i])) {
        while (i < n && isDigit(s[i]))
            ++i;
    } else {
        return false;
    }
    integer = true;
    if (i < n && s[i] == '.') {
        integer = false;
        ++i;
        if (i >= n || !isDigit(s[i]))
            return false;
        while (i < n && isDigit(s[i]))
            ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        integer = false;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (i >= n || !isDigit(s[i]))
            return false;
        while (i < n && isDigit(s[i]))
            ++i;
    }
    return i == n;
}

// A JSON number literal that is known to be well formed, as a double. Literals beyond the
// double range become infinity (or zero when they are too small).
double literalToDouble(std::string_view s)
{
    double d = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        const bool negative = !s.empty() && s[0] == '-';
        const size_t e = s.find_first_of("eE");
        const bool tiny = (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-')
            || s.substr(negative ? 1 : 0, 1) == "0";
        d = tiny ? 0.0 : HUGE_VAL;
        return negative ? -d : d;
    }
    return d;
}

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

Json Json::fromNumberText(QByteArrayView text)
{
    std::string_view token(text.data(), size_t(text.size()));
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n'
                              || token.back() == '\r'))
        token.remove_suffix(1);
    bool integer = false;
    if (!checkNumber(token, integer))
        return null();
    if (!integer)
        return fromDouble(literalToDouble(token));
    Json j;
    j.m_type = Type::Number;
    j.m_text = QString::fromLatin1(token.data(), qsizetype(token.size()));
    return j;
}

Json Json::fromArray(Array items)
{
    Json j;
    j.m_type = Type::Array;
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
        for (const auto& [key, item] : object())
            o.insert(key, item.toQJson());
        return o;
    }
    }
    return QJsonValue();
}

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
    case Json::Type::String: return a.m_text == b.m_text;
    case Json::Type::Array: return a.array() == b.array();
    case Json::Type::Object: return a.object() == b.object();
    }
    return false;
}

// ---- Free helpers ------------------------------------------------------------------------

QByteArray repairUtf8(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    if (simdjson::validate_utf8(bytes.constData(), size_t(bytes.size())))
        return bytes;
    return QString::fromUtf8(bytes).toUtf8();
}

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
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const int k = int(digits.size());
    const int n = exponent + 1;
    if (digits == "0") {
        out.append("0.0");
    } else if (k <= n && n <= 21) {
        out.append(digits.data(), k);
        out.append(QByteArray(n - k, '0'));
        out.append(".0");
    } else if (0 < n && n <= 21) {
        out.append(digits.data(), n);
        out.append('.');
        out.append(digits.data() + n, k - n);
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(QByteArray(-n, '0'));
        out.append(digits.data(), k);
    } else {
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

// ---- On-Demand plumbing --------------------------------------------------------------------

namespace JsonOnDemand {

namespace {

// A worker thread keeps its parser's buffers for the next list (refilling fresh pages costs
// more than the parse itself); the global thread pool ends idle threads after 30 seconds,
// and with them this memory. Buffers for more than this are not kept.
constexpr size_t keepParserCapacity = size_t(256) * 1024 * 1024;

[[noreturn]] void fail(simdjson::error_code code)
{
    throw JsonError(simdjson::error_message(code));
}

QString toQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

void addMember(Json::Object& members, QHash<QString, qsizetype>*& index, QString key, Json value)
{
    // A repeated key keeps its first position and takes the last value.
    if (index) {
        const auto it = index->constFind(key);
        if (it != index->constEnd()) {
            members[*it].second = std::move(value);
            return;
        }
        index->insert(key, members.size());
    } else {
        for (auto& member : members) {
            if (member.first == key) {
                member.second = std::move(value);
                return;
            }
        }
        if (members.size() >= 16) {
            index = new QHash<QString, qsizetype>();
            for (qsizetype i = 0; i < members.size(); ++i)
                index->insert(members[i].first, i);
            index->insert(key, members.size());
        }
    }
    members.append({std::move(key), std::move(value)});
}

Json buildScalarNumber(std::string_view token)
{
    std::string scratch;
    numberText(token, scratch); // throws when it is not a number
    return Json::fromNumberText(QByteArrayView(token.data(), qsizetype(token.size())));
}

} // namespace

simdjson::padded_string_view prepare(QByteArray& bytes)
{
    bytes = repairUtf8(std::move(bytes));
    // reserve() leaves room at the end (it reallocates when the buffer is shared or short).
    bytes.reserve(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return simdjson::padded_string_view(bytes.constData(), size_t(bytes.size()),
                                        size_t(bytes.capacity()));
}

od::parser& threadParser()
{
    static thread_local od::parser parser;
    return parser;
}

void trimThreadParser()
{
    od::parser& parser = threadParser();
    if (parser.capacity() > keepParserCapacity)
        parser = od::parser();
}

od::document iterate(QByteArray& bytes, simdjson::padded_string_view& view)
{
    od::document doc;
    simdjson::error_code err = threadParser().iterate(view).get(doc);
    if (err == simdjson::UTF8_ERROR) {
        // The scan checks UTF-8 on the way; only text that fails it is repaired (rarely).
        bytes = repairUtf8(std::move(bytes));
        view = prepare(bytes);
        err = threadParser().iterate(view).get(doc);
    }
    if (err)
        fail(err);
    return doc;
}

bool atEnd(od::document& doc)
{
    const char* location = nullptr;
    return doc.current_location().get(location) == simdjson::OUT_OF_BOUNDS;
}

std::string_view checkedNumber(std::string_view token, bool& integer)
{
    while (!token.empty()) {
        const char c = token.back();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            token.remove_suffix(1);
        else
            break;
    }
    if (!checkNumber(token, integer))
        throw JsonError("invalid number");
    return token;
}

double numberValue(std::string_view literal)
{
    return literalToDouble(literal);
}

std::string_view numberText(std::string_view token, std::string& scratch)
{
    bool integer = false;
    token = checkedNumber(token, integer);
    if (integer)
        return token;
    scratch = formatJsonDouble(literalToDouble(token)).toStdString();
    return scratch;
}

void validateValue(od::value value)
{
    try {
        switch (od::json_type(value.type())) {
        case od::json_type::null:
        case od::json_type::boolean: {
            std::string_view token = value.raw_json_token();
            while (!token.empty() && (token.back() == ' ' || token.back() == '\t'
                                      || token.back() == '\n' || token.back() == '\r'))
                token.remove_suffix(1);
            if (token != "null" && token != "true" && token != "false")
                throw JsonError("invalid literal");
            return;
        }
        case od::json_type::number: {
            bool integer = false;
            checkedNumber(value.raw_json_token(), integer);
            return;
        }
        case od::json_type::string: {
            // The structure and the UTF-8 are checked already; escapes only when there are any.
            const std::string_view token = value.raw_json_token();
            if (token.find('\\') != std::string_view::npos)
                (void)std::string_view(value.get_string());
            return;
        }
        case od::json_type::array:
            for (auto element : value.get_array())
                validateValue(element.value());
            return;
        case od::json_type::object:
            for (auto field : value.get_object()) {
                (void)std::string_view(field.unescaped_key());
                validateValue(field.value());
            }
            return;
        }
    } catch (const simdjson::simdjson_error& e) {
        fail(e.error());
    }
}

Json buildValue(od::value value)
{
    try {
        switch (od::json_type(value.type())) {
        case od::json_type::null:
            if (!bool(value.is_null()))
                throw JsonError("invalid literal");
            return Json::null();
        case od::json_type::boolean:
            return Json::fromBool(bool(value.get_bool()));
        case od::json_type::number:
            return buildScalarNumber(value.raw_json_token());
        case od::json_type::string:
            return Json::fromString(toQString(std::string_view(value.get_string())));
        case od::json_type::array: {
            Json::Array items;
            for (auto element : value.get_array())
                items.append(buildValue(element.value()));
            return Json::fromArray(std::move(items));
        }
        case od::json_type::object: {
            Json::Object members;
            QHash<QString, qsizetype>* index = nullptr;
            try {
                for (auto field : value.get_object()) {
                    QString key = toQString(std::string_view(field.unescaped_key()));
                    addMember(members, index, std::move(key), buildValue(field.value()));
                }
            } catch (...) {
                delete index;
                throw;
            }
            delete index;
            return Json::fromObject(std::move(members));
        }
        }
    } catch (const simdjson::simdjson_error& e) {
        fail(e.error());
    }
    throw JsonError("invalid value");
}

Json buildDocument(od::document& doc, std::string_view text)
{
    // A document that is a single scalar is checked for trailing content by its getter.
    try {
        switch (od::json_type(doc.type())) {
        case od::json_type::array:
        case od::json_type::object: {
            od::value root = doc.get_value();
            Json result = buildValue(root);
            if (!atEnd(doc))
                throw JsonError("trailing content after the JSON value");
            return result;
        }
        case od::json_type::null:
            if (!bool(doc.is_null()))
                throw JsonError("invalid literal");
            return Json::null();
        case od::json_type::boolean:
            return Json::fromBool(bool(doc.get_bool()));
        case od::json_type::number:
            // The whole text, white space aside, must be the number.
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t'
                                     || text.front() == '\n' || text.front() == '\r'))
                text.remove_prefix(1);
            return buildScalarNumber(text);
        case od::json_type::string:
            return Json::fromString(toQString(std::string_view(doc.get_string())));
        }
    } catch (const simdjson::simdjson_error& e) {
        fail(e.error());
    }
    throw JsonError("invalid document");
}

} // namespace JsonOnDemand
