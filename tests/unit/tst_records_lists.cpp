/*
 * Tests the decoders that turn a JSON body into lists of movie, live, series and category records.
 * Many tests read the same bytes a second time through Json::parse and fromJson, by way of
 * viaTree(), and demand equal lists; others pin actual values, since two readers could agree on a
 * wrong one. Bodies come from a mixed fixture, from generated lists and from rows of odd, foreign
 * or broken JSON. Further tests cover use from several threads, the lifetime of decoded texts and
 * each simdjson kernel; the kernel test changes a process-wide setting and puts it back before it
 * compares its results.
 */
#include "models/coerce.h"
#include "models/json.h"
#include "models/list_decoder.h"

#include <QTest>
#include <QtConcurrent>

#include <simdjson.h>

#include <thread>

// The list decoders read the server's bytes straight into records; whatever a server sends,
// each element must read exactly as the record's fromJson reads it from the tree.

class TestRecordLists : public QObject
{
    Q_OBJECT

private slots:
    void vodStreamsAgreeWithFromJson();
    void liveStreamsAgreeWithFromJson();
    void liveArchiveFacts_data();
    void liveArchiveFacts();
    void seriesAgreeWithFromJson();
    void categoriesAgreeWithFromJson();
    void decodedValues();
    void memberForms_data();
    void memberForms();
    void recordsOutliveTheirList();
    void runsOnTheActiveKernel();
    void eachKernel_data();
    void eachKernel();
    void notAnArray_data();
    void notAnArray();
    void invalidJson_data();
    void invalidJson();
    void invalidUtf8IsRepaired();
    void absurdNamesAreCut();
    void sharedBodyIsLeftAlone();
    void concurrentDecoding();
};

// Elements in the shapes real servers send, and some they should not.
static const QByteArray vodFixture = R"([
 {"num":1,"name":"Movie One","stream_type":"movie","stream_id":101,"stream_icon":"https:\/\/img.example\/p\/101.jpg","rating":"7.3","rating_5based":3.65,"added":"1650000000","is_adult":"0","category_id":"5","container_extension":"mkv","custom_sid":"","direct_source":""},
 {"num":"2","name":"\u0641\u064a\u0644\u0645 \u0639\u0631\u0628\u064a","stream_id":"102","stream_icon":"","rating":"","added":1650000001,"category_id":5,"container_extension":null},
 {"name":"Rated number","stream_id":103,"rating":8,"added":" 1650000002 ","container_extension":""},
 {"name":"Rated double","stream_id":104,"rating":6.5e0,"added":1.65e9},
 {"name":"Null rating","stream_id":105,"rating":null,"added":null},
 {"name":"Odd types","stream_id":true,"category_id":[1,2],"stream_icon":{"u":"x"},"rating":"N/A","added":"soon"},
 {"name":"Dup","stream_id":1,"stream_id":2,"name":"Last name wins"},
 {"name":"Big","stream_id":123456789012345678901234567890,"added":99999999999999999999},
 {},
 "not an object", 17, null, [1, 2], true,
 {"name":"Escapes \"quoted\" \\ back\/slash \u00e9\ud83c\udfac","stream_id":"e"}
])";

// The reference path: builds the whole tree, then one record from each element. Elements that are
// not objects are skipped, as the decoders are expected to do; without that the lists would differ
// in length for the fixture's string, number, null, array and true.
template <typename T>
static QList<T> viaTree(const QByteArray& bytes)
{
    QList<T> records;
    for (const Json& element : Json::parse(bytes).array()) {
        if (element.isObject())
            records.append(T::fromJson(element));
    }
    return records;
}

// Every decoder reads the body as the tree does.
static void compareAllWithTree(const QByteArray& body)
{
    // All four decoders run on the same body, even one that is not of their kind, and must still
    // agree with the tree. A failing QCOMPARE returns from this helper only, so the caller's next
    // lines still run, with the test already marked as failed.
    QCOMPARE(decodeVodStreams(body), viaTree<VodStream>(body));
    QCOMPARE(decodeLiveStreams(body), viaTree<LiveStream>(body));
    QCOMPARE(decodeSeriesList(body), viaTree<Series>(body));
    QCOMPARE(decodeCategories(body), viaTree<Category>(body));
}

// A list of n movies whose texts tell their index.
static QByteArray numberedMovies(int n)
{
    // The members follow from the index, so a test can work out any record again: 97 gives the
    // name Movie 97, category 97 % 7 = 6, rating 7.5 and added 97. Slashes are written as \/ so
    // that the icon needs unescaping, and no extension is given, so the record falls back to mp4.
    QByteArray body = "[";
    for (int i = 0; i < n; ++i) {
        if (i)
            body += ',';
        const QByteArray k = QByteArray::number(i);
        body += "{\"num\":" + k + ",\"name\":\"Movie " + k + "\",\"stream_id\":" + k
            + ",\"stream_icon\":\"http:\\/\\/img\\/" + k + ".jpg\",\"category_id\":\"" + QByteArray::number(i % 7)
            + "\",\"rating\":\"" + QByteArray::number(i % 10) + ".5\",\"added\":\"" + k + "\"}";
    }
    return body + ']';
}

void TestRecordLists::vodStreamsAgreeWithFromJson()
{
    const QList<VodStream> fast = decodeVodStreams(vodFixture);
    QCOMPARE(fast.size(), 10);
    QCOMPARE(fast, viaTree<VodStream>(vodFixture));
}

void TestRecordLists::liveStreamsAgreeWithFromJson()
{
    const QByteArray live = R"([
     {"num":1,"name":"News HD","stream_type":"live","stream_id":201,"stream_icon":"http:\/\/logo\/n.png","epg_channel_id":"news.tv","added":"1","category_id":"1","custom_sid":"","tv_archive":0,"direct_source":"","tv_archive_duration":0},
     {"num":"7","name":"Seven","stream_id":"202","category_id":null},
     {"num":" 7 ","name":"Blank seven","stream_id":203},
     {"num":7.0,"name":"Seven point oh","stream_id":204},
     {"num":null,"stream_id":205},
     {"num":"","stream_id":206},
     42,
     {"num":-3,"stream_id":207,"name":"\u0642\u0646\u0627\u0629"}
    ])";
    const QList<LiveStream> fast = decodeLiveStreams(live);
    // Seven of the eight elements are objects. The bare 42 takes no place in the list, so the last
    // element is fast[6].
    QCOMPARE(fast.size(), 7);
    QCOMPARE(fast, viaTree<LiveStream>(live));
    QCOMPARE(fast[1].num(), 7);
    QCOMPARE(fast[2].num(), 7);
    // 7.0 is a number but not written as an integer, so it reads as 0, whereas the text " 7 "
    // above is trimmed and reads as 7.
    QCOMPARE(fast[3].num(), 0);
    QCOMPARE(fast[6].num(), -3);
}

// The archive is on for 1, 2 or the word true, as a value or a text and even in capitals. Days are
// a whole number from 0 to kMaxArchiveDays: a larger one is cut to the maximum, while a negative,
// a fraction or a word gives 0. hasArchive() needs both, so 7 days with the archive off, or an
// archive without days, give false.
void TestRecordLists::liveArchiveFacts_data()
{
    QTest::addColumn<QByteArray>("members");
    QTest::addColumn<bool>("archive");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("hasArchive");

    QTest::newRow("absent") << QByteArray() << false << 0 << false;
    QTest::newRow("numbers") << QByteArray(R"("tv_archive":1,"tv_archive_duration":7)") << true << 7 << true;
    QTest::newRow("texts") << QByteArray(R"("tv_archive":"1","tv_archive_duration":"3")") << true << 3 << true;
    QTest::newRow("literal true") << QByteArray(R"("tv_archive":true,"tv_archive_duration":" 5 ")") << true << 5 << true;
    QTest::newRow("text true") << QByteArray(R"("tv_archive":"TRUE","tv_archive_duration":2)") << true << 2 << true;
    QTest::newRow("off with days") << QByteArray(R"("tv_archive":0,"tv_archive_duration":7)") << false << 7 << false;
    QTest::newRow("text zero") << QByteArray(R"("tv_archive":"0","tv_archive_duration":"0")") << false << 0 << false;
    QTest::newRow("on, no days") << QByteArray(R"("tv_archive":1,"tv_archive_duration":"")") << true << 0 << false;
    QTest::newRow("false literal") << QByteArray(R"("tv_archive":false,"tv_archive_duration":null)") << false << 0 << false;
    QTest::newRow("null") << QByteArray(R"("tv_archive":null)") << false << 0 << false;
    QTest::newRow("word") << QByteArray(R"("tv_archive":"yes please","tv_archive_duration":"7 days")") << false << 0 << false;
    QTest::newRow("fraction") << QByteArray(R"("tv_archive":1.5,"tv_archive_duration":7.0)") << false << 0 << false;
    QTest::newRow("negative days") << QByteArray(R"("tv_archive":1,"tv_archive_duration":-4)") << true << 0 << false;
    QTest::newRow("absurd days") << QByteArray(R"("tv_archive":2,"tv_archive_duration":99999999999)") << true
                                 << LiveStream::kMaxArchiveDays << true;
    QTest::newRow("object") << QByteArray(R"("tv_archive":{"a":1},"tv_archive_duration":[7])") << false << 0 << false;
}

// The archive facts read loosely, and the same by the list decoder and the tree reader.
void TestRecordLists::liveArchiveFacts()
{
    QFETCH(QByteArray, members);
    QFETCH(bool, archive);
    QFETCH(int, days);
    QFETCH(bool, hasArchive);

    const QByteArray body = "[{\"stream_id\":5,\"name\":\"A\"" + (members.isEmpty() ? QByteArray() : "," + members)
        + "}]";
    const QList<LiveStream> fast = decodeLiveStreams(body);
    QCOMPARE(fast.size(), 1);
    QCOMPARE(fast[0].tvArchive(), archive);
    QCOMPARE(fast[0].tvArchiveDays(), days);
    QCOMPARE(fast[0].hasArchive(), hasArchive);
    QCOMPARE(fast, viaTree<LiveStream>(body));
}

void TestRecordLists::seriesAgreeWithFromJson()
{
    // Ids, ratings and change times come both as texts and as numbers, and the null at the end
    // must be dropped.
    const QByteArray series = R"([
     {"num":1,"name":"Show","series_id":301,"cover":"http:\/\/c\/1.jpg","plot":"A \"plot\".\nNext line","cast":"A, B","director":"D","genre":"Drama","releaseDate":"2020-01-01","last_modified":"1700000000","rating":"8.1","rating_5based":4.05,"backdrop_path":["http:\/\/b\/1.jpg"],"youtube_trailer":"","episode_run_time":"45","category_id":"9"},
     {"name":"Second","series_id":"302","rating":7,"last_modified":1700000001,"plot":null},
     {"name":"Third","series_id":303,"rating":"","last_modified":""},
     null
    ])";
    const QList<Series> fast = decodeSeriesList(series);
    QCOMPARE(fast.size(), 3);
    QCOMPARE(fast, viaTree<Series>(series));
}

void TestRecordLists::categoriesAgreeWithFromJson()
{
    const QByteArray categories = R"([{"category_id":"1","category_name":"News","parent_id":0},{"category_id":2,"category_name":"\u0623\u0641\u0644\u0627\u0645"},"x"])";
    const QList<Category> fast = decodeCategories(categories);
    QCOMPARE(fast.size(), 2);
    QCOMPARE(fast, viaTree<Category>(categories));
    QCOMPARE(decodeList<Category>(categories), fast);
}

void TestRecordLists::decodedValues()
{
    // The agreement tests above show both paths read alike; this pins what they read.
    const QList<VodStream> v = decodeVodStreams(vodFixture);
    // The id is a number in the body and a text in the record, the escaped slashes come out plain,
    // and rating and added become numbers although they were sent as texts.
    QCOMPARE(v[0], VodStream("101", "Movie One", "https://img.example/p/101.jpg", "5", 7.3, 1650000000, "mkv"));
    QCOMPARE(v[1].name(), QStringView(u"\u0641\u064a\u0644\u0645 \u0639\u0631\u0628\u064a").toString());
    QCOMPARE(v[1].nameUtf8(), QByteArrayView(v[1].name().toUtf8()));
    QCOMPARE(v[1].categoryId(), QString("5"));
    QCOMPARE(v[1].rating(), std::nullopt);
    QCOMPARE(v[1].ext(), QString("mp4"));
    QCOMPARE(v[2].rating(), std::optional<double>(8.0));
    QCOMPARE(v[2].added(), 1650000002);
    QCOMPARE(v[3].rating(), std::optional<double>(6.5));
    QCOMPARE(v[3].added(), 0); // 1.65e9 is not written as an integer
    // A value of the wrong type is kept as its JSON text rather than refused.
    QCOMPARE(v[5].id(), QString("true"));
    QCOMPARE(v[5].categoryId(), QString("[1,2]"));
    QCOMPARE(v[5].rating(), std::nullopt);
    QCOMPARE(v[6].id(), QString("2"));
    QCOMPARE(v[6].name(), QString("Last name wins"));
    // An id is a text, so it keeps digits that no 64-bit integer could hold. The oversized added
    // has to become an integer and falls back to 0.
    QCOMPARE(v[7].id(), QString("123456789012345678901234567890"));
    QCOMPARE(v[7].added(), 0);
    QCOMPARE(v[8], VodStream());
    QCOMPARE(v[9].name(), QStringView(u"Escapes \"quoted\" \\ back/slash \u00e9\U0001F3AC").toString());
}

void TestRecordLists::memberForms_data()
{
    // Shapes that the decoders' shortcuts (names compared as they stand, texts taken straight
    // from the input, quick number paths) must read exactly as the tree does.
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("white space around names and values")
        << QByteArray("[ {\n \"name\" :\t\"a\" , \"stream_id\"  :  7 ,\"rating\":6.5 ,\"added\" : \"3\"\r\n} ]");
    QTest::newRow("escaped names of ours")
        << QByteArray(R"([{"n\u0061me":"a","stream\u005fid":"9","categ\/ory_id":"no","\u0063ategory_id":"c"}])");
    // These names are one step away from ours: a character short or long, another case, a trailing
    // NUL or blank. Only the last one is name itself.
    QTest::newRow("names that only look like ours")
        << QByteArray(R"([{"nam":1,"names":2,"Name":3,"stream_i":4,"stream_id_":5,"name\u0000":6,"num ":7,"name":"n"}])");
    QTest::newRow("names longer than any of ours")
        << QByteArray(R"([{"a_member_name_much_longer_than_thirty_two_bytes":"x","container_extension_of_the_file":"y","name":"n"}])");
    QTest::newRow("every escape in a text")
        << QByteArray(R"([{"name":"\b\f\n\r\t\"\\\/\u00e9\ud83c\udfac","stream_icon":"http:\/\/x\/y","category_id":"\\"}])");
    // The quote after two backslashes ends the text, the quote after a single one does not, so a
    // reader has to count the backslashes before it.
    QTest::newRow("text ending in an escaped backslash")
        << QByteArray(R"([{"name":"ends with \\","stream_id":"\"","category_id":"\\\\"}])");
    QTest::newRow("escapes in members not read") << QByteArray(R"([{"plot\n":"a\nb\u0041","x":["\t"],"name":"n"}])");
    QTest::newRow("empty texts") << QByteArray(R"([{"name":"","stream_id":"","category_id":"","container_extension":"","cover":""}])");
    QTest::newRow("a text longer than a block of texts")
        << QByteArray("[{\"name\":\"a\"},{\"name\":\"" + QByteArray(5000, 'x') + "\",\"plot\":\"" + QByteArray(3000, 'p')
                      + "\"},{\"name\":\"b\"}]");
    QTest::newRow("numbers as ids")
        << QByteArray(R"([{"stream_id":-0},{"stream_id":1E+2},{"stream_id":0.5e-3},{"stream_id":12345678901234567890123},{"stream_id":-12}])");
    // The digit counts probe where a quick path may stop being exact: doubles hold whole numbers
    // exactly up to 2^53 = 9007199254740992, so 15 digits fit while 9999999999999999.5 does not.
    // 0.1, 0.3 and 2.675 have no exact double and must be rounded the same way on both sides.
    QTest::newRow("ratings")
        << QByteArray(R"([{"rating":"7."},{"rating":".5"},{"rating":"007.50"},{"rating":" 8 "},{"rating":"1e1"},{"rating":"9999999999999999.5"},)"
                      R"({"rating":"0.1"},{"rating":"0.3"},{"rating":"2.675"},{"rating":"123456789012345"},{"rating":"1234567890123456"},{"rating":"-2.5"},{"rating":"7.5x"},{"rating":1.5E1}])");
    // 9223372036854775807 is the largest signed 64-bit value and the next number overflows, so the
    // two sit on either side of the limit. Signs, leading zeros, blanks and a fraction must be
    // treated as the tree treats them.
    QTest::newRow("integers")
        << QByteArray(R"([{"added":"  12","num":"+5","last_modified":"1.0"},{"added":"99999999999999999999","num":"999999999999999999","last_modified":"-7"},)"
                      R"({"added":"9223372036854775807","num":"9223372036854775808","last_modified":"0012"}])");
    QTest::newRow("nested members not read")
        << QByteArray(R"([{"a":[[1,{"b":[true,null,-1.5e-3]}],{},[]],"c":{"d":{"e":"f"}},"name":"n"}])");
    QTest::newRow("literals in texts") << QByteArray(R"([{"name":true,"stream_id":false,"category_id":null,"stream_icon":null}])");
    QTest::newRow("many movies") << numberedMovies(3000);
}

void TestRecordLists::memberForms()
{
    QFETCH(QByteArray, body);
    compareAllWithTree(body);
}

void TestRecordLists::recordsOutliveTheirList()
{
    // Decoded records share blocks of text: a record kept after its list (and handed to other
    // threads) keeps its texts.
    QList<VodStream> kept;
    {
        const QList<VodStream> all = decodeVodStreams(numberedMovies(5000));
        QCOMPARE(all.size(), 5000);
        for (qsizetype i = 0; i < all.size(); i += 97)
            kept.append(all[i]);
    }
    // The full list is gone here, so only the kept records still hold on to the text blocks. Steps
    // of 97 through 5000 give 0, 97, ... 4947 = 51 * 97, that is 52 records.
    QCOMPARE(kept.size(), 52);
    // Works each expected movie out again from its index with the formulas of numberedMovies(): j
    // = 1 stands for movie 97, category 6 and rating 7.5.
    const auto check = [](const QList<VodStream>& movies) {
        for (qsizetype j = 0; j < movies.size(); ++j) {
            const QString k = QString::number(j * 97);
            if (movies[j] != VodStream(k, "Movie " + k, "http://img/" + k + ".jpg", QString::number(j * 97 % 7),
                                       j * 97 % 10 + 0.5, j * 97, "mp4"))
                return false;
        }
        return true;
    };
    QVERIFY(check(kept));
    QList<QFuture<bool>> runs;
    // Each task gets its own reference to the records, and the lambda is mutable so that it can
    // clear its copy.
    for (int i = 0; i < 4; ++i)
        runs.append(QtConcurrent::run([copy = kept, check]() mutable {
            const bool ok = check(copy);
            copy.clear(); // the last references may go on any thread
            return ok;
        }));
    // Gives up this thread's references while the tasks may still be running, so the last one can
    // be dropped by a worker. result() below waits for each task.
    kept.clear();
    for (auto& run : runs)
        QVERIFY(run.result());
}

void TestRecordLists::runsOnTheActiveKernel()
{
    // Left to itself, simdjson picks the best kernel of this CPU; the decoders' own walk runs
    // on that one too, not on the kernel of the program's baseline flags.
    QCOMPARE(QByteArray(listDecoderKernel()), QByteArray::fromStdString(simdjson::get_active_implementation()->name()));
}

void TestRecordLists::eachKernel_data()
{
    // simdjson chooses its kernel (AVX-512, AVX2, SSE4.2, NEON, portable...) at run time for the
    // scan and the string unescaping that the decoders rely on, and the decoders run their walk
    // compiled for the same kernel: each kernel this machine can run must give the same records.
    QTest::addColumn<std::string>("kernel");
    // Kernels that this CPU cannot run are left out, as running one could end in an illegal
    // instruction. The rows therefore differ from machine to machine.
    for (const simdjson::implementation* kernel : simdjson::get_available_implementations()) {
        if (kernel->supported_by_runtime_system())
            QTest::newRow(kernel->name().c_str()) << kernel->name();
    }
}

void TestRecordLists::eachKernel()
{
    QFETCH(std::string, kernel);
    QByteArray big = "[";
    for (int i = 0; i < 300; ++i) {
        if (i)
            big += ',';
        // Cuts off the outer brackets so that the copies join into one array: 300 copies with 10
        // objects each give the 3000 records expected below.
        big += vodFixture.mid(1, vodFixture.size() - 2);
    }
    big += ']';
    // The expected lists are built before the kernel is switched, so a fault in the chosen kernel
    // cannot bend both sides in the same way.
    const QList<VodStream> expected = viaTree<VodStream>(big);
    const QByteArray movies = numberedMovies(2000);
    const QList<VodStream> expectedMovies = viaTree<VodStream>(movies);
    const QList<Series> expectedSeries = viaTree<Series>(big);
    const QList<LiveStream> expectedLive = viaTree<LiveStream>(big);
    const QList<Category> expectedCategories = viaTree<Category>(big);
    // The fault, tru, sits in a list inside a member that is not read, after a good record: each
    // kernel must find it there too and refuse the whole body.
    const QByteArray broken = "[{\"name\":\"A\",\"stream_id\":1},{\"name\":\"B\",\"tags\":[1,{\"x\":tru}]}]";

    const simdjson::implementation* chosen = simdjson::get_available_implementations()[kernel];
    QVERIFY(chosen);
    const simdjson::implementation* before = simdjson::get_active_implementation();
    simdjson::get_active_implementation() = chosen;
    // A thread's parser takes the kernel that is active when it is first used: a new thread.
    QByteArray ranOn;
    QList<VodStream> decoded, decodedMovies;
    QList<Series> decodedSeries;
    QList<LiveStream> decodedLive;
    QList<Category> decodedCategories;
    QString error;
    bool brokenRefused = false;
    // The thread only collects results. An exception leaving a std::thread would end the program,
    // hence the catch, and the comparisons wait until after the join, since a failing QCOMPARE
    // would only return from the lambda. The broken body has its own try, so that it is decoded
    // even if an earlier call threw.
    std::thread run([&] {
        ranOn = listDecoderKernel();
        try {
            decoded = decodeVodStreams(big);
            decodedMovies = decodeVodStreams(movies);
            decodedSeries = decodeSeriesList(big);
            decodedLive = decodeLiveStreams(big);
            decodedCategories = decodeCategories(big);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        try {
            decodeVodStreams(broken);
        } catch (const JsonError&) {
            brokenRefused = true;
        }
    });
    run.join();
    // Restored before the first comparison: a QCOMPARE that fails returns at once and would leave
    // the chosen kernel active for the rest of the run.
    simdjson::get_active_implementation() = before;

#if defined(__x86_64__)
    // Every x86-64 kernel has a walk of its own.
    QCOMPARE(ranOn, QByteArray::fromStdString(kernel));
#endif
    QCOMPARE(error, QString());
    QCOMPARE(decoded.size(), 3000);
    QCOMPARE(decoded, expected);
    QCOMPARE(decodedMovies, expectedMovies);
    QCOMPARE(decodedSeries, expectedSeries);
    QCOMPARE(decodedLive, expectedLive);
    QCOMPARE(decodedCategories, expectedCategories);
    QVERIFY(brokenRefused);
}

// Valid JSON that is no list gives an empty result and no exception; broken JSON throws, as
// invalidJson() checks. From the result alone a caller thus cannot tell an object such as a login
// answer from an empty list.
void TestRecordLists::notAnArray_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("object") << QByteArray(R"({"user_info":{"auth":0}})");
    QTest::newRow("string") << QByteArray(R"("no data")");
    QTest::newRow("number") << QByteArray("0");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("false") << QByteArray("false");
    QTest::newRow("empty array") << QByteArray(" [ ] ");
}

void TestRecordLists::notAnArray()
{
    QFETCH(QByteArray, body);
    QVERIFY(decodeVodStreams(body).isEmpty());
    QVERIFY(decodeLiveStreams(body).isEmpty());
    QVERIFY(decodeSeriesList(body).isEmpty());
    QVERIFY(decodeCategories(body).isEmpty());
}

static QByteArray nested(const QByteArray& open, const QByteArray& close, int levels)
{
    return open.repeated(levels) + close.repeated(levels);
}

// Every row must be refused as a whole, even where the fault lies in something the decoders do not
// need: an element they skip, a member they do not read, or a body that is not a list. Otherwise a
// damaged answer could pass as a short but good one.
void TestRecordLists::invalidJson_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty body") << QByteArray();
    QTest::newRow("html") << QByteArray("<html>Service Unavailable</html>");
    QTest::newRow("cut in the middle") << vodFixture.left(vodFixture.size() / 2);
    QTest::newRow("trailing garbage") << QByteArray(R"([{"name":"a"}] extra)");
    QTest::newRow("bad member value") << QByteArray(R"([{"name":nul}])");
    QTest::newRow("bad number") << QByteArray(R"([{"rating":1.}])");
    QTest::newRow("bad skipped element") << QByteArray(R"([tru, {"name":"a"}])");
    QTest::newRow("broken object that is not a list") << QByteArray(R"({"a":)");
    QTest::newRow("bad escape in a member not read") << QByteArray(R"([{"plot_x":"a\qb","name":"a"}])");
    QTest::newRow("bad escape in a read member") << QByteArray(R"([{"name":"\x41"}])");
    QTest::newRow("short unicode escape") << QByteArray(R"([{"name":"\u12"}])");
    QTest::newRow("bad escape in a member name") << QByteArray(R"([{"n\qme":"a"}])");
    QTest::newRow("leading zero") << QByteArray(R"([{"num":01,"stream_id":01}])");
    QTest::newRow("minus alone") << QByteArray(R"([{"rating":-,"x":-}])");
    QTest::newRow("number run into letters") << QByteArray(R"([{"x":12ab,"rating":12ab}])");
    QTest::newRow("bad literal in a list not read") << QByteArray(R"([{"category_ids":[1,tru],"name":"a"}])");
    QTest::newRow("bad literal deep in a member not read") << QByteArray(R"([{"a":[{"b":nulll}],"name":"a"}])");
    QTest::newRow("missing colon") << QByteArray(R"([{"name" "a"}])");
    QTest::newRow("missing comma") << QByteArray(R"([{"name":"a" "stream_id":1}])");
    // Nesting deeper than any answer is refused before it can run the stack out.
    QTest::newRow("200,000 nested arrays") << nested("[", "]", 200'000);
    QTest::newRow("nested objects, not a list") << QByteArray(R"({"a":)").repeated(200'000) + "1" + QByteArray("}").repeated(200'000);
    QTest::newRow("deep in a member not read") << R"([{"x":)" + nested("[", "]", 100'000) + R"(,"name":"a"}])";
    QTest::newRow("deep list in a member not read") << R"([{"x":[)" + nested("[", "]", 100'000) + R"(],"name":"a"}])";
    QTest::newRow("deep in a read member") << R"([{"name":)" + nested("[", "]", 100'000) + "}]";
    // The limit is sharp: a single level more than kMaxJsonDepth is already too deep.
    QTest::newRow("just past the limit") << nested("[", "]", kMaxJsonDepth + 1);
}

void TestRecordLists::absurdNamesAreCut()
{
    // A name of 300,000 two-byte characters is cut at 1 KB, on a character boundary, by the
    // decoders and the tree alike; a name of sensible length stays whole.
    const QString arabic = QString(QChar(0x0639)).repeated(300'000);
    const QByteArray body = R"([{"name":")" + arabic.toUtf8() + R"(","stream_id":1,"category_name":")"
        + arabic.toUtf8() + R"("},{"name":"Short","category_name":"Short"}])";
    compareAllWithTree(body);
    const QList<VodStream> movies = decodeVodStreams(body);
    QCOMPARE(movies.size(), 2);
    // Each character takes two bytes in UTF-8, so the cap in bytes allows half as many characters.
    QCOMPARE(movies[0].name(), arabic.left(int(kMaxNameBytes / 2)));
    QCOMPARE(movies[1].name(), QStringLiteral("Short"));
    QCOMPARE(decodeCategories(body).constFirst().name(), arabic.left(int(kMaxNameBytes / 2)));
    // Cut inside a character: the character goes.
    const QByteArray odd = "x" + arabic.toUtf8();
    // The leading x moves each two-byte character to an odd offset, so the cap falls in the middle
    // of one. With 1024 bytes, x and 511 whole characters make 1023.
    QCOMPARE(cappedName(odd).size(), kMaxNameBytes - 1);
}

void TestRecordLists::invalidJson()
{
    QFETCH(QByteArray, body);
    QVERIFY_THROWS_EXCEPTION(JsonError, decodeVodStreams(body));
    QVERIFY_THROWS_EXCEPTION(JsonError, decodeLiveStreams(body));
    QVERIFY_THROWS_EXCEPTION(JsonError, decodeSeriesList(body));
    QVERIFY_THROWS_EXCEPTION(JsonError, decodeCategories(body));
    // The same failure as the tree parser's.
    QVERIFY_THROWS_EXCEPTION(JsonError, Json::parse(body));
}

void TestRecordLists::invalidUtf8IsRepaired()
{
    // Latin-1 bytes where UTF-8 belongs, as some panels send.
    const QByteArray body = "[{\"name\":\"Caf\xE9 \xD9\x81\",\"stream_id\":1,\"category_id\":\"\xFF\"}]";
    const QList<VodStream> v = decodeVodStreams(body);
    QCOMPARE(v.size(), 1);
    // E9 is followed by a blank and so starts no valid sequence; it becomes one U+FFFD. D9 81 is
    // valid UTF-8 for U+0641 and must survive in the same text, so the repair may touch only the
    // bad bytes.
    QCOMPARE(v[0].name(), QStringView(u"Caf\uFFFD \u0641").toString());
    QCOMPARE(v[0].categoryId(), QStringView(u"\uFFFD").toString());
    QCOMPARE(v, viaTree<VodStream>(body));
}

void TestRecordLists::sharedBodyIsLeftAlone()
{
    // The decoder may pad its input; a body still held by the caller must not change.
    const QByteArray body = R"([{"stream_id":1,"name":"a"}])";
    // An independent copy of the bytes: a copy sharing body's buffer would change with it.
    const QByteArray expected(body.constData(), body.size());
    // Shares body's buffer rather than copying it, so the buffer has two holders when it is
    // decoded. Writing into it in place would show in both, and the independent copy would reveal
    // that.
    const QByteArray shared = body;
    QCOMPARE(decodeVodStreams(shared).size(), 1);
    QCOMPARE(body, expected);
    QCOMPARE(shared, expected);
    QCOMPARE(body.size(), expected.size());
}

void TestRecordLists::concurrentDecoding()
{
    QByteArray big = "[";
    for (int i = 0; i < 2000; ++i) {
        if (i)
            big += ',';
        big += vodFixture.mid(1, vodFixture.size() - 2);
    }
    big += ']';
    const QList<VodStream> expected = decodeVodStreams(big);
    QCOMPARE(expected.size(), 20000);
    QList<QFuture<QList<VodStream>>> runs;
    // The tasks capture big by sharing its buffer, so they can read the same bytes at once; none
    // may change them or mix its working state with another thread's. The reference here is the
    // same decoder run alone beforehand, not the tree.
    for (int i = 0; i < 6; ++i)
        runs.append(QtConcurrent::run([big] { return decodeVodStreams(big); }));
    for (auto& run : runs)
        QCOMPARE(run.result(), expected);
}

QTEST_GUILESS_MAIN(TestRecordLists)
#include "tst_records_lists.moc"
