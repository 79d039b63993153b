/*
 * Tests an XMLTV reader on top of two XML libraries, Expat and libxml2, and a stream decompressor
 * for plain, gzip and xz bodies. Tables of rows supply the input. For the reader, read() feeds a
 * document in pieces and turns the callbacks into text lines, which are compared with the expected
 * ones. The decompressor tests build their compressed bodies in memory with zlib and liblzma, then
 * compare the unpacked bytes or the error message. Both classes are driven the same way: feed()
 * until it returns false or the input ends, then finish(), then error().
 */
#include "models/stream_decompressor.h"
#include "models/xmltv_reader.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <lzma.h>
#include <zlib.h>

namespace {

// Formats epoch seconds as fourteen digits in UTC, so that the expected strings hold whatever time
// zone the machine is set to.
QString utc(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, QTimeZone::utc()).toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Joins the texts with semicolons and adds "@lang" to those that have a language, as in
// "News@en;Day". An empty list and a list holding one empty, untagged text both come out as an
// empty string, so the tests cannot tell these two apart.
QString texts(const std::vector<XmltvText>& list)
{
    QStringList out;
    for (const XmltvText& t : list)
        out << QString::fromStdString(t.text) + (t.lang.empty() ? QString() : "@" + QString::fromStdString(t.lang));
    return out.join(u';');
}

// What one run of read() produced, in a form that can be compared with a table row and printed
// when a test fails.
struct Result
{
    QStringList lines;
    // True only if all feed() calls and the closing finish() succeeded.
    bool finished = false;
    QString error;
    qint64 skipped = 0;
};

// Reads the document in pieces of the given size (0: in one piece) and writes down what the
// reader handed on, one line per channel or programme.
Result read(const QByteArray& document, XmltvReader::Library library, qsizetype piece)
{
    Result result;
    // The callbacks write into result by reference. The reader is created later in the function
    // and so is destroyed first, which keeps the reference valid for as long as a callback can
    // run.
    XmltvHandler::Callbacks callbacks;
    callbacks.channel = [&](const XmltvChannel& c) {
        QStringList names;
        for (const std::string& n : c.displayNames)
            names << QString::fromStdString(n);
        result.lines << "channel " + QString::fromStdString(c.id) + " " + names.join(u'/');
    };
    callbacks.programme = [&](const XmltvProgramme& p) {
        // A missing stop is written as "?". The " | " is written even without descriptions, which
        // is why expected lines such as "c 20240601200000-? A | " end in a space.
        result.lines << QString::fromStdString(p.channel) + " " + utc(p.start) + "-"
                            + (p.stop ? utc(*p.stop) : QStringLiteral("?")) + " " + texts(p.titles) + " | "
                            + texts(p.descriptions);
    };
    auto reader = XmltvReader::create(callbacks, library);
    const qsizetype step = piece > 0 ? piece : qMax<qsizetype>(1, document.size());
    bool ok = true;
    // The last piece may be shorter: 16 bytes in steps of 7 go in as 7, 7 and 2. An empty document
    // leads to no feed() call at all, so finish() alone has to report it.
    for (qsizetype at = 0; ok && at < document.size(); at += step)
        ok = reader->feed(document.constData() + at, size_t(qMin(step, document.size() - at)));
    // After a refused piece finish() is not called, because && stops at the first false.
    result.finished = ok && reader->finish();
    result.error = reader->error();
    result.skipped = reader->handler().skippedCount();
    return result;
}

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                         "<tv generator-info-name=\"test\">\n";

// Packs the data as a single gzip member, in one deflate() call.
QByteArray gzip(const QByteArray& data)
{
    z_stream z = {};
    // Adding 16 to the window size of 15 bits makes zlib write a gzip header and trailer instead
    // of its own zlib ones.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings made by deflateInit2(), so it can be asked for only after
    // that call. A buffer this large lets Z_FINISH complete in one go.
    QByteArray out(int(deflateBound(&z, uLong(data.size())) + 64), '\0');
    // zlib declares its input pointer as non-const by default, hence the cast; deflate() only
    // reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts off the unused end of the buffer, whose zero bytes would otherwise follow the gzip
    // member.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Packs the data as one complete xz stream. The buffer starts at the worst-case size and is then
// cut to the bytes really written.
QByteArray xz(const QByteArray& data)
{
    QByteArray out(int(lzma_stream_buffer_bound(size_t(data.size()))), '\0');
    size_t written = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.constData()),
                            size_t(data.size()), reinterpret_cast<uint8_t*>(out.data()), &written, size_t(out.size()));
    out.resize(qsizetype(written));
    return out;
}

} // namespace

Q_DECLARE_METATYPE(XmltvReader::Library)

class TestXmltvReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per
    // row of that table. Renaming one means renaming the other.
    void times_data();
    void times();
    void preferredLanguage_data();
    void preferredLanguage();

    void shapes_data();
    void shapes();
    void faults_data();
    void faults();
    void longTextsAreCut();

    void decompression_data();
    void decompression();
    void cutCompressedBody_data();
    void cutCompressedBody();
};

void TestXmltvReader::times_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc"); // empty: not a time

    // The offset is subtracted from the written time: 12:30 at +0200 is 10:30 UTC. With a negative
    // offset the time moves forward, so 23:00 at -0530 becomes 04:30 on the next day.
    QTest::newRow("offset +0200") << "20240310123000 +0200" << "20240310103000";
    QTest::newRow("offset +02:00") << "20240310123000 +02:00" << "20240310103000";
    QTest::newRow("offset without space") << "20240310123000+0200" << "20240310103000";
    QTest::newRow("negative offset") << "20240310230000 -0530" << "20240311043000";
    QTest::newRow("no offset is UTC") << "20240310123000" << "20240310123000";
    QTest::newRow("Z") << "20240310123000 Z" << "20240310123000";
    // Parts left out at the end count as zero: 202403101230 is read as 12:30:00, and a bare date
    // as midnight.
    QTest::newRow("seconds left out") << "202403101230 +0100" << "20240310113000";
    QTest::newRow("minutes left out") << "2024031012 +0100" << "20240310110000";
    QTest::newRow("date only") << "20240310" << "20240310000000";
    QTest::newRow("across the year") << "20240101003000 +0100" << "20231231233000";
    QTest::newRow("leap day") << "20240229120000" << "20240229120000";
    // Values outside the calendar are refused, not rolled over: 29 February 2023 must not turn
    // into 1 March.
    QTest::newRow("no leap day") << "20230229120000" << "";
    QTest::newRow("month 13") << "20241310120000" << "";
    QTest::newRow("hour 24") << "20240310240000" << "";
    QTest::newRow("letters") << "2024031012ab00" << "";
    // An offset that cannot be read makes the whole time invalid; it does not fall back to UTC.
    QTest::newRow("bad offset") << "20240310120000 +2" << "";
    QTest::newRow("garbage after") << "20240310120000 +0200 x" << "";
    QTest::newRow("empty") << "" << "";
}

void TestXmltvReader::times()
{
    QFETCH(QString, text);
    QFETCH(QString, utc);
    const std::optional<qint64> secs = parseXmltvTime(text.toStdString());
    // The leading :: is needed because QFETCH has declared a local variable named utc, which hides
    // the function. A null QString compares equal to an empty one, so a refused time matches the
    // empty expectation.
    QCOMPARE(secs ? ::utc(*secs) : QString(), utc);
}

void TestXmltvReader::preferredLanguage_data()
{
    QTest::addColumn<QStringList>("langs");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("index");

    QTest::newRow("the wanted one") << QStringList{"en", "ar"} << "ar" << 1;
    QTest::newRow("a region of it") << QStringList{"en", "ar-EG"} << "ar" << 1;
    // Matching goes by whole subtags, not by leading letters: "ar" accepts "ar-EG" but not "ara",
    // so the choice falls back to the first text.
    QTest::newRow("not a longer code") << QStringList{"en", "ara"} << "ar" << 0;
    QTest::newRow("none: the first") << QStringList{"fr", "en"} << "ar" << 0;
    QTest::newRow("no language asked") << QStringList{"fr", "en"} << "" << 0;
    // An untagged text does not win over a later one in the wanted language, even though it comes
    // first.
    QTest::newRow("untagged first") << QStringList{"", "en"} << "en" << 1;
}

void TestXmltvReader::preferredLanguage()
{
    QFETCH(QStringList, langs);
    QFETCH(QString, wanted);
    QFETCH(int, index);
    std::vector<XmltvText> list;
    for (const QString& l : langs)
        list.push_back({l.toStdString(), "t"});
    // The result must point into the list that was passed in; subtracting the start of the list
    // gives the index of the chosen text.
    QCOMPARE(preferredText(list, wanted.toStdString()) - list.data(), index);
    // With an empty list there is nothing to fall back to, and the result is null.
    QVERIFY(!preferredText({}, "en"));
}

void TestXmltvReader::shapes_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("the whole file on one line")
        << QByteArray("<?xml version=\"1.0\"?><tv><channel id=\"a.en\"><display-name>A One</display-name>"
                      "<display-name>A1</display-name></channel><programme start=\"20240101120000 +0000\" "
                      "stop=\"20240101130000 +0000\" channel=\"a.en\"><title>News</title><desc>Today</desc>"
                      "</programme><programme start=\"20240101130000 +0000\" stop=\"20240101140000 +0000\" "
                      "channel=\"a.en\"><title>Film</title></programme></tv>")
        << QStringList{"channel a.en A One/A1", "a.en 20240101120000-20240101130000 News | Today",
                       "a.en 20240101130000-20240101140000 Film | "};
    // All four times meet in UTC: 20:00 +0200 is 18:00, 21:00 +02:00 is 19:00, and 1900 without an
    // offset is taken as 19:00 UTC.
    QTest::newRow("offsets in both spellings and none")
        << kHead + "<programme start=\"20240601200000 +0200\" stop=\"20240601210000 +02:00\" channel=\"c\">"
                   "<title>A</title></programme>\n<programme start=\"202406011900\" stop=\"20240601200000\" "
                   "channel=\"c\"><title>B</title></programme></tv>"
        << QStringList{"c 20240601180000-20240601190000 A | ", "c 20240601190000-20240601200000 B | "};
    // A stop earlier than the start is dropped, but the programme itself is kept, so both cases
    // print "?".
    QTest::newRow("no stop, or a stop before the start")
        << kHead + "<programme start=\"20240601200000\" channel=\"c\"><title>A</title></programme>"
                   "<programme start=\"20240601210000\" stop=\"20240601200000\" channel=\"c\"><title>B</title>"
                   "</programme></tv>"
        << QStringList{"c 20240601200000-? A | ", "c 20240601210000-? B | "};
    QTest::newRow("out of order, overlapping, unknown channel: handed on as they come")
        << kHead + "<channel id=\"c\"><display-name>C</display-name></channel>"
                   "<programme start=\"20240601210000\" stop=\"20240601220000\" channel=\"c\"><title>Late</title></programme>"
                   "<programme start=\"20240601200000\" stop=\"20240601213000\" channel=\"c\"><title>Early</title></programme>"
                   "<programme start=\"20240601200000\" stop=\"20240601210000\" channel=\"nobody\"><title>X</title></programme>"
                   "</tv>"
        << QStringList{"channel c C", "c 20240601210000-20240601220000 Late | ",
                       "c 20240601200000-20240601213000 Early | ", "nobody 20240601200000-20240601210000 X | "};
    // Entities are resolved in attributes as well as in text, so the channel and its programme
    // agree on the id "c&d". White space around a name is trimmed, while markup inside CDATA stays
    // as plain characters.
    QTest::newRow("entities and CDATA")
        << kHead + "<channel id=\"c&amp;d\"><display-name>  Tom &amp; Jerry &#x263A;\n</display-name></channel>"
                   "<programme start=\"20240601200000\" stop=\"20240601210000\" channel=\"c&amp;d\">"
                   "<title>&lt;Live&gt; &quot;Q&quot; &apos;A&apos;</title><desc><![CDATA[<b>bold</b> & more]]></desc>"
                   "</programme></tv>"
        << QStringList{u"channel c&d Tom & Jerry \u263A"_qs,
                       "c&d 20240601200000-20240601210000 <Live> \"Q\" 'A' | <b>bold</b> & more"};
    // Texts keep their document order and language tags. The category and the actor must leave no
    // trace in the titles or descriptions.
    QTest::newRow("several languages")
        << kHead + "<programme start=\"20240601200000\" stop=\"20240601210000\" channel=\"c\">"
                   "<title lang=\"en\">News</title><title lang=\"ar\">" + QByteArray("\xd8\xa3\xd8\xae\xd8\xa8\xd8\xa7\xd8\xb1")
                   + "</title><desc lang=\"en\">Day</desc><desc lang=\"ar\">\xd9\x8a\xd9\x88\xd9\x85</desc>"
                     "<category lang=\"en\">News</category><credits><actor>Someone</actor></credits></programme></tv>"
        << QStringList{u"c 20240601200000-20240601210000 News@en;\u0623\u062e\u0628\u0627\u0631@ar | Day@en;\u064a\u0648\u0645@ar"_qs};
    // Does without kHead, since that already holds a DOCTYPE and a document may have only one.
    QTest::newRow("entities of the document's own DTD")
        << QByteArray("<!DOCTYPE tv [<!ENTITY chan \"Channel Five\">]><tv><channel id=\"5\"><display-name>&chan;"
                      "</display-name></channel></tv>")
        << QStringList{"channel 5 Channel Five"};
    QTest::newRow("empty and missing texts")
        << kHead + "<programme start=\"20240601200000\" stop=\"20240601210000\" channel=\"c\"><title/>"
                   "<desc>   </desc></programme></tv>"
        << QStringList{"c 20240601200000-20240601210000  | "};
    // Only D has both a readable start and a channel. Coming last, it also shows that a programme
    // left out does not end the reading.
    QTest::newRow("programmes without start or channel are left out")
        << kHead + "<programme stop=\"20240601210000\" channel=\"c\"><title>A</title></programme>"
                   "<programme start=\"soon\" channel=\"c\"><title>B</title></programme>"
                   "<programme start=\"20240601200000\"><title>C</title></programme>"
                   "<programme start=\"20240601200000\" channel=\"c\"><title>D</title></programme></tv>"
        << QStringList{"c 20240601200000-? D | "};
}

void TestXmltvReader::shapes()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, expected);
    // Both libraries must give identical lines. Single-byte pieces split tags, entities and
    // multi-byte letters between feed() calls, so a reader that treated a piece as a complete unit
    // would fail here.
    for (const auto library : {XmltvReader::Library::Expat, XmltvReader::Library::Libxml2}) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            const Result result = read(document, library, piece);
            const QByteArray where = QByteArray(library == XmltvReader::Library::Expat ? "expat" : "libxml2")
                                     + " in pieces of " + QByteArray::number(piece);
            QVERIFY2(result.finished, where + ": " + result.error.toUtf8());
            QVERIFY2(result.lines == expected, where + ": " + result.lines.join(u'\n').toUtf8());
        }
    }
}

void TestXmltvReader::faults_data()
{
    QTest::addColumn<QByteArray>("document");
    // Programmes completed before the fault, which must have been handed on although the document
    // fails.
    QTest::addColumn<QStringList>("kept");
    // A part of the expected message. Empty means that any message will do, since the two
    // libraries need not word it alike.
    QTest::addColumn<QString>("error");

    const QByteArray two = kHead + "<programme start=\"20240601200000\" stop=\"20240601210000\" channel=\"c\"><title>A</title></programme>\n"
                                   "<programme start=\"20240601210000\" stop=\"20240601220000\" channel=\"c\"><title>B</title></programme>\n";
    const QStringList kept{"c 20240601200000-20240601210000 A | ", "c 20240601210000-20240601220000 B | "};
    QTest::newRow("mismatched tag mid-file")
        << two + "<programme start=\"20240601220000\" channel=\"c\"><title>C</titl></programme></tv>" << kept << "line 6";
    QTest::newRow("garbage mid-file") << two + "<<<>>>" << kept << "line 6";
    // Nothing is malformed up to the cut, so only the end of the input reveals the fault.
    QTest::newRow("cut short") << two + "<programme start=\"20240601220000\" channel=\"c\"><ti" << kept << "";
    // Well-formed XML, refused because its root element is not tv.
    QTest::newRow("not a guide") << QByteArray("<html><body><p>Access denied</p></body></html>") << QStringList()
                                 << "not an XMLTV document";
    QTest::newRow("not XML") << QByteArray("{\"user_info\":{\"auth\":0}}") << QStringList() << "line 1";
    QTest::newRow("nothing") << QByteArray() << QStringList() << "";
}

void TestXmltvReader::faults()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, kept);
    QFETCH(QString, error);
    for (const auto library : {XmltvReader::Library::Expat, XmltvReader::Library::Libxml2}) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(5)}) {
            const Result result = read(document, library, piece);
            const QByteArray where = library == XmltvReader::Library::Expat ? "expat" : "libxml2";
            QVERIFY2(!result.finished, where);
            // Checked separately because contains() is true for an empty expected text, even when
            // the message is empty too.
            QVERIFY2(!result.error.isEmpty(), where);
            QVERIFY2(result.error.contains(error), where + ": " + result.error.toUtf8());
            QVERIFY2(result.lines == kept, where + ": " + result.lines.join(u'\n').toUtf8());
        }
    }
}

void TestXmltvReader::longTextsAreCut()
{
    // A title of 3000 two-byte letters is cut to at most kMaxName bytes, on a letter's boundary.
    QString title(3000, QChar(0x0628));
    const QByteArray document = kHead + "<programme start=\"20240601200000\" channel=\"c\"><title>" + title.toUtf8()
                                + "</title></programme></tv>";
    for (const auto library : {XmltvReader::Library::Expat, XmltvReader::Library::Libxml2}) {
        std::string seen;
        XmltvHandler::Callbacks callbacks;
        callbacks.programme = [&](const XmltvProgramme& p) { seen = p.titles.at(0).text; };
        auto reader = XmltvReader::create(callbacks, library);
        QVERIFY(reader->feed(document.constData(), size_t(document.size())));
        QVERIFY(reader->finish());
        QVERIFY(seen.size() <= XmltvHandler::kMaxName);
        // A two-byte letter lying across the limit is dropped whole, which costs one byte, so a
        // cut title cannot be much shorter than the limit.
        QVERIFY(seen.size() >= XmltvHandler::kMaxName - 2);
        // Two bytes per letter make size / 2 the number of letters kept. Half a letter at the end
        // would decode to a replacement character and fail the comparison.
        QCOMPARE(QString::fromStdString(seen), title.left(int(seen.size() / 2)));
    }
}

void TestXmltvReader::decompression_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("format");

    QByteArray text;
    // Makes roughly 800 KB of text. The channel numbers run 0, 919, 838 and so on, going through
    // all 1000 values before they repeat, so neighbouring lines differ.
    for (int i = 0; i < 20000; ++i)
        text += "<programme start=\"2024\" channel=\"c" + QByteArray::number(i * 7919 % 1000) + "\"/>\n";
    QTest::newRow("plain") << text << text << int(StreamDecompressor::Format::Plain);
    QTest::newRow("plain, one byte") << QByteArray("<") << QByteArray("<") << int(StreamDecompressor::Format::Plain);
    // Gzip data starts with the bytes 1f 8b. Here only the first one fits, so the format cannot be
    // settled on one byte, and that byte must still reach the output once the second rules gzip
    // out.
    QTest::newRow("plain starting like gzip") << QByteArray("\x1fz") << QByteArray("\x1fz")
                                              << int(StreamDecompressor::Format::Plain);
    QTest::newRow("gzip") << gzip(text) << text << int(StreamDecompressor::Format::Gzip);
    // Gzip members placed one after another form a valid file whose content is their joined
    // content. Stopping at the end of the first would lose all but 1000 bytes.
    QTest::newRow("gzip, two members") << gzip(text.left(1000)) + gzip(text.mid(1000)) << text
                                       << int(StreamDecompressor::Format::Gzip);
    // Zero bytes after the last member must be taken neither as another member nor as corruption.
    QTest::newRow("gzip, zero padding after") << gzip(text) + QByteArray(512, '\0') << text
                                              << int(StreamDecompressor::Format::Gzip);
    QTest::newRow("xz") << xz(text) << text << int(StreamDecompressor::Format::Xz);
    QTest::newRow("xz, two streams") << xz(text.left(5000)) + xz(text.mid(5000)) << text
                                     << int(StreamDecompressor::Format::Xz);
}

void TestXmltvReader::decompression()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, plain);
    QFETCH(int, format);
    // Pieces of one byte split headers and trailers at every possible place; the last size feeds
    // the whole body at once.
    for (const qsizetype piece : {qsizetype(1), qsizetype(1000), body.size()}) {
        QByteArray out;
        StreamDecompressor decompressor([&](const char* data, size_t size) {
            out.append(data, qsizetype(size));
            return true;
        });
        bool ok = true;
        for (qsizetype at = 0; ok && at < body.size(); at += piece)
            ok = decompressor.feed(body.constData() + at, size_t(qMin(piece, body.size() - at)));
        QVERIFY2(ok && decompressor.finish(), qPrintable(decompressor.error()));
        QCOMPARE(int(decompressor.format()), format);
        // The size comes first because QCOMPARE prints both numbers on failure, whereas the check
        // of the contents says only that they differ.
        QCOMPARE(out.size(), plain.size());
        QVERIFY(out == plain);
    }
}

void TestXmltvReader::cutCompressedBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text += "<programme channel=\"" + QByteArray::number(i) + "\"/>\n";
    const QByteArray gz = gzip(text);
    const QByteArray x = xz(text);
    QTest::newRow("gzip cut") << gz.left(gz.size() / 2) << "cut short";
    // The gzip trailer is eight bytes, a checksum followed by the length. Without the last four
    // the packed data is still complete, yet the body must count as cut short.
    QTest::newRow("gzip without its trailer") << gz.left(gz.size() - 4) << "cut short";
    // Overwrites bytes 20 to 219 in place. The header stays intact, so the body is still
    // recognised as gzip and the fault lies in the packed data. The xz row does the same with
    // bytes 40 to 139.
    QTest::newRow("gzip corrupt") << gz.left(20) + QByteArray(200, '\xff') + gz.mid(220) << "corrupt";
    QTest::newRow("xz cut") << x.left(x.size() / 2) << "cut short";
    QTest::newRow("xz corrupt") << x.left(40) + QByteArray(100, '\x55') + x.mid(140) << "corrupt";
}

void TestXmltvReader::cutCompressedBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    // The output is thrown away, since bytes unpacked before the fault was noticed are not part of
    // this check.
    StreamDecompressor decompressor([](const char*, size_t) { return true; });
    // The failure may come from either call: damage can show while feeding, a missing end only in
    // finish().
    const bool ok = decompressor.feed(body.constData(), size_t(body.size())) && decompressor.finish();
    QVERIFY(!ok);
    QVERIFY2(decompressor.error().contains(error), qPrintable(decompressor.error()));
}

// Runs the slots with a QCoreApplication, so no display is needed. The moc output has to be
// included after the class because a Q_OBJECT class defined in a .cpp file has no header for moc
// to process.
QTEST_GUILESS_MAIN(TestXmltvReader)
#include "tst_xmltv_reader.moc"
