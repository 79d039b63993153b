#include "list_decoder.h"

#include "coerce.h"
#include "json_ondemand_p.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

// The list answers are the program's largest inputs (up to ~100 MB): each element is read
// field by field straight into its record, with the same reading rules as the records'
// fromJson, and every text field lands in the record's single UTF-8 buffer.

namespace {

using namespace JsonOnDemand;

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
    QByteArrayView utf8(int i) const
    {
        if (fraction[i]) {
            scratch[i] = formatJsonDouble(numberValue(text[i])).toStdString();
            return QByteArrayView(scratch[i].data(), qsizetype(scratch[i].size()));
        }
        return QByteArrayView(text[i].data(), qsizetype(text[i].size()));
    }
    std::optional<double> number(int i) const
    {
        if (missing[i])
            return std::nullopt;
        if (fraction[i]) {
            const double d = numberValue(text[i]);
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
        }
        return parseNumber(QByteArrayView(text[i].data(), qsizetype(text[i].size())));
    }
    qint64 integer(int i, qint64 fallback) const
    {
        if (missing[i] || fraction[i])
            return fallback;
        return parseInteger(QByteArrayView(text[i].data(), qsizetype(text[i].size()))).value_or(fallback);
    }
};

// Reads one member's value into slot i.
template <int S>
void readText(od::value& value, Slots<S>& row, int i)
{
    row.missing[i] = false;
    row.fraction[i] = false;
    switch (od::json_type(value.type())) {
    case od::json_type::string:
        row.text[i] = value.get_string();
        return;
    case od::json_type::number: {
        bool integer = false;
        row.text[i] = checkedNumber(value.raw_json_token(), integer);
        row.fraction[i] = !integer;
        return;
    }
    case od::json_type::boolean:
        row.text[i] = bool(value.get_bool()) ? std::string_view("true") : std::string_view("false");
        return;
    case od::json_type::null:
        if (!bool(value.is_null()))
            throw JsonError("invalid literal");
        row.text[i] = std::string_view();
        row.missing[i] = true;
        return;
    case od::json_type::array:
    case od::json_type::object: {
        const QByteArray json = buildValue(value).toJsonText();
        row.scratch[i].assign(json.constData(), size_t(json.size()));
        row.text[i] = row.scratch[i];
        return;
    }
    }
}

// Reads a list answer: Keys lists the member names by slot; make builds a record from the
// fields of one object element.
template <typename Record, int S, typename Make>
QList<Record> decodeArray(QByteArray body, const std::array<std::string_view, S>& keys, Make make)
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
        for (auto element : doc.get_array()) {
            od::value value = element.value();
            if (od::json_type(value.type()) != od::json_type::object) {
                validateValue(value); // skipped, but it has to be valid
                continue;
            }
            fields.reset();
            for (auto field : value.get_object()) {
                // Keys are compared as they stand in the input; only a key that holds an
                // escape is unescaped first.
                const char* raw = od::raw_json_string(field.key()).raw();
                const char* end = raw;
                while (*end != '"' && *end != '\\')
                    ++end;
                const std::string_view key = *end == '"'
                    ? std::string_view(raw, size_t(end - raw))
                    : std::string_view(field.unescaped_key());
                int slot = -1;
                for (int i = 0; i < S; ++i) {
                    if (keys[i] == key) {
                        slot = i;
                        break;
                    }
                }
                od::value member = field.value();
                if (slot < 0) {
                    validateValue(member); // a member this record does not read
                    continue;
                }
                readText(member, fields, slot);
            }
            records.append(make(fields));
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

const char* listDecoderKernel()
{
    return CORVEL_STRINGIFY_KERNEL(SIMDJSON_BUILTIN_IMPLEMENTATION);
}

QList<Category> decodeCategories(QByteArray body)
{
    static constexpr std::array<std::string_view, 2> keys{"category_id", "category_name"};
    return decodeArray<Category, 2>(std::move(body), keys, [](const Slots<2>& s) {
        return Category(TextPack<2>({s.utf8(0), s.utf8(1)}));
    });
}

QList<LiveStream> decodeLiveStreams(QByteArray body)
{
    static constexpr std::array<std::string_view, 5> keys{"stream_id", "name", "stream_icon",
                                                          "category_id", "num"};
    return decodeArray<LiveStream, 5>(std::move(body), keys, [](const Slots<5>& s) {
        return LiveStream(TextPack<4>({s.utf8(0), s.utf8(1), s.utf8(2), s.utf8(3)}), s.integer(4, 0));
    });
}

QList<VodStream> decodeVodStreams(QByteArray body)
{
    static constexpr std::array<std::string_view, 7> keys{
        "stream_id", "name", "stream_icon", "category_id", "container_extension", "rating", "added"};
    return decodeArray<VodStream, 7>(std::move(body), keys, [](const Slots<7>& s) {
        return VodStream(TextPack<5>({s.utf8(0), s.utf8(1), s.utf8(2), s.utf8(3), orMp4(s.utf8(4))}),
                         s.number(5), s.integer(6, 0));
    });
}

QList<Series> decodeSeriesList(QByteArray body)
{
    static constexpr std::array<std::string_view, 7> keys{
        "series_id", "name", "cover", "plot", "category_id", "rating", "last_modified"};
    return decodeArray<Series, 7>(std::move(body), keys, [](const Slots<7>& s) {
        return Series(TextPack<5>({s.utf8(0), s.utf8(1), s.utf8(2), s.utf8(3), s.utf8(4)}),
                      s.number(5), s.integer(6, 0));
    });
}
