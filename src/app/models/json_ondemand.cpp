#include "json_ondemand_p.h"

#include <QHash>

#include <charconv>
#include <cmath>

// ---- On-Demand plumbing --------------------------------------------------------------------

namespace {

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

} // namespace

namespace JsonOnDemand {
inline namespace SIMDJSON_BUILTIN_IMPLEMENTATION {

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

void checkDepth(int depth)
{
    // The builders recurse once per level: without a bound, a hostile answer of a few hundred
    // kilobytes of brackets would run the stack out.
    if (depth > kMaxJsonDepth)
        throw JsonError("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

simdjson::padded_string_view prepare(QByteArray& bytes)
{
    // reserve() leaves room after the bytes (it reallocates only when the buffer is shared or
    // short). The UTF-8 is checked by simdjson's scan (see iterate()).
    bytes.reserve(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    const size_t bom = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const size_t length = size_t(bytes.size()) - bom;
    return simdjson::padded_string_view(bytes.constData() + bom, length,
                                        length + simdjson::SIMDJSON_PADDING);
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

void validateValue(od::value value, int depth)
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
            checkDepth(depth);
            for (auto element : value.get_array())
                validateValue(element.value(), depth + 1);
            return;
        case od::json_type::object:
            checkDepth(depth);
            for (auto field : value.get_object()) {
                (void)std::string_view(field.unescaped_key());
                validateValue(field.value(), depth + 1);
            }
            return;
        }
    } catch (const simdjson::simdjson_error& e) {
        fail(e.error());
    }
}

Json buildValue(od::value value, int depth)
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
            checkDepth(depth);
            Json::Array items;
            for (auto element : value.get_array())
                items.append(buildValue(element.value(), depth + 1));
            return Json::fromArray(std::move(items));
        }
        case od::json_type::object: {
            checkDepth(depth);
            Json::Object members;
            QHash<QString, qsizetype>* index = nullptr;
            try {
                for (auto field : value.get_object()) {
                    QString key = toQString(std::string_view(field.unescaped_key()));
                    addMember(members, index, std::move(key), buildValue(field.value(), depth + 1));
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

} // namespace SIMDJSON_BUILTIN_IMPLEMENTATION
} // namespace JsonOnDemand
