/*
 * Feeds small JSON texts to the fromJson functions of the record types and compares what comes out
 * with values written by hand. Many tests are table driven: a _data function lists raw JSON next
 * to the expected values, and the test of the same name fetches one row at a time, parses it and
 * compares. The stored types are also sent the other way, through toJson and back, to show that
 * nothing the test compares is lost on the way. The guide tests depend on the time zone set once
 * at the start, because they build expected times in local time.
 */
#include "models/category.h"
#include "models/epg_entry.h"
#include "models/episode.h"
#include "models/live_stream.h"
#include "models/progress.h"
#include "models/saved_item.h"
#include "models/series.h"
#include "models/series_info.h"
#include "models/user_info.h"
#include "models/vod_info.h"
#include "models/vod_stream.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using OptD = std::optional<double>;
using OptI = std::optional<qint64>;

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot named without the suffix, so the two names
// must stay paired.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its reserved name, once, before the first test and before any
    // _data function. Renamed, it would become an ordinary test, and its place in the list would
    // decide which tests see the zone.
    void initTestCase();

    void liveNum_data();
    void liveNum();
    void listRecordFields();
    void vodStream_data();
    void vodStream();

    void userInfo_data();
    void userInfo();
    void userInfoRoundTrip();

    void episode();
    void seriesInfoSeasons_data();
    void seriesInfoSeasons();
    void seriesInfoTexts();

    void vodInfoFallbacks();
    void vodInfoFrameRate_data();
    void vodInfoFrameRate();

    void epgTimes_data();
    void epgTimes();
    void epgTitle_data();
    void epgTitle();
    void epgProgress_data();
    void epgProgress();

    void savedItemFromRecords();
    void savedItemSeriesEpisode();
    void savedItemJson();
    void progress_data();
    void progress();
};

// The variable has to be set before anything here asks for local time, since the zone may be read
// once and then kept. Riyadh is three hours ahead of UTC, so code that mixed up UTC and local time
// would be off by three hours and fail, while on a machine running in UTC it would pass unnoticed.
void TestRecords::initTestCase()
{
    // Local-time rules are checked in a zone that is not UTC.
    qputenv("TZ", "Asia/Riyadh");
}

// Wraps a literal for Json::parse. QByteArray(const char*) stops at the first zero byte, so a zero
// character has to be written as a JSON escape and not as a raw byte.
static Json obj(const char* json)
{
    return Json::parse(QByteArray(json));
}

// Each num is a raw JSON fragment, which is why text values carry their own quotes: "\"7\"" is the
// JSON text "7", while "7" is the JSON number.
void TestRecords::liveNum_data()
{
    QTest::addColumn<QByteArray>("num");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("text 7") << QByteArray("\"7\"") << qint64(7);
    QTest::newRow("number 7") << QByteArray("7") << qint64(7);
    QTest::newRow("text 7 with blanks") << QByteArray("\" 7 \"") << qint64(7);
    QTest::newRow("null") << QByteArray("null") << qint64(0);
    QTest::newRow("empty text") << QByteArray("\"\"") << qint64(0);
    // A number written with a fraction is not taken as an integer, even when the fraction is zero:
    // 7.0 gives the default 0, not 7.
    QTest::newRow("number 7.0") << QByteArray("7.0") << qint64(0);
    QTest::newRow("object") << QByteArray("{\"a\":1}") << qint64(0);
}

// Pastes the fragment into an object with num as its sole member, so the other fields take their
// defaults and cannot affect the result.
void TestRecords::liveNum()
{
    QFETCH(QByteArray, num);
    QFETCH(qint64, expected);
    QCOMPARE(LiveStream::fromJson(Json::parse("{\"num\":" + num + "}")).num(), expected);
}

// Covers the conversions the list records share: ids given as numbers become text, numbers given
// as text become numbers, and null texts become empty.
void TestRecords::listRecordFields()
{
    const LiveStream live = LiveStream::fromJson(obj(
        R"({"stream_id":101,"name":"Al Jazeera \u0627\u0644\u062c\u0632\u064a\u0631\u0629","stream_icon":"http:\/\/x\/l.png","category_id":"3","num":"12"})"));
    QCOMPARE(live.id(), QString("101"));
    QCOMPARE(live.name(), QStringView(u"Al Jazeera \u0627\u0644\u062c\u0632\u064a\u0631\u0629").toString());
    QCOMPARE(live.icon(), QString("http://x/l.png"));
    QCOMPARE(live.categoryId(), QString("3"));
    // The view points into a temporary QByteArray, which lives until the end of the comparison.
    // Don't move the view into a variable without also keeping the bytes.
    QCOMPARE(live.nameUtf8(), QByteArrayView(live.name().toUtf8()));
    QCOMPARE(live, LiveStream("101", live.name(), "http://x/l.png", "3", 12));

    const Series s = Series::fromJson(obj(
        R"({"series_id":"9","name":"Show","cover":"c.jpg","plot":null,"category_id":4,"rating":"7.5","last_modified":"1700000000"})"));
    // The null plot is expected as "", the numeric category 4 as "4", and the texts "7.5" and
    // "1700000000" as numbers.
    QCOMPARE(s, Series("9", "Show", "c.jpg", "", "4", 7.5, 1700000000));

    const Category c = Category::fromJson(obj(R"({"category_id":5,"category_name":"News","parent_id":0})"));
    QCOMPARE(c.id(), QString("5"));
    QCOMPARE(c.name(), QString("News"));

    // Not an object: every field takes its default.
    const VodStream empty = VodStream::fromJson(Json::parse("[1]"));
    QCOMPARE(empty.id(), QString());
    QCOMPARE(empty.ext(), QString("mp4"));
    QCOMPARE(empty.rating(), std::nullopt);
}

// A row names just the members it is about; the others check the defaults at the same time: no
// rating, added 0 and extension "mp4".
void TestRecords::vodStream_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<OptD>("rating");
    QTest::addColumn<qint64>("added");
    QTest::addColumn<QString>("ext");
    QTest::newRow("typical") << QByteArray(R"({"rating":"8.2","added":"1650000000","container_extension":"mkv"})")
                             << OptD(8.2) << qint64(1650000000) << "mkv";
    QTest::newRow("number rating") << QByteArray(R"({"rating":8.2,"added":1650000000})")
                                   << OptD(8.2) << qint64(1650000000) << "mp4";
    // Blanks around a number in text are ignored, so "8.2 " still gives 8.2.
    QTest::newRow("rating with blank") << QByteArray(R"({"rating":"8.2 "})") << OptD(8.2) << qint64(0) << "mp4";
    QTest::newRow("rating N/A") << QByteArray(R"({"rating":"N/A"})") << OptD() << qint64(0) << "mp4";
    QTest::newRow("rating empty") << QByteArray(R"({"rating":""})") << OptD() << qint64(0) << "mp4";
    QTest::newRow("rating null") << QByteArray(R"({"rating":null})") << OptD() << qint64(0) << "mp4";
    // A rating of 0 is a real value and must stay distinct from a missing one, which is why the
    // column is an optional and not a plain double.
    QTest::newRow("rating zero") << QByteArray(R"({"rating":0})") << OptD(0.0) << qint64(0) << "mp4";
    // An empty or null extension counts as missing and gives "mp4", just as when the member is
    // absent.
    QTest::newRow("empty extension") << QByteArray(R"({"container_extension":""})") << OptD() << qint64(0) << "mp4";
    QTest::newRow("null extension") << QByteArray(R"({"container_extension":null})") << OptD() << qint64(0) << "mp4";
    QTest::newRow("added bad") << QByteArray(R"({"added":"yesterday"})") << OptD() << qint64(0) << "mp4";
}

void TestRecords::vodStream()
{
    QFETCH(QByteArray, json);
    QFETCH(OptD, rating);
    QFETCH(qint64, added);
    QFETCH(QString, ext);
    const VodStream v = VodStream::fromJson(Json::parse(json));
    QCOMPARE(v.rating(), rating);
    QCOMPARE(v.added(), added);
    QCOMPARE(v.ext(), ext);
}

// ---- UserInfo ----------------------------------------------------------------------------

void TestRecords::userInfo_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<OptI>("expirySeconds");
    QTest::addColumn<qint64>("maxConnections");
    QTest::addColumn<bool>("trial");
    QTest::newRow("typical") << QByteArray(R"({"status":"Active","exp_date":"1893456000","max_connections":"2","is_trial":"0"})")
                             << OptI(1893456000) << qint64(2) << false;
    QTest::newRow("expiry null") << QByteArray(R"({"exp_date":null,"is_trial":"1"})") << OptI() << qint64(0) << true;
    QTest::newRow("expiry empty") << QByteArray(R"({"exp_date":""})") << OptI() << qint64(0) << false;
    // An expiry of 0, as text or as a number, means no expiry date. Read as a time it would be the
    // first second of 1970, and the account would look long expired.
    QTest::newRow("expiry text 0") << QByteArray(R"({"exp_date":"0"})") << OptI() << qint64(0) << false;
    QTest::newRow("expiry number 0") << QByteArray(R"({"exp_date":0})") << OptI() << qint64(0) << false;
    // A small value above zero is a real time: 60 is one minute after the epoch, not a missing
    // date.
    QTest::newRow("expiry 60") << QByteArray(R"({"exp_date":"60"})") << OptI(60) << qint64(0) << false;
    QTest::newRow("trial number 1") << QByteArray(R"({"is_trial":1})") << OptI() << qint64(0) << true;
    // The trial flag is set by the text "1" or the integer 1. The literal true and the number 1.0
    // leave it unset, so the reading is stricter than a general test for truth.
    QTest::newRow("trial true") << QByteArray(R"({"is_trial":true})") << OptI() << qint64(0) << false;
    QTest::newRow("trial 1.0") << QByteArray(R"({"is_trial":1.0})") << OptI() << qint64(0) << false;
}

void TestRecords::userInfo()
{
    QFETCH(QByteArray, json);
    QFETCH(OptI, expirySeconds);
    QFETCH(qint64, maxConnections);
    QFETCH(bool, trial);
    const UserInfo u = UserInfo::fromJson(Json::parse(json));
    // A failed QCOMPARE returns from the test, so once this line has passed, the dereferences
    // below are reached only when both sides hold a value.
    QCOMPARE(u.expiry().has_value(), expirySeconds.has_value());
    if (expirySeconds) {
        QCOMPARE(u.expiry()->toSecsSinceEpoch(), *expirySeconds);
        // Comparing seconds cannot tell local time from UTC, because both name the same instant.
        // The time spec therefore needs its own check.
        QCOMPARE(u.expiry()->timeSpec(), Qt::LocalTime);
    }
    QCOMPARE(u.maxConnections(), maxConnections);
    QCOMPARE(u.isTrial(), trial);
}

// Writes a user to JSON, turns it into bytes and reads it back in two ways: through Qt's
// QJsonObject and through Json. Both must give an equal record.
void TestRecords::userInfoRoundTrip()
{
    const UserInfo u = UserInfo::fromJson(obj(
        R"({"auth":1,"status":"Active","exp_date":"1893456000","max_connections":"3","active_cons":1,"is_trial":"1"})"));
    const QJsonObject json = u.toJson();
    // The expiry arrived as text but is written as an integer, while the trial flag is written as
    // the text "1". Both forms have to stay readable by fromJson, or stored users would change
    // when loaded.
    QCOMPARE(json.value("exp_date").toInteger(), 1893456000);
    QCOMPARE(json.value("is_trial"), QJsonValue("1"));
    QCOMPARE(json.value("max_connections").toInteger(), 3);
    const QByteArray stored = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QCOMPARE(UserInfo::fromJson(QJsonDocument::fromJson(stored).object()), u);
    QCOMPARE(UserInfo::fromJson(Json::parse(stored)), u);

    const UserInfo none = UserInfo::fromJson(obj(R"({"status":""})"));
    // A key that is absent gives an undefined value, for which isNull() is false. This line
    // therefore proves that exp_date is written, with an explicit null.
    QVERIFY(none.toJson().value("exp_date").isNull());
    QCOMPARE(UserInfo::fromJson(none.toJson()), none);
}

// ---- Series details ------------------------------------------------------------------------

void TestRecords::episode()
{
    const Episode e = Episode::fromJson(obj(
        R"({"id":"501","title":"Pilot","episode_num":"1","container_extension":"","info":{"movie_image":"i.jpg","plot":"p","duration":"00:42:10"}})"));
    QCOMPARE(e, Episode("501", "Pilot", 1, "mp4", "i.jpg", "p", "00:42:10"));
    // Here info is an empty array instead of an object. It must read as no details, leaving the
    // texts empty and the missing episode number 0, without losing the members outside it.
    const Episode bare = Episode::fromJson(obj(R"({"id":7,"info":[],"container_extension":"mkv"})"));
    QCOMPARE(bare, Episode("7", "", 0, "mkv", "", "", ""));
}

// The episodes member comes either as an array of arrays, where the position gives the season
// counting from 1, or as an object whose keys name the seasons.
void TestRecords::seriesInfoSeasons_data()
{
    QTest::addColumn<QByteArray>("episodes");
    QTest::addColumn<QList<qint64>>("seasons");
    QTest::addColumn<QString>("firstIds"); // ids of each season's episodes, "|" between seasons
    QTest::newRow("array of two arrays") << QByteArray(R"([[{"id":"a"}],[{"id":"b"}]])")
                                         << QList<qint64>{1, 2} << "a|b";
    // Seasons come out in numeric order whatever the order of the keys, so 2 before 1 in the input
    // still gives 1, 2.
    QTest::newRow("keys 2 then 1") << QByteArray(R"({"2":[{"id":"b"}],"1":[{"id":"a"}]})")
                                   << QList<qint64>{1, 2} << "a|b";
    // A key that is not a number takes a number after the others: with seasons 1 and 2 present,
    // "Special" becomes 3.
    QTest::newRow("Special after two seasons") << QByteArray(R"({"1":[{"id":"a"}],"2":[{"id":"b"}],"Special":[{"id":"s"}]})")
                                               << QList<qint64>{1, 2, 3} << "a|b|s";
    // The input order is c, a, b with numbers 3, "1" and 2. Sorting by number gives a, b, c and
    // has to treat the text "1" as the number 1.
    QTest::newRow("sorted by episode number") << QByteArray(R"({"1":[{"id":"c","episode_num":3},{"id":"a","episode_num":"1"},{"id":"b","episode_num":2}]})")
                                              << QList<qint64>{1} << "a,b,c";
    // Season 1 holds a text instead of an array, so it does not appear at all. In season 2 the 5
    // and the null are dropped and the one object remains.
    QTest::newRow("non-arrays and non-objects skipped") << QByteArray(R"({"1":"x","2":[5,{"id":"b"},null]})")
                                                        << QList<qint64>{2} << "b";
    // The key " 1 " is trimmed to 1 and so meets the earlier season. The later list replaces the
    // earlier one instead of being added to it: z remains and a is gone.
    QTest::newRow("repeated season replaces") << QByteArray(R"({"1":[{"id":"a"}]," 1 ":[{"id":"z"}]})")
                                              << QList<qint64>{1} << "z";
    QTest::newRow("not a list") << QByteArray(R"("none")") << QList<qint64>{} << "";
    // An empty season and no season at all both give an empty firstIds. The seasons column is what
    // tells this row from the one before it.
    QTest::newRow("empty season kept") << QByteArray(R"({"4":[]})") << QList<qint64>{4} << "";
}

void TestRecords::seriesInfoSeasons()
{
    QFETCH(QByteArray, episodes);
    QFETCH(QList<qint64>, seasons);
    QFETCH(QString, firstIds);
    const SeriesInfo info = SeriesInfo::fromJson(Json::parse("{\"episodes\":" + episodes + "}"));
    QCOMPARE(info.seasons().keys(), seasons);
    QStringList parts;
    // Iterating the map yields its values in key order, so the parts line up with the season
    // numbers compared above.
    for (const QList<Episode>& list : info.seasons()) {
        QStringList ids;
        for (const Episode& e : list)
            ids << e.id();
        parts << ids.join(u',');
    }
    QCOMPARE(parts.join(u'|'), firstIds);
}

void TestRecords::seriesInfoTexts()
{
    const SeriesInfo info = SeriesInfo::fromJson(obj(
        R"({"info":{"plot":"P","genre":"Drama","cover":"c.jpg","backdrop_path":["b1.jpg","b2.jpg"]}})"));
    QCOMPARE(info.plot(), QString("P"));
    QCOMPARE(info.genre(), QString("Drama"));
    QCOMPARE(info.cover(), QString("c.jpg"));
    // The backdrop is the first entry of a list. An empty list gives an empty text, and so does a
    // plain text in place of the list, as the lines below show.
    QCOMPARE(info.backdrop(), QString("b1.jpg"));
    QCOMPARE(SeriesInfo::fromJson(obj(R"({"info":{"backdrop_path":[]}})")).backdrop(), QString());
    QCOMPARE(SeriesInfo::fromJson(obj(R"({"info":{"backdrop_path":"b.jpg"}})")).backdrop(), QString());
    QCOMPARE(SeriesInfo::fromJson(obj(R"({"info":[]})")).plot(), QString());
    QVERIFY(SeriesInfo::fromJson(Json::parse("[]")).seasons().isEmpty());
}

// ---- Movie details --------------------------------------------------------------------------

void TestRecords::vodInfoFallbacks()
{
    const VodInfo a = VodInfo::fromJson(obj(
        R"({"info":{"description":"D","release_date":"2020","actors":"X","cover_big":"big.jpg","rating":"6.1","backdrop_path":["bd.jpg"]},"movie_data":{"container_extension":"mkv"}})"));
    QCOMPARE(a.plot(), QString("D"));
    QCOMPARE(a.releaseDate(), QString("2020"));
    QCOMPARE(a.cast(), QString("X"));
    QCOMPARE(a.image(), QString("big.jpg"));
    QCOMPARE(a.backdrop(), QString("bd.jpg"));
    QCOMPARE(a.rating(), OptD(6.1));
    QCOMPARE(a.ext(), QString("mkv"));

    // The first key wins whenever it holds a value, even an empty one.
    const VodInfo b = VodInfo::fromJson(obj(
        R"({"info":{"plot":"","description":"D","releasedate":"2019","release_date":"2020","cast":null,"actors":"Y","movie_image":"m.jpg","cover_big":"big.jpg"}})"));
    QCOMPARE(b.plot(), QString());
    QCOMPARE(b.releaseDate(), QString("2019"));
    // Null does not count as a value, so cast falls through to actors here, whereas the empty plot
    // above does not fall through to description.
    QCOMPARE(b.cast(), QString("Y"));
    QCOMPARE(b.image(), QString("m.jpg"));
    // No movie_data: the extension stays empty (no "mp4" default here).
    QCOMPARE(b.ext(), QString());

    const VodInfo none = VodInfo::fromJson(Json::parse("\"nothing\""));
    QCOMPARE(none.plot(), QString());
    QCOMPARE(none.fps(), std::nullopt);
}

// r_frame_rate is tried first and avg_frame_rate second. A rate outside the accepted range counts
// as missing, which is how 90000/1 gives no value.
void TestRecords::vodInfoFrameRate_data()
{
    QTest::addColumn<QByteArray>("video");
    QTest::addColumn<OptD>("fps");
    // 0/0 has no usable result, so the average rate is taken: 24000 / 1001, about 23.976.
    QTest::newRow("0/0 then 24000/1001") << QByteArray(R"({"r_frame_rate":"0/0","avg_frame_rate":"24000/1001"})")
                                         << OptD(24000.0 / 1001.0);
    QTest::newRow("90000/1 only") << QByteArray(R"({"r_frame_rate":"90000/1"})") << OptD();
    // Both rates are usable here and differ, so the 25 shows that r_frame_rate wins.
    QTest::newRow("25/1") << QByteArray(R"({"r_frame_rate":"25/1","avg_frame_rate":"30/1"})") << OptD(25.0);
    QTest::newRow("no denominator") << QByteArray(R"({"avg_frame_rate":"50"})") << OptD(50.0);
    QTest::newRow("number value") << QByteArray(R"({"avg_frame_rate":29.97})") << OptD(29.97);
    QTest::newRow("bounds inclusive") << QByteArray(R"({"r_frame_rate":"120/1"})") << OptD(120.0);
    QTest::newRow("below ten") << QByteArray(R"({"r_frame_rate":"9/1"})") << OptD();
    // The quotient of -25 and -1 would be 25, well within range, yet the row expects no rate: the
    // sign of the denominator is checked and not just the result.
    QTest::newRow("negative denominator") << QByteArray(R"({"r_frame_rate":"-25/-1"})") << OptD();
    QTest::newRow("garbage") << QByteArray(R"({"r_frame_rate":"abc/def"})") << OptD();
    QTest::newRow("video not an object") << QByteArray(R"("25/1")") << OptD();
}

void TestRecords::vodInfoFrameRate()
{
    QFETCH(QByteArray, video);
    QFETCH(OptD, fps);
    const VodInfo info = VodInfo::fromJson(Json::parse("{\"info\":{\"video\":" + video + "}}"));
    // Checking presence first keeps the dereference below valid. Comparing the plain doubles also
    // lets QCOMPARE allow for rounding, which comparing two optionals would not.
    QCOMPARE(info.fps().has_value(), fps.has_value());
    if (fps)
        QCOMPARE(*info.fps(), *fps);
}

// ---- Programme guide ---------------------------------------------------------------------

void TestRecords::epgTimes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QDateTime>("start"); // invalid: no entry
    QTest::addColumn<QDateTime>("end");
    // The opening of an object, which most rows complete with their own times. The title is needed
    // because an entry with an empty title is refused, as the last row shows.
    const QByteArray title = R"({"title":"Evening News",)";
    const QDateTime local(QDate(2024, 5, 1), QTime(20, 0), Qt::LocalTime);
    const QDateTime localEnd(QDate(2024, 5, 1), QTime(21, 0), Qt::LocalTime);
    // A timestamp names an instant regardless of zone: 1714593600 is 20:00 UTC on 1 May 2024,
    // which is 23:00 in the test's zone. One is given as text and one as a number.
    QTest::newRow("timestamps") << title + R"("start_timestamp":"1714593600","stop_timestamp":1714597200})"
                                << QDateTime::fromSecsSinceEpoch(1714593600) << QDateTime::fromSecsSinceEpoch(1714597200);
    // Text without a zone is read as local time, so 20:00:00 means 20:00 in Riyadh, or 17:00 UTC.
    QTest::newRow("timestamp 0 falls back to local text")
        << title + R"("start_timestamp":0,"start":"2024-05-01 20:00:00","end":"2024-05-01 21:00:00"})" << local << localEnd;
    QTest::newRow("stop when end is null")
        << title + R"("start":"2024-05-01 20:00:00","end":null,"stop":"2024-05-01 21:00:00"})" << local << localEnd;
    // Text with Z or an offset is converted: 17:00 UTC becomes 20:00 local. The expected values
    // are in UTC and still compare equal, because QDateTime compares instants.
    QTest::newRow("zone converted to local")
        << title + R"("start":"2024-05-01T17:00:00Z","end":"2024-05-01T18:00:00+00:00"})"
        << QDateTime(QDate(2024, 5, 1), QTime(17, 0), QTimeZone::utc()) << QDateTime(QDate(2024, 5, 1), QTime(18, 0), QTimeZone::utc());
    QTest::newRow("unparsable start") << title + R"("start":"soon","end":"2024-05-01 21:00:00"})" << QDateTime() << QDateTime();
    // A start without an end is not enough to make an entry.
    QTest::newRow("no end") << title + R"("start_timestamp":1714593600})" << QDateTime() << QDateTime();
    QTest::newRow("empty title") << QByteArray(R"({"title":"","start_timestamp":1,"stop_timestamp":2})") << QDateTime() << QDateTime();
}

void TestRecords::epgTimes()
{
    QFETCH(QByteArray, json);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    const std::optional<EpgEntry> e = EpgEntry::fromJson(Json::parse(json));
    // An invalid start in the row stands for "no entry expected". After this check e and start
    // agree, so the early return below is taken just for the rows that expect nothing.
    QCOMPARE(e.has_value(), start.isValid());
    if (!e)
        return;
    QCOMPARE(e->start(), start);
    QCOMPARE(e->end(), end);
    QCOMPARE(e->start().timeSpec(), Qt::LocalTime);
}

// Titles may be Base64 or plain text, with nothing to say which, so decodeEpgText has to judge by
// the content.
void TestRecords::epgTitle_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QString>("expected");
    QTest::newRow("base64") << QByteArray("\"TW9ybmluZyBOZXdz\"") << "Morning News";
    QTest::newRow("base64 arabic") << QByteArray("\"2KPYrtio2KfYsQ==\"") << QStringView(u"\u0623\u062e\u0628\u0627\u0631").toString();
    // Decoding gives nothing but blanks, which is no use as a title, so the original text is kept.
    QTest::newRow("base64 of blanks") << QByteArray("\"ICAg\"") << "ICAg";
    QTest::newRow("plain text") << QByteArray("\" Evening show \"") << "Evening show";
    // Base64 comes in blocks of four characters. "42" has two, so it stays as it is.
    QTest::newRow("number (not a whole Base64 block)") << QByteArray("42") << "42";
    // A plain word that happens to be a whole valid block cannot be told from encoded text and is
    // decoded. This row pins that choice.
    QTest::newRow("plain word that is Base64") << QByteArray("\"Zm9v\"") << "foo";
    QTest::newRow("null") << QByteArray("null") << "";
}

void TestRecords::epgTitle()
{
    QFETCH(QByteArray, title);
    QFETCH(QString, expected);
    QCOMPARE(decodeEpgText(Json::parse("{\"t\":" + title + "}").value(u"t")), expected);
}

void TestRecords::epgProgress_data()
{
    QTest::addColumn<int>("lengthSeconds");
    QTest::addColumn<int>("nowOffset"); // seconds after the start
    QTest::addColumn<bool>("isNow");
    QTest::addColumn<double>("progress");
    QTest::newRow("half way") << 3600 << 1800 << true << 0.5;
    QTest::newRow("at the start") << 3600 << 0 << true << 0.0;
    // The end does not belong to the programme: at 3600 of 3600 seconds it is no longer on,
    // although progress is already 1.0. The next programme can thus start at that very second
    // without both being on.
    QTest::newRow("at the end") << 3600 << 3600 << false << 1.0;
    // Progress is held between 0 and 1, so 60 seconds before the start gives 0.0 and twice the
    // length gives 1.0.
    QTest::newRow("not begun") << 3600 << -60 << false << 0.0;
    QTest::newRow("over") << 3600 << 7200 << false << 1.0;
    // A length of zero or less gives 0.0 and is never current, which also keeps the length from
    // being used as a divisor.
    QTest::newRow("end equals start") << 0 << 0 << false << 0.0;
    QTest::newRow("end before start") << -60 << 0 << false << 0.0;
}

void TestRecords::epgProgress()
{
    QFETCH(int, lengthSeconds);
    QFETCH(int, nowOffset);
    QFETCH(bool, isNow);
    QFETCH(double, progress);
    const QDateTime start(QDate(2024, 5, 1), QTime(20, 0), Qt::LocalTime);
    // The end is derived from the start, so a negative length puts it before the start, as the
    // last row needs.
    const EpgEntry e("T", start, start.addSecs(lengthSeconds));
    QCOMPARE(e.isNow(start.addSecs(nowOffset)), isNow);
    QCOMPARE(e.progress(start.addSecs(nowOffset)), progress);
}

// ---- Stored records -------------------------------------------------------------------------

void TestRecords::savedItemFromRecords()
{
    const LiveStream live("42", "Channel", "l.png", "3", 7);
    const SavedItem l = SavedItem::live(live);
    // The key joins kind and id, so a channel and a movie with the same id do not collide.
    QCOMPARE(l.key(), QString("live:42"));
    QCOMPARE(l.image(), QString("l.png"));
    QCOMPARE(l.toLive(), live);

    const VodStream movie("9", "Film", "p.jpg", "5", 7.3, 1650000000, "mkv");
    const SavedItem m = SavedItem::movie(movie);
    QCOMPARE(m.kind(), QString("movie"));
    // Rebuilt without the added time, which is not kept.
    QCOMPARE(m.toMovie(), VodStream("9", "Film", "p.jpg", "5", 7.3, 0, "mkv"));
    // A movie with neither rating nor extension: the rating is stored as an explicit null and
    // comes back as none, not as 0, while the extension comes back as "mp4".
    const SavedItem unrated = SavedItem::movie(VodStream("1", "F", "", "", std::nullopt, 0, ""));
    QVERIFY(unrated.data().value("rating").isNull());
    QCOMPARE(unrated.toMovie().rating(), std::nullopt);
    QCOMPARE(unrated.toMovie().ext(), QString("mp4"));

    const Series series("3", "Show", "c.jpg", "Plot", "8", 8.1, 1700000000);
    const SavedItem s = SavedItem::series(series);
    QCOMPARE(s.image(), QString("c.jpg"));
    QCOMPARE(s.season(), std::nullopt);
    // A series saved without an episode has no episode keys at all, unlike the missing season of a
    // saved episode, which is stored as null.
    QVERIFY(!s.data().contains("episodeId"));
    QCOMPARE(s.toSeries(), Series("3", "Show", "c.jpg", "Plot", "8", 8.1, 0));
}

void TestRecords::savedItemSeriesEpisode()
{
    const Series series("3", "Show", "c.jpg", "Plot", "8", std::nullopt, 0);
    const Episode episode("501", "Pilot", 4, "mkv", "", "", "");
    // The image and plot of the episode are left empty because this test looks only at the episode
    // id, its number and the season.
    const SavedItem s = SavedItem::series(series, episode, 2);
    QCOMPARE(s.data().value("episodeId"), QJsonValue("501"));
    QCOMPARE(s.data().value("episodeNum").toInteger(), 4);
    QCOMPARE(s.season(), OptI(2));
    QVERIFY(SavedItem::series(series, episode).data().value("season").isNull());
    // Stored seasons written as text still read.
    const SavedItem stored("series", "3", "", "", QJsonObject{{"season", " 3 "}});
    QCOMPARE(stored.season(), OptI(3));
    // A season of 1.5 is refused, not rounded to 1 or 2.
    QCOMPARE(SavedItem("series", "3", "", "", QJsonObject{{"season", 1.5}}).season(), std::nullopt);
}

void TestRecords::savedItemJson()
{
    const SavedItem item = SavedItem::live(LiveStream("42", "Channel", "l.png", "3", 7));
    const QJsonObject json = item.toJson();
    // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in the
    // order of writing.
    QCOMPARE(json.keys(), QStringList({"data", "id", "image", "kind", "name"}));
    const QByteArray stored = QJsonDocument(json).toJson(QJsonDocument::Compact);
    QCOMPARE(SavedItem::fromJson(QJsonDocument::fromJson(stored).object()), item);
    QCOMPARE(SavedItem::fromJson(Json::parse(stored)), item);

    // Wrong types are tolerated one by one: the number 12 becomes the text "12", the null name
    // becomes empty and the array in place of data becomes an empty object. The key is still built
    // from what remains.
    const SavedItem odd = SavedItem::fromJson(obj(R"({"kind":"movie","id":12,"name":null,"data":[1]})"));
    QCOMPARE(odd.id(), QString("12"));
    QCOMPARE(odd.name(), QString());
    QVERIFY(odd.data().isEmpty());
    QCOMPARE(odd.key(), QString("movie:12"));
}

void TestRecords::progress_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("fraction");
    QTest::newRow("half") << QByteArray(R"({"p":30000,"d":60000})") << qint64(30000) << 0.5;
    QTest::newRow("duration 0") << QByteArray(R"({"p":5000,"d":0})") << qint64(5000) << 0.0;
    QTest::newRow("negative duration") << QByteArray(R"({"p":5000,"d":-1})") << qint64(5000) << 0.0;
    // Only the fraction is capped. The position stays 70000, beyond the duration of 60000.
    QTest::newRow("past the end") << QByteArray(R"({"p":70000,"d":60000})") << qint64(70000) << 1.0;
    // Both values come as text, one with blanks: 15000 / 60000 = 0.25.
    QTest::newRow("text values") << QByteArray(R"({"p":"15000","d":" 60000 "})") << qint64(15000) << 0.25;
    // Neither "x" nor 1.5 reads as an integer, so both become 0, and a duration of 0 gives a
    // fraction of 0.0.
    QTest::newRow("bad values") << QByteArray(R"({"p":"x","d":1.5})") << qint64(0) << 0.0;
}

void TestRecords::progress()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, position);
    QFETCH(double, fraction);
    const Progress p = Progress::fromJson(Json::parse(json));
    QCOMPARE(p.positionMs(), position);
    QCOMPARE(p.position(), std::chrono::milliseconds(position));
    QCOMPARE(p.fraction(), fraction);
    // The same bytes through Qt's parser, so the two fromJson paths are compared on identical
    // input. Each row must therefore be a valid JSON object.
    QCOMPARE(Progress::fromJson(QJsonDocument::fromJson(json).object()).positionMs(), position);
    QCOMPARE(Progress::fromJson(p.toJson()), p);
}

// Runs the tests with no GUI application, so no display is needed. The moc file included below it
// belongs to the class with Q_OBJECT defined in this source file, and the build needs it there.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
