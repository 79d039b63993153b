/*
 * Feeds literal JSON documents to the reader and compares what comes back, then does the same for
 * the lenient rules that turn a value into text, an integer or a number. A slot ending in _data
 * fills a table, and Qt Test runs the slot of the same name once per row, which takes its columns
 * with QFETCH. The rule tests put braces around a row's member text, parse it and read "v", so an
 * empty member text gives "{}" and an absent value. Integers and numbers are then read again from
 * the UTF-8 bytes of the text form, and both routes must agree. Slots share no state, so they can
 * run singly or in any order.
 */
#include "models/coerce.h"
#include "models/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cmath>

class TestJson : public QObject
{
    Q_OBJECT

private slots:
    void textForm_data();
    void textForm();
    void invalidDocuments_data();
    void invalidDocuments();
    void nestingLimit();
    void malformedUtf8IsRepaired();
    void byteOrderMarkIsSkipped();
    void objectsKeepOrderAndLastDuplicate();
    void escapesAndNonAscii();
    void absentAndNull();
    void qjsonRoundTrip();
    void formatDouble_data();
    void formatDouble();

    void textRule_data();
    void textRule();
    void integerRule_data();
    void integerRule();
    void numberRule_data();
    void numberRule();
    void rulesOnStoredValues();
};

// The text form of the value of "v" in a one-member document.
static QString formOf(const QByteArray& valueJson)
{
    // Here a number ends at the closing brace. textForm() also parses the bare value, where a
    // number ends at the end of the input.
    return Json::parse("{\"v\":" + valueJson + "}").value(u"v").textForm();
}

void TestJson::textForm_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("form");
    QTest::newRow("integer keeps digits") << QByteArray("7") << "7";
    QTest::newRow("negative integer") << QByteArray("-12") << "-12";
    // A double keeps its ".0", which tells it apart from the integer 7. The integer rule depends
    // on this to refuse 7.0.
    QTest::newRow("integral double") << QByteArray("7.0") << "7.0";
    QTest::newRow("fraction") << QByteArray("7.5") << "7.5";
    // This literal lies exactly halfway between two doubles and must round to the one nearest 8.2.
    // The text form then gives the shortest digits that read back to that double.
    QTest::newRow("long fraction shortest") << QByteArray("8.20000000000000017763568394002504646778106689453125") << "8.2";
    QTest::newRow("exponent integral") << QByteArray("1e2") << "100.0";
    QTest::newRow("small") << QByteArray("0.001") << "0.001";
    QTest::newRow("tiny") << QByteArray("1.5e-7") << "1.5e-7";
    QTest::newRow("huge") << QByteArray("1e21") << "1e+21";
    // A double carries about 17 significant digits, so passing this integer through one would
    // change its tail.
    QTest::newRow("beyond 64 bits keeps digits") << QByteArray("123456789012345678901234567890")
                                                 << "123456789012345678901234567890";
    // A number too large for a double is still a valid document and reads as infinity. The number
    // rule is what refuses such values, see its "infinite" row.
    QTest::newRow("beyond double range") << QByteArray("1e400") << "Infinity";
    QTest::newRow("string unchanged") << QByteArray("\" 7 \"") << " 7 ";
    QTest::newRow("true") << QByteArray("true") << "true";
    QTest::newRow("false") << QByteArray("false") << "false";
    QTest::newRow("null") << QByteArray("null") << "";
    // Arrays and objects come out as compact JSON: the blanks go, the member order stays, and a
    // nested null is written out although a null on its own gives empty text.
    QTest::newRow("array") << QByteArray("[1, \"a\", null]") << "[1,\"a\",null]";
    QTest::newRow("object") << QByteArray("{\"b\": 1, \"a\": [true]}") << "{\"b\":1,\"a\":[true]}";
}

void TestJson::textForm()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, form);
    QCOMPARE(formOf(json), form);
    // The same value as a whole document.
    QCOMPARE(Json::parse(json).textForm(), form);
}

void TestJson::invalidDocuments_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Input without any value is an error, not a null value.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank") << QByteArray("  \n");
    QTest::newRow("html error page") << QByteArray("<html><body>502 Bad Gateway</body></html>");
    QTest::newRow("truncated array") << QByteArray("[{\"a\":1},");
    QTest::newRow("truncated string") << QByteArray("{\"a\":\"b");
    // The first value is complete here, so the reader has to go on to the end of the input to
    // notice the rest.
    QTest::newRow("trailing content") << QByteArray("[1] 2");
    QTest::newRow("two numbers") << QByteArray("7 8");
    QTest::newRow("bad literal") << QByteArray("[tru]");
    // JSON forbids leading zeros in a number. The integer rule does accept them inside a string,
    // as in "007".
    QTest::newRow("bad number") << QByteArray("[01]");
    QTest::newRow("bad escape") << QByteArray("[\"\\x\"]");
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}");
}

void TestJson::invalidDocuments()
{
    QFETCH(QByteArray, bytes);
    // Both entry points must refuse the same input: parse() by throwing, tryParse() by returning
    // an empty optional.
    QVERIFY_THROWS_EXCEPTION(JsonError, Json::parse(bytes));
    QVERIFY(!Json::tryParse(bytes).has_value());
}

void TestJson::nestingLimit()
{
    // Up to the limit a document reads; one level more, or a hostile 200,000, is refused.
    const auto nested = [](int levels) { return QByteArray("[").repeated(levels) + QByteArray("]").repeated(levels); };
    // nested(3) is "[[[]]]", so the level count is the number of open brackets at the deepest
    // point. Writing the value back shows that the writer copes with the full depth too.
    const Json deepest = Json::parse(nested(kMaxJsonDepth));
    QCOMPARE(deepest.toJsonText(), nested(kMaxJsonDepth));
    QVERIFY_THROWS_EXCEPTION(JsonError, Json::parse(nested(kMaxJsonDepth + 1)));
    // A reader that recursed this deep could exhaust the stack, which would end the whole test
    // program instead of failing one check.
    QVERIFY(!Json::tryParse(nested(200'000)).has_value());
    // Objects count towards the limit as arrays do. The text is well formed, so depth is the sole
    // ground for refusing it.
    QByteArray objects = QByteArray(R"({"a":)").repeated(200'000) + "1" + QByteArray("}").repeated(200'000);
    QVERIFY(!Json::tryParse(objects).has_value());
}

void TestJson::malformedUtf8IsRepaired()
{
    // A lone continuation byte and a truncated sequence inside strings.
    const QByteArray bytes = "{\"name\":\"Caf\xC3 \x80 ok\",\"k\":\"\xE2\x82\"}";
    // C3 opens a two-byte sequence but a space follows, so C3 alone becomes U+FFFD and the space
    // survives. The stray 80 becomes a second U+FFFD.
    const Json json = Json::parse(bytes);
    QCOMPARE(json.value(u"name").string(), QStringView(u"Caf\uFFFD \uFFFD ok").toString());
    // A truncated sequence becomes replacement characters only.
    const QString truncated = json.value(u"k").string();
    QVERIFY(!truncated.isEmpty());
    // The check leaves the count open: the two bytes E2 82 may become one replacement character or
    // two.
    QVERIFY(std::all_of(truncated.begin(), truncated.end(), [](QChar c) { return c == QChar(0xFFFD); }));
    QCOMPARE(repairUtf8("plain"), QByteArray("plain"));
}

void TestJson::byteOrderMarkIsSkipped()
{
    // The bytes EF BB BF come before the first value and would otherwise be an unexpected
    // character there.
    QCOMPARE(Json::parse("\xEF\xBB\xBF[1]").at(0).textForm(), QString("1"));
}

void TestJson::objectsKeepOrderAndLastDuplicate()
{
    const Json json = Json::parse(R"({"z":1,"a":2,"m":3,"a":4})");
    // Four members are written but "a" occurs twice. The later value 4 replaces 2 in the first
    // one's place, so the order is z, a, m and the size is 3.
    QCOMPARE(json.size(), 3);
    QCOMPARE(json.object()[0].first, QString("z"));
    QCOMPARE(json.object()[1].first, QString("a"));
    QCOMPARE(json.object()[2].first, QString("m"));
    QCOMPARE(json.value(u"a").textForm(), QString("4"));

    // Many members: the index used for large objects keeps the same rule.
    QByteArray big = "{";
    // Every member ends with a comma, so the loop leaves the text open for the duplicate "k3" that
    // closes it. That makes 41 members for 40 distinct keys.
    for (int i = 0; i < 40; ++i)
        big += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    big += "\"k3\":\"again\"}";
    const Json large = Json::parse(big);
    QCOMPARE(large.size(), 40);
    // "k3" stays at index 3, where it was first seen, although its value comes from the last
    // member.
    QCOMPARE(large.object()[3].first, QString("k3"));
    QCOMPARE(large.value(u"k3").string(), QString("again"));
}

void TestJson::escapesAndNonAscii()
{
    const Json json = Json::parse(R"({"url":"http:\/\/host\/a.png","ar":"\u0641\u064a\u0644\u0645","q":"a\"b\\c\n"})");
    QCOMPARE(json.value(u"url").string(), QString("http://host/a.png"));
    QCOMPARE(json.value(u"ar").string(), QStringView(u"\u0641\u064a\u0644\u0645").toString());
    QCOMPARE(json.value(u"q").string(), QString("a\"b\\c\n"));
    // And back out as JSON text that parses to the same value.
    QCOMPARE(Json::parse(json.toJsonText()), json);
}

void TestJson::absentAndNull()
{
    const Json json = Json::parse(R"({"n":null})");
    // A null member counts as missing and yet is contained in the object. An absent one is
    // undefined, so contains() or isUndefined() tells the two apart.
    QVERIFY(json.value(u"n").isNull());
    QVERIFY(json.value(u"n").isMissing());
    QVERIFY(json.contains(u"n"));
    QVERIFY(json.value(u"x").isUndefined());
    QVERIFY(!json.contains(u"x"));
    // Reading members of a non-object gives absent values, not errors.
    QVERIFY(Json::parse("[1]").value(u"a").isUndefined());
    QVERIFY(Json::parse("[1]").at(5).isUndefined());
    // Asking a string for its array gives an empty one, so a caller can loop over the result
    // without checking the type first.
    QVERIFY(Json::parse("\"s\"").array().isEmpty());
}

void TestJson::qjsonRoundTrip()
{
    // The value of "big" is 2^53 + 1, which a double cannot hold: it would turn into
    // 9007199254740992. The row proves that integers cross from Qt's types as integers.
    const QJsonObject stored = QJsonDocument::fromJson(
        R"({"i":7,"d":7.5,"big":9007199254740993,"s":"x","b":true,"n":null,"a":[1,"2"],"o":{"k":"v"}})").object();
    const Json json = Json::fromQJson(stored);
    QCOMPARE(json.value(u"i").textForm(), QString("7"));
    QCOMPARE(json.value(u"d").textForm(), QString("7.5"));
    QCOMPARE(json.value(u"big").textForm(), QString("9007199254740993"));
    QVERIFY(json.value(u"n").isNull());
    QCOMPARE(json.value(u"a").at(1).string(), QString("2"));
    // QJsonObject sorts its members by key, so this comparison covers the values but not the
    // member order.
    QCOMPARE(json.toQJson().toObject(), stored);
}

void TestJson::formatDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("integral") << 123456.0 << "123456.0";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // These rows fix where the notation changes: 0.000001 is still written out and 1e-7 is not. At
    // the upper end 1e20 is written out, while 1e21 in the textForm table takes an exponent.
    QTest::newRow("1e-6 fixed") << 0.000001 << "0.000001";
    QTest::newRow("1e-7 exponent") << 1e-7 << "1e-7";
    QTest::newRow("1e20 fixed") << 1e20 << "100000000000000000000.0";
    QTest::newRow("large exponent") << 1.25e300 << "1.25e+300";
    QTest::newRow("nan") << std::nan("") << "NaN";
}

void TestJson::formatDouble()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatJsonDouble(value), text);
}

// ---- The reading rules ----------------------------------------------------------------------

void TestJson::textRule_data()
{
    QTest::addColumn<QByteArray>("member"); // the members of a document read at "v"
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << QByteArray("") << "";
    QTest::newRow("null") << QByteArray("\"v\":null") << "";
    QTest::newRow("string") << QByteArray("\"v\":\"abc\"") << "abc";
    // A number or a bool read as text gives its text form, so an id of 12 and an id of "12" read
    // the same.
    QTest::newRow("number id") << QByteArray("\"v\":12") << "12";
    QTest::newRow("double") << QByteArray("\"v\":7.5") << "7.5";
    QTest::newRow("bool") << QByteArray("\"v\":false") << "false";
}

void TestJson::textRule()
{
    QFETCH(QByteArray, member);
    QFETCH(QString, text);
    QCOMPARE(jsonText(Json::parse("{" + member + "}").value(u"v")), text);
}

void TestJson::integerRule_data()
{
    QTest::addColumn<QByteArray>("member");
    // No row has 9 as its real value, so a 9 here shows that the default was used.
    QTest::addColumn<qint64>("withDefault"); // default 9
    QTest::addColumn<bool>("parses");
    QTest::newRow("text 7") << QByteArray("\"v\":\"7\"") << qint64(7) << true;
    QTest::newRow("number 7") << QByteArray("\"v\":7") << qint64(7) << true;
    QTest::newRow("text 7 with blanks") << QByteArray("\"v\":\" 7 \"") << qint64(7) << true;
    // The doubled backslashes form JSON escapes, so the tab and newline appear only once the
    // string is decoded, and are then trimmed.
    QTest::newRow("tab and newline") << QByteArray("\"v\":\"\\t7\\n\"") << qint64(7) << true;
    QTest::newRow("plus sign") << QByteArray("\"v\":\"+7\"") << qint64(7) << true;
    QTest::newRow("minus sign") << QByteArray("\"v\":\"-7\"") << qint64(-7) << true;
    QTest::newRow("leading zeros") << QByteArray("\"v\":\"007\"") << qint64(7) << true;
    QTest::newRow("number 7.0") << QByteArray("\"v\":7.0") << qint64(9) << false;
    QTest::newRow("text 5.0") << QByteArray("\"v\":\"5.0\"") << qint64(9) << false;
    // The text form of 1e3 is "1000.0", and the decimal point makes the rule refuse it although
    // the value is whole.
    QTest::newRow("exponent") << QByteArray("\"v\":1e3") << qint64(9) << false;
    QTest::newRow("null") << QByteArray("\"v\":null") << qint64(9) << false;
    QTest::newRow("absent") << QByteArray("") << qint64(9) << false;
    QTest::newRow("empty text") << QByteArray("\"v\":\"\"") << qint64(9) << false;
    QTest::newRow("sign alone") << QByteArray("\"v\":\"-\"") << qint64(9) << false;
    QTest::newRow("inner blank") << QByteArray("\"v\":\"1 2\"") << qint64(9) << false;
    QTest::newRow("hex") << QByteArray("\"v\":\"0x10\"") << qint64(9) << false;
    QTest::newRow("bool") << QByteArray("\"v\":true") << qint64(9) << false;
    QTest::newRow("max") << QByteArray("\"v\":9223372036854775807") << qint64(9223372036854775807LL) << true;
    // One above the largest 64-bit value gives the default; it neither wraps round nor stops at
    // the maximum.
    QTest::newRow("overflow") << QByteArray("\"v\":9223372036854775808") << qint64(9) << false;
    // The two bytes encode U+0667, a digit seven to Unicode. The rule takes ASCII digits only.
    QTest::newRow("arabic digits") << QByteArray("\"v\":\"\xD9\xA7\"") << qint64(9) << false;
}

void TestJson::integerRule()
{
    QFETCH(QByteArray, member);
    QFETCH(qint64, withDefault);
    QFETCH(bool, parses);
    const Json v = Json::parse("{" + member + "}").value(u"v");
    QCOMPARE(jsonInt(v, 9), withDefault);
    QCOMPARE(jsonIntOpt(v).has_value(), parses);
    // The byte form used by the list decoders agrees with the text form.
    const QByteArray utf8 = v.textForm().toUtf8();
    // The view does not own its bytes, so the encoded text is held in a local while it is read.
    // Null and absent values have an empty text form and end at the default as well.
    QCOMPARE(parseInteger(QByteArrayView(utf8)).value_or(9), withDefault);
}

void TestJson::numberRule_data()
{
    QTest::addColumn<QByteArray>("member");
    QTest::addColumn<bool>("present");
    QTest::addColumn<double>("value");
    QTest::newRow("text 8.2") << QByteArray("\"v\":\"8.2\"") << true << 8.2;
    QTest::newRow("number 8.2") << QByteArray("\"v\":8.2") << true << 8.2;
    QTest::newRow("text 8.2 and blank") << QByteArray("\"v\":\"8.2 \"") << true << 8.2;
    QTest::newRow("integer") << QByteArray("\"v\":7") << true << 7.0;
    QTest::newRow("leading dot") << QByteArray("\"v\":\".5\"") << true << 0.5;
    // A sign and an exponent are fine for a number, although the integer rule refuses the
    // exponent.
    QTest::newRow("plus exponent") << QByteArray("\"v\":\"+1e2\"") << true << 100.0;
    QTest::newRow("N/A") << QByteArray("\"v\":\"N/A\"") << false << 0.0;
    QTest::newRow("empty") << QByteArray("\"v\":\"\"") << false << 0.0;
    QTest::newRow("null") << QByteArray("\"v\":null") << false << 0.0;
    QTest::newRow("absent") << QByteArray("") << false << 0.0;
    QTest::newRow("NaN text") << QByteArray("\"v\":\"NaN\"") << false << 0.0;
    // The text overflows a double, and the rule reports no number instead of infinity.
    QTest::newRow("infinite") << QByteArray("\"v\":\"1e999\"") << false << 0.0;
    QTest::newRow("comma decimal") << QByteArray("\"v\":\"8,2\"") << false << 0.0;
    QTest::newRow("bool") << QByteArray("\"v\":true") << false << 0.0;
}

void TestJson::numberRule()
{
    QFETCH(QByteArray, member);
    QFETCH(bool, present);
    QFETCH(double, value);
    const Json v = Json::parse("{" + member + "}").value(u"v");
    const std::optional<double> n = jsonNumber(v);
    QCOMPARE(n.has_value(), present);
    // Rows without a number carry 0.0 as a filler that is not compared. An empty optional must not
    // be dereferenced, hence the condition.
    if (present)
        QCOMPARE(*n, value);
    const QByteArray utf8 = v.textForm().toUtf8();
    QCOMPARE(v.isMissing() ? std::nullopt : parseNumber(QByteArrayView(utf8)), n);
}

void TestJson::rulesOnStoredValues()
{
    const QJsonObject o = QJsonDocument::fromJson(R"({"n":7,"s":" 8 ","d":2.5,"z":null})").object();
    QCOMPARE(jsonInt(o.value("n"), 0), 7);
    QCOMPARE(jsonInt(o.value("s"), 0), 8);
    // 2.5 is not cut down to 2; the default -1 comes back.
    QCOMPARE(jsonInt(o.value("d"), -1), -1);
    QCOMPARE(jsonIntOpt(o.value("z")), std::nullopt);
    QCOMPARE(jsonNumber(o.value("d")), 2.5);
    QCOMPARE(jsonNumber(o.value("missing")), std::nullopt);
    QCOMPARE(jsonText(o.value("d")), QString("2.5"));
    // QString compares a null and an empty string as equal, so this accepts either.
    QCOMPARE(jsonText(o.value("z")), QString());
}

// Starts the tests with a core application and no GUI, so no display is needed. The moc output is
// included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
