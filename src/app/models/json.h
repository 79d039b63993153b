#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// The deepest nesting of arrays and objects a document may have. Real answers and stored
// documents nest a handful of levels; a deeper document is refused (JsonError) so that no
// reader recurses without bound.
inline constexpr int kMaxJsonDepth = 64;

// Raised when bytes are not a JSON document (after the UTF-8 repair).
class JsonError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An immutable JSON value as a server sent it. Objects keep their members in the order of
// the text (a repeated key keeps its first position and its last value). A number keeps its
// text form: an integer literal keeps its digits ("7", "-12"); a number written with a
// fraction or an exponent becomes its shortest decimal form, with ".0" when integral
// ("7.0", "7.5", "1e+21"). Copies are cheap (arrays and objects are shared).
// Values are safe to read from any thread; parse() may run on any thread.
class Json
{
public:
    enum class Type : quint8 { Undefined, Null, Bool, Number, String, Array, Object };
    using Array = QList<Json>;
    using Member = std::pair<QString, Json>;
    using Object = QList<Member>;

    // An absent value (a missing member); see null() for the JSON null.
    Json() = default;

    static Json null();
    static Json fromBool(bool value);
    static Json fromString(const QString& value);
    static Json fromInteger(qint64 value);
    static Json fromDouble(double value);
    // A number given by its JSON text (for example "7" or "7.5"); the text is kept normalised
    // as described above. Text that is not a JSON number gives a null value.
    static Json fromNumberText(QByteArrayView text);
    static Json fromArray(Array items);
    static Json fromObject(Object members);

    // Parses a whole document. Bytes that are not valid UTF-8 are repaired first (each
    // malformed sequence becomes U+FFFD); a leading byte-order mark is skipped.
    // Throws JsonError when the text is not JSON or nests deeper than kMaxJsonDepth.
    static Json parse(QByteArray bytes);
    static std::optional<Json> tryParse(QByteArray bytes);

    // Documents we store ourselves. Integers held by Qt as integers stay integers.
    static Json fromQJson(const QJsonValue& value);
    QJsonValue toQJson() const;

    Type type() const { return m_type; }
    bool isUndefined() const { return m_type == Type::Undefined; }
    bool isNull() const { return m_type == Type::Null; }
    // Absent or null: what every reading rule treats as "no value".
    bool isMissing() const { return m_type == Type::Undefined || m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }

    // The boolean; false for every other type.
    bool toBool() const { return m_type == Type::Bool && m_bool; }
    // The string of a String value, the text form of a Number; empty otherwise.
    // (Accessors return values, so that reading a temporary Json never dangles.)
    QString string() const { return m_text; }
    // The text form: absent and null give "", a string itself, a number its kept text,
    // a boolean "true" or "false", an array or object its compact JSON text.
    QString textForm() const;

    // The elements of an array, the members of an object; empty for other types.
    Array array() const;
    Object object() const;
    qsizetype size() const;

    // The member with this key, or an absent value (also when this is not an object).
    Json value(QStringView key) const;
    Json operator[](QStringView key) const { return value(key); }
    bool contains(QStringView key) const;
    // The element at i, or an absent value.
    Json at(qsizetype i) const;

    // Compact JSON text (an absent value writes as null).
    QByteArray toJsonText() const;

    friend bool operator==(const Json& a, const Json& b);
    friend bool operator!=(const Json& a, const Json& b) { return !(a == b); }

private:
    Type m_type = Type::Undefined;
    bool m_bool = false;
    QString m_text;
    std::shared_ptr<const Array> m_array;
    std::shared_ptr<const Object> m_object;
};

// Makes bytes valid UTF-8: returns them unchanged when they are, otherwise every malformed
// sequence is replaced by U+FFFD. A leading UTF-8 byte-order mark is removed.
QByteArray repairUtf8(QByteArray bytes);

// The shortest decimal form of a double as the text form uses it: "7.0", "7.5", "0.001",
// "1e-7", "1e+21"; "NaN", "Infinity" and "-Infinity" for the non-finite values.
QString formatJsonDouble(double value);
