// The stored programme guide: what an import keeps and how the store reads it back (windows,
// overlaps, missing ends, languages, channel matching, search), the swap on completion (a
// killed import, a cut or refused fetch leave the old guide whole), and the user's time
// corrections across a change of daylight saving time and across re-imports.
#include "http_server.h"
#include "memory_preferences.h"

#include "services/guide/guide_importer.h"
#include "services/guide/guide_reader.h"
#include "services/guide/guide_store.h"
#include "services/guide/sqlite_database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <zlib.h>
#include <lzma.h>

#include <csignal>
#include <thread>

namespace {

// Environment variable that turns this same executable into the importing child:
// killedImportLeavesOldGuide sets it, in the child's environment alone, to the path of the guide
// file, and main looks for it before it runs any test.
constexpr char kChildVariable[] = "CORVEL_GUIDE_IMPORT_CHILD";

// 2030-06-01 12:00 UTC: fixtures lie around it.
constexpr qint64 kNow = 1906545600;

// Takes ISO text with its zone, as in "2030-06-01T12:00:00Z". The Z matters: without it Qt reads
// the text as local time, and the expected times would shift with the machine's time zone.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// The day is part of the text, so a programme that lands on the wrong date fails even when its
// hour is right. The month and year are not shown.
QString hhmm(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("dd HH:mm"));
}

// One line a programme, such as "01 12:00-01 13:00 Noon News", so a single comparison covers
// order, start, end and title, and a failure prints readable text.
QStringList render(const QList<GuideProgramme>& list)
{
    QStringList out;
    for (const GuideProgramme& p : list)
        out << hhmm(p.start) + "-" + hhmm(p.end) + " " + p.title;
    return out;
}

// Each programme exercises one rule. Noon News starts at 14:00 +0200, which is 12:00 UTC; Night
// Film has no offset and is read as UTC; one offset is written with a colon; two debates have no
// stop. sport.en is declared but airs nothing, and undeclared.id and nobody.id air without being
// declared. Changing a line here changes the expectations of many tests.
const QByteArray kGuide = R"(<?xml version="1.0" encoding="UTF-8"?>
<tv>
<channel id="news.ar"><display-name>Al Jazeera HD</display-name></channel>
<channel id="film.en"><display-name>Film_Four</display-name></channel>
<channel id="sport.en"><display-name>Sport One</display-name></channel>
<programme start="20300601140000 +0200" stop="20300601150000 +0200" channel="news.ar"><title lang="en">Noon News</title><title lang="ar">أخبار الظهر</title><desc lang="en">The day's headlines</desc></programme>
<programme start="20300601130000 +0000" stop="20300601140000 +0000" channel="news.ar"><title lang="en">Weather Report</title><desc>Rain in the north</desc></programme>
<programme start="20300601133000 +0000" stop="20300601143000 +0000" channel="news.ar"><title>Overlapping Talk</title></programme>
<programme start="20300601150000 +00:00" channel="news.ar"><title>Evening Debate</title></programme>
<programme start="20300601170000 +0000" channel="news.ar"><title>Late Debate</title></programme>
<programme start="20300520120000 +0000" stop="20300520130000 +0000" channel="news.ar"><title>Ancient Debate</title></programme>
<programme start="20300528120000 +0000" stop="20300528130000 +0000" channel="news.ar"><title>Archived Debate</title></programme>
<programme start="20300601120000" stop="20300601133000" channel="film.en"><title>Night Film</title><desc>A quiet drama about the sea</desc></programme>
<programme start="20300601120000" stop="20300601130000" channel="undeclared.id"><title>Undeclared Show</title></programme>
<programme start="20300601120000" stop="20300601130000" channel="nobody.id"><title>Orphan Debate</title></programme>
</tv>
)";

// Feeds the document into a new guide file for the path, in pieces; true when it is in place.
bool import(const QString& path, const QByteArray& body, const QString& language = QStringLiteral("en"),
            qint64 now = kNow)
{
    // The last value is how far back ended programmes are kept, in seconds: seven days before now.
    // With kNow that reaches back to 25 May 2030 12:00 UTC.
    GuideImporter importer(path, {language, now, 7 * 86400});
    // Pieces of 4096 bytes cut tags, and even the bytes of one Arabic letter, at arbitrary places,
    // so the importer has to carry its state from one call to the next. The last piece is whatever
    // remains.
    for (qsizetype i = 0; i < body.size(); i += 4096) {
        if (!importer.feed(body.constData() + i, size_t(qMin<qsizetype>(4096, body.size() - i)))) {
            qWarning() << "import failed:" << importer.error();
            return false;
        }
    }
    // Feeding alone puts nothing in place: the new file takes the path when finish succeeds, so a
    // true return here means a reader may open it.
    if (!importer.finish()) {
        qWarning() << "import failed:" << importer.error();
        return false;
    }
    return true;
}

// The catalogue side of the fixture, by different routes to the guide: "1" and "4" by guide id,
// "2" by its name once case and underscore are ignored, "3" with an id the guide does not have,
// and "5" with nothing to match.
QList<ChannelMatcher::CatalogChannel> catalog()
{
    return {{"1", "Al Jazeera", "news.ar"},
            {"2", "FILM FOUR", ""},
            {"3", "Sport One", "wrong.id"},
            {"4", "Undeclared", "undeclared.id"},
            {"5", "No Guide Here", ""}};
}

// Compresses in one call, so the buffer has to hold the worst case from the start: compressBound
// covers the data and the extra 64 bytes leave room for the gzip header and trailer.
QByteArray gzip(const QByteArray& data)
{
    QByteArray out(int(compressBound(uLong(data.size())) + 64), '\0');
    z_stream z = {};
    // Window bits of 15 are the largest window; adding 16 makes zlib write a gzip wrapper in place
    // of its own, which is what a .gz file or a gzip content encoding carries.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // All the input is present and the output has room for it, so a single call with Z_FINISH
    // writes the whole stream.
    deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case; without this cut the body would end in zero bytes
    // that belong to no gzip stream.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray xz(const QByteArray& data)
{
    // The bound is the largest size a one-call encode can need, so the encoder does not run out of
    // room.
    QByteArray out(int(lzma_stream_buffer_bound(size_t(data.size()))), '\0');
    // The encoder takes this as the position to write at and moves it on, so it has to start at 0;
    // afterwards it is the length of the stream.
    size_t written = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.constData()),
                            size_t(data.size()), reinterpret_cast<uint8_t*>(out.data()), &written, size_t(out.size()));
    out.resize(qsizetype(written));
    return out;
}

// A large document: channels × programmes of half an hour.
QByteArray bigGuide(int channels, int perChannel, const QByteArray& title)
{
    // Channels are named c0, c1 and so on, and are never declared with a channel element. Every
    // channel has the same titles, numbered from 0, and the same description, so bigGuide(3, 10,
    // "Show") has 30 programmes but 10 different texts.
    QByteArray out = "<tv>\n";
    for (int c = 0; c < channels; ++c) {
        for (int i = 0; i < perChannel; ++i) {
            // Programme i starts i half hours after kNow and stops where the next one starts, so
            // there are no gaps or overlaps: number 3 runs from 13:30 to 14:00 UTC.
            const QDateTime start = QDateTime::fromSecsSinceEpoch(kNow + i * 1800, QTimeZone::utc());
            out += "<programme start=\"" + start.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000\" stop=\""
                   + start.addSecs(1800).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000\" channel=\"c"
                   + QByteArray::number(c) + "\"><title>" + title + " " + QByteArray::number(i)
                   + "</title><desc>Padding text for the description of the programme</desc></programme>\n";
        }
    }
    return out + "</tv>\n";
}

// The child's part of killedImport: an import of a big guide fed slowly, which says on stdout
// when half of it is in.
int runChild()
{
    // The path is that of the guide the parent test already has in place, so this import is a
    // replacement of an existing file.
    const QString path = qEnvironmentVariable(kChildVariable);
    // 200 channels of 200 programmes each, 40,000 in all, so that a good deal has been read and
    // stored by the time half of the document is in.
    const QByteArray body = bigGuide(200, 200, "Replacement");
    GuideImporter importer(path, {QStringLiteral("en"), kNow, 7 * 86400});
    const qsizetype half = body.size() / 2;
    for (qsizetype i = 0; i < body.size(); i += 65536) {
        importer.feed(body.constData() + i, size_t(qMin<qsizetype>(65536, body.size() - i)));
        if (i >= half) {
            // Standard output to a pipe is buffered in full, so without the flush the parent would
            // not see the word while this process sleeps.
            std::printf("half\n");
            std::fflush(stdout);
            // Holds the import open so that the parent can kill it midway. The pause comes again
            // after every later piece, so the import cannot slip through to finish before the
            // signal arrives.
            std::this_thread::sleep_for(std::chrono::seconds(30));
        }
    }
    return importer.finish() ? 0 : 1;
}

} // namespace

// Most tests import a document into a file in the temporary directory, open it through a
// GuideStore (the user's view, with catalogue channels and corrections) or straight through a
// GuideReader (rows of the file), and compare rendered text.
class TestGuideStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and before every row of a data table, so no
    // row sees the files or preferences of another.
    void init();

    void channelWindow();
    // A slot ending in _data fills a table, and the slot of the same name without the ending then
    // runs once for each row. The two names and the column names have to stay in step, since Qt
    // finds them by text at run time.
    void importKeeps_data();
    void importKeeps();
    void matching_data();
    void matching();
    void search_data();
    void search();
    void programmesUnderTheirChannel_data();
    void programmesUnderTheirChannel();
    void textsStoredOnce_data();
    void textsStoredOnce();
    void searchByStartOverManyTexts_data();
    void searchByStartOverManyTexts();

    void badBodyLeavesOldGuide_data();
    void badBodyLeavesOldGuide();
    void killedImportLeavesOldGuide();
    void fetch_data();
    void fetch();
    void oldGuideReadableDuringImport();

    void offsetsAcrossDaylightSaving();
    void offsetsSurviveReimport();

private:
    // A store reading the fixture (imported for playlist "p1"), matched to catalog().
    std::unique_ptr<GuideStore> openStore(const QByteArray& body = kGuide, const QString& language = QStringLiteral("en"));

    // Held by pointer so that init can put a new directory in its place; the old one is deleted
    // from disk with its guide files when its object goes.
    std::unique_ptr<QTemporaryDir> m_dir;
    MemoryPreferences m_preferences;
};

// Stores keep the address of m_preferences, so its contents are reset in place. A store has to be
// gone by the time its test returns, as its directory goes here; the tests hold theirs in local
// variables.
void TestGuideStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_preferences = MemoryPreferences();
}

// Gives null when the import fails or no channel is matched in time, so callers check the pointer
// first. QVERIFY cannot be used in here: it returns without a value, which a function with a
// result does not allow.
std::unique_ptr<GuideStore> TestGuideStore::openStore(const QByteArray& body, const QString& language)
{
    auto store = std::make_unique<GuideStore>(m_dir->path(), &m_preferences, nullptr);
    if (!import(store->pathFor(QStringLiteral("p1")), body, language))
        return nullptr;
    QSignalSpy changed(store.get(), &GuideData::guideChanged);
    // The import above has already put the file in place, so the playlist finds a guide as soon as
    // it is set; the catalogue then has something to be matched against.
    store->setPlaylist(QStringLiteral("p1"));
    store->setCatalogChannels(catalog());
    // The match is not taken to be ready when setCatalogChannels returns. The wait keeps the event
    // loop running and gives up after five seconds, so a body with none of the catalogue's
    // channels yields null after that time.
    if (!QTest::qWaitFor([&] { return store->matchedChannels() > 0; }, 5000))
        return nullptr;
    return store;
}

void TestGuideStore::channelWindow()
{
    const auto store = openStore();
    QVERIFY(store);
    // By start; the talk that overlaps the weather starts when the weather ends; the debate
    // without an end ends at the next start; the last one without an end lasts an hour.
    QCOMPARE(render(store->programmes("1", at("2030-06-01T12:00:00Z"), at("2030-06-02T00:00:00Z"))),
             (QStringList{"01 12:00-01 13:00 Noon News", "01 13:00-01 14:00 Weather Report",
                          "01 14:00-01 14:30 Overlapping Talk", "01 15:00-01 17:00 Evening Debate",
                          "01 17:00-01 18:00 Late Debate"}));
    // A window that starts inside a programme has it; one that ends at a start does not.
    QCOMPARE(render(store->programmes("1", at("2030-06-01T12:30:00Z"), at("2030-06-01T13:00:00Z"))),
             QStringList{"01 12:00-01 13:00 Noon News"});
    // At 14:15 the weather is over and the talk is on. The debate starts at 15:00, exactly where
    // the window ends, and stays out.
    QCOMPARE(render(store->programmes("1", at("2030-06-01T14:15:00Z"), at("2030-06-01T15:00:00Z"))),
             QStringList{"01 14:00-01 14:30 Overlapping Talk"});
    // The gap between two programmes: the talk ends at the very start of the window and the debate
    // starts at its very end, so neither bound may count as an overlap.
    QVERIFY(store->programmes("1", at("2030-06-01T14:30:00Z"), at("2030-06-01T15:00:00Z")).isEmpty());
    // A window of no length is empty even though the weather starts at that moment.
    QVERIFY(store->programmes("1", at("2030-06-01T13:00:00Z"), at("2030-06-01T13:00:00Z")).isEmpty());
    const QList<GuideProgramme> noon = store->programmes("1", at("2030-06-01T12:00:00Z"), at("2030-06-01T12:01:00Z"));
    QCOMPARE(noon.size(), 1);
    QCOMPARE(noon[0].streamId, "1");
    QCOMPARE(noon[0].description, "The day's headlines");
    QCOMPARE(noon[0].start.timeSpec(), Qt::UTC);
    QVERIFY(!store->hasChannel("5"));
    QVERIFY(store->programmes("5", at("2030-06-01T00:00:00Z"), at("2030-06-02T00:00:00Z")).isEmpty());
}

// The column "from" is the start of a one-minute window on channel "1", so each row sees the one
// programme on air then, or none.
void TestGuideStore::importKeeps_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("english interface") << "en" << "2030-06-01T12:00:00Z" << QStringList{"Noon News"};
    QTest::newRow("arabic interface: its title where there is one") << "ar" << "2030-06-01T12:00:00Z"
                                                                   << QStringList{u"أخبار الظهر"_qs};
    // Weather Report has a title marked as English and no Arabic one, so the interface language
    // finds nothing and the first title given is used.
    QTest::newRow("arabic interface: else the first") << "ar" << "2030-06-01T13:00:00Z"
                                                      << QStringList{"Weather Report"};
    // It ended on 28 May at 13:00, three days after the limit of 25 May 12:00 that seven days
    // before kNow gives.
    QTest::newRow("within the archive window: kept") << "en" << "2030-05-28T12:00:00Z"
                                                     << QStringList{"Archived Debate"};
    // It ended on 20 May at 13:00, before the limit of 25 May, so the import does not keep it and
    // the window comes back empty.
    QTest::newRow("ended before the archive window: pruned") << "en" << "2030-05-20T12:00:00Z" << QStringList{};
}

void TestGuideStore::importKeeps()
{
    QFETCH(QString, language);
    QFETCH(QString, from);
    QFETCH(QStringList, titles);
    const auto store = openStore(kGuide, language);
    QVERIFY(store);
    const QDateTime start = QDateTime::fromString(from, Qt::ISODate);
    QStringList seen;
    for (const GuideProgramme& p : store->programmes("1", start, start.addSecs(60)))
        seen << p.title;
    QCOMPARE(seen, titles);
}

void TestGuideStore::matching_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("epgId");
    QTest::addColumn<QString>("guideId"); // the XMLTV id it should show; empty: none

    QTest::newRow("by guide id") << "Whatever" << "news.ar" << "news.ar";
    QTest::newRow("by guide id, other case") << "Whatever" << "NEWS.AR" << "news.ar";
    // Two guide channels in the list below are called "Sport One". The first of them, sport.en, is
    // the one expected, so the row also fixes which of equal names wins.
    QTest::newRow("a wrong id falls back to the name") << "Sport One" << "wrong.id" << "sport.en";
    QTest::newRow("spaces and underscores alike") << "Film Four" << "" << "film.en";
    QTest::newRow("case") << "FILM FOUR" << "" << "film.en";
    QTest::newRow("quality suffix on the guide's side") << "Al Jazeera" << "" << "news.ar";
    QTest::newRow("quality suffix on the catalogue's side") << "Sport One FHD" << "" << "sport.en";
    QTest::newRow("quality in brackets") << "Sport One (4K)" << "" << "sport.en";
    QTest::newRow("dashes and dots") << "sport-one." << "" << "sport.en";
    // Names have to be equal once they are cleaned up; a shared first word is not enough, or
    // "Sport" would pick up the guide of "Sport One".
    QTest::newRow("not a word of the name") << "Sport" << "" << "";
    // A quality word is dropped as a suffix, but a name that is nothing else still has to match
    // the guide channel called "HD".
    QTest::newRow("the same name, even a quality word") << "HD" << "" << "hd";
    // If a name of one quality word were cut down to nothing, "FHD" and "HD" would look alike;
    // this row keeps them apart.
    QTest::newRow("another quality word") << "FHD" << "" << "";
    QTest::newRow("nothing") << "" << "" << "";
}

void TestGuideStore::matching()
{
    QFETCH(QString, name);
    QFETCH(QString, epgId);
    QFETCH(QString, guideId);
    const QList<ChannelMatcher::GuideChannel> guide = {
        {1, "news.ar", {"Al Jazeera HD"}}, {2, "film.en", {"Film_Four"}}, {3, "sport.en", {"Sport One"}},
        {4, "sport.copy", {"Sport One"}}, {5, "hd", {"HD"}}};
    // The matcher works on plain lists, so no file or store is needed. The result maps the
    // catalogue id, here "9", to the row of a guide channel, and the loop below turns that row
    // back into its XMLTV id.
    const ChannelMatcher::Result result = ChannelMatcher::match(guide, {{"9", name, epgId}});
    QString matched;
    if (result.rows.contains("9")) {
        for (const auto& g : guide) {
            if (g.row == result.rows.value("9"))
                matched = g.id;
        }
    }
    QCOMPARE(matched, guideId);
}

void TestGuideStore::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<qint64>("now");

    // Not ended at kNow first by start, then the past ones, latest first; the orphan's channel
    // shows on no catalogue channel.
    QTest::newRow("one word") << "debate"
                              << QStringList{"Evening Debate", "Late Debate", "Archived Debate"} << kNow;
    // Its hour is 12:00 to 13:00 and the clock stands at 12:00, so it counts as current and not as
    // past.
    QTest::newRow("the one on now is not ended") << "noon" << QStringList{"Noon News"} << kNow;
    QTest::newRow("last word a prefix") << "deb" << QStringList{"Evening Debate", "Late Debate", "Archived Debate"} << kNow;
    // The letter also finds words in descriptions: "day" brings in Noon News and "drama" Night
    // Film. Orphan Debate matches too, but its channel is not in the catalogue.
    QTest::newRow("a prefix of several words")
        << "d" << QStringList{"Noon News", "Night Film", "Evening Debate", "Late Debate", "Archived Debate"} << kNow;
    QTest::newRow("a prefix with an accent") << "d\u00e9b" << QStringList{"Evening Debate", "Late Debate", "Archived Debate"}
                                             << kNow;
    // The space after the last word ends it, so "deb" is no longer a prefix and no text has it as
    // a whole word.
    QTest::newRow("a finished word is whole") << "deb " << QStringList{} << kNow;
    QTest::newRow("every word") << "late debate" << QStringList{"Late Debate"} << kNow;
    QTest::newRow("in the description") << "sea" << QStringList{"Night Film"} << kNow;
    QTest::newRow("case and punctuation") << "WEATHER, rain!" << QStringList{"Weather Report"} << kNow;
    QTest::newRow("an unknown channel matched by its id") << "undeclared" << QStringList{"Undeclared Show"} << kNow;
    // The typed text must not reach the full-text index as query syntax: "or" and "not" are looked
    // for as words, each word is required, and no programme has them all.
    QTest::newRow("quotes and operators are words") << "\"debate\" OR NOT" << QStringList{} << kNow;
    QTest::newRow("empty") << "" << QStringList{} << kNow;
    QTest::newRow("no word") << " ,.- " << QStringList{} << kNow;
    // Twelve hours on it is midnight and the last debate ended at 18:00, so the whole list is past
    // and its order turns round.
    QTest::newRow("a day later: all past, latest first")
        << "debate" << QStringList{"Late Debate", "Evening Debate", "Archived Debate"} << kNow + 12 * 3600;
}

void TestGuideStore::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QFETCH(qint64, now);
    const auto store = openStore();
    QVERIFY(store);
    // What counts as ended depends on the clock, so it is fixed before the search; with the real
    // time the order of the results would change as the years pass.
    store->setClock([now] { return QDateTime::fromSecsSinceEpoch(now, Qt::UTC); });
    QStringList titles;
    for (const GuideProgramme& p : store->search(query, 10))
        titles << p.title;
    QCOMPARE(titles, found);
    // The limit holds even when more programmes match: "debate" has three results, and asking for
    // one gives one.
    if (!found.isEmpty())
        QCOMPARE(store->search(query, 1).size(), 1);
}

void TestGuideStore::programmesUnderTheirChannel_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("programmes");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("titles");

    // Far more than one batch of what was read goes to the storing thread.
    QStringList shows;
    for (int i = 0; i < 20; ++i)
        shows << QStringLiteral("Show %1").arg(i);
    // 400 channels of 20 programmes make 8000. The channel looked at is the last one, so
    // programmes filed under the wrong channel at a batch boundary, or a last batch left unstored,
    // would show.
    QTest::newRow("channel after channel") << bigGuide(400, 20, "Show") << qint64(8000) << "c399" << "" << shows;
    // Listed by time, each channel's programmes between the others'; a channel declared after
    // its programmes gets its names.
    const QByteArray byTime =
        "<tv><programme start=\"20300601120000 +0000\" stop=\"20300601130000 +0000\" channel=\"a\"><title>A one</title>"
        "</programme><programme start=\"20300601120000 +0000\" stop=\"20300601130000 +0000\" channel=\"b\"><title>B "
        "one</title></programme><programme start=\"20300601130000 +0000\" stop=\"20300601140000 +0000\" "
        "channel=\"a\"><title>A two</title></programme><programme start=\"20300601130000 +0000\" "
        "stop=\"20300601140000 +0000\" channel=\"b\"><title>B two</title></programme><channel id=\"b\">"
        "<display-name>Bee</display-name></channel></tv>";
    QTest::newRow("by time: first channel") << byTime << qint64(4) << "a" << "" << QStringList{"A one", "A two"};
    QTest::newRow("by time: declared after") << byTime << qint64(4) << "b" << "Bee" << QStringList{"B one", "B two"};
    // A channel's programmes out of order, two of them with the same start (and one given twice):
    // every one is kept, read back by start then end.
    const QByteArray sameStart =
        "<tv><programme start=\"20300601130000 +0000\" stop=\"20300601140000 +0000\" channel=\"d\"><title>D late"
        "</title></programme><programme start=\"20300601120000 +0000\" stop=\"20300601130000 +0000\" channel=\"d\">"
        "<title>D long</title></programme><programme start=\"20300601120000 +0000\" stop=\"20300601123000 +0000\" "
        "channel=\"d\"><title>D short</title></programme><programme start=\"20300601130000 +0000\" "
        "stop=\"20300601140000 +0000\" channel=\"d\"><title>D late</title></programme></tv>";
    // The short one ends at 12:30 and the long one at 13:00, so with equal starts the end decides.
    // The count of 4 includes the repeated "D late": repeats are not merged.
    QTest::newRow("same start") << sameStart << qint64(4) << "d" << ""
                                << QStringList{"D short", "D long", "D late", "D late"};
}

void TestGuideStore::programmesUnderTheirChannel()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, programmes);
    QFETCH(QString, channel);
    QFETCH(QString, names);
    QFETCH(QStringList, titles);
    const QString path = m_dir->filePath("channels.sqlite");
    QVERIFY(import(path, body));
    const std::unique_ptr<GuideReader> reader = GuideReader::open(path);
    QCOMPARE(reader->programmeCount(), programmes);
    // Stays 0 when the channel is not in the file, and the check after the loop turns that into a
    // failure instead of reading the programmes of a row that does not exist.
    qint64 row = 0;
    for (const ChannelMatcher::GuideChannel& c : reader->channels()) {
        if (c.id == channel) {
            row = c.row;
            QCOMPARE(c.names.join(u'\n'), names);
        }
    }
    QVERIFY(row > 0);
    QStringList seen;
    // From the epoch to thirty days after kNow: a window wide enough for every programme of these
    // bodies, so the list shows all that was stored for the channel.
    for (const GuideReader::Programme& p : reader->programmes(row, 0, kNow + 30 * 86400))
        seen << p.title;
    QCOMPARE(seen, titles);
}

void TestGuideStore::textsStoredOnce_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("texts");
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("indexed");

    // The same run of ten titles on three channels.
    QTest::newRow("a show aired again") << bigGuide(3, 10, "Show") << qint64(10) << "padding" << qint64(10);
    const QByteArray twoDescriptions =
        "<tv><programme start=\"20300601120000 +0000\" stop=\"20300601130000 +0000\" channel=\"a\"><title>Quiz</title>"
        "<desc>Round one</desc></programme><programme start=\"20300601130000 +0000\" stop=\"20300601140000 +0000\" "
        "channel=\"a\"><title>Quiz</title><desc>Round two</desc></programme><programme start=\"20300601140000 "
        "+0000\" stop=\"20300601150000 +0000\" channel=\"a\"><title>Quiz Round</title></programme></tv>";
    // Title and description together make a text: "Quiz" with round one, "Quiz" with round two,
    // and "Quiz Round" without a description are three, and each has the word "quiz".
    QTest::newRow("same title, another description") << twoDescriptions << qint64(3) << "quiz" << qint64(3);
    // Without an end, it lasts an hour: too old once that is known, its text goes with it.
    const QByteArray old = "<tv><programme start=\"20300510120000 +0000\" channel=\"gone.id\"><title>Forgotten "
                           "Debate</title></programme><programme start=\"20300601120000 +0000\" stop=\"20300601130000 "
                           "+0000\" channel=\"kept.id\"><title>Kept Debate</title></programme></tv>";
    // The old debate is taken to end at 13:00 on 10 May, well before the limit of 25 May. One text
    // is left, and the index no longer finds "forgotten".
    QTest::newRow("pruned with its text") << old << qint64(1) << "forgotten" << qint64(0);
}

void TestGuideStore::textsStoredOnce()
{
    QFETCH(QByteArray, body);
    QFETCH(qint64, texts);
    QFETCH(QString, word);
    QFETCH(qint64, indexed);
    const QString path = m_dir->filePath("texts.sqlite");
    QVERIFY(import(path, body));
    // Reads the tables directly, as the reader's interface does not show how texts are shared. The
    // queries below depend on the table and column names of the guide file and have to change with
    // them.
    SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly);
    SqliteStatement count = db.prepare("SELECT count(*) FROM text");
    QVERIFY(count.step());
    QCOMPARE(count.integer(0), texts);
    SqliteStatement matches = db.prepare("SELECT count(*) FROM programme_text WHERE programme_text MATCH ?");
    // The bound view points into these bytes, so they are held in a variable that lives until the
    // statement has run.
    const QByteArray utf8 = word.toUtf8();
    matches.bind(1, std::string_view(utf8.constData(), size_t(utf8.size())));
    QVERIFY(matches.step());
    QCOMPARE(matches.integer(0), indexed);
    // Every programme reads back with its own title and description.
    SqliteStatement wrong = db.prepare("SELECT count(*) FROM programme p LEFT JOIN text t ON t.id = p.text "
                                       "WHERE t.id IS NULL");
    // The left join gives a null text id for a programme whose text row is missing, so any count
    // above zero means that a text was shared or pruned while a programme still pointed to it.
    QVERIFY(wrong.step());
    QCOMPARE(wrong.integer(0), qint64(0));
}

void TestGuideStore::searchByStartOverManyTexts_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("perChannel");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");

    // Channels air the same run of half-hour programmes, each with a title of its own; at the
    // middle of the last one: that one on each channel, then the ended ones, latest first (of
    // the same start, the later stored first). A search finds few texts, or so many (or aired
    // so often) that it walks the programmes by start instead: the same answer.
    const auto last = [](int n) {
        // The number after the @ is the channel's row in the file, counted from 1, so c0 shows as
        // 1. For 100 programmes the list is 99@1, 99@2, 98@2, 98@1, 97@2: the current ones in
        // stored order, then the ended ones the other way round.
        const auto at = [](int i, int channel) { return QStringLiteral("Marathon %1@%2").arg(i).arg(channel); };
        return QStringList{at(n - 1, 1), at(n - 1, 2), at(n - 2, 2), at(n - 2, 1), at(n - 3, 2)};
    };
    QTest::newRow("few texts") << 2 << 100 << "marathon" << last(100);
    QTest::newRow("many texts") << 2 << 1500 << "marathon" << last(1500);
    QTest::newRow("many texts, a prefix") << 2 << 1500 << "mara" << last(1500);
    // Each channel airs number 700 once, long before the moment of the search. Both airings are
    // past and start together, so the later stored, on channel 2, comes first.
    QTest::newRow("many texts, one of them") << 2 << 1500 << "marathon 700"
                                             << QStringList{"Marathon 700@2", "Marathon 700@1"};
    // 100 texts aired on 200 channels, 20,000 programmes in all. All 200 current ones start
    // together, so the five results are the first channels in stored order and no past one gets
    // in.
    QTest::newRow("few texts aired very often")
        << 200 << 100 << "marathon"
        << QStringList{"Marathon 99@1", "Marathon 99@2", "Marathon 99@3", "Marathon 99@4", "Marathon 99@5"};
}

void TestGuideStore::searchByStartOverManyTexts()
{
    QFETCH(int, channels);
    QFETCH(int, perChannel);
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    const QString path = m_dir->filePath("many.sqlite");
    QVERIFY(import(path, bigGuide(channels, perChannel, "Marathon")));
    const auto reader = GuideReader::open(path);
    // The start of the last programme plus 900 seconds, half of its 1800: that one is still on and
    // every earlier one has ended.
    const qint64 now = kNow + qint64(perChannel - 1) * 1800 + 900;
    QStringList titles;
    for (const GuideReader::Programme& p : reader->search(query, now, 5, nullptr))
        titles << p.title + "@" + QString::number(p.channel);
    QCOMPARE(titles, found);
}

void TestGuideStore::badBodyLeavesOldGuide_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    const QByteArray replacement = bigGuide(3, 10, "Replacement");
    QTest::newRow("cut plain") << replacement.left(replacement.size() / 2) << "";
    QTest::newRow("cut gzip") << gzip(replacement).left(300) << "cut short";
    // The first half is well formed and has been read when the wrong closing tag turns up, so
    // programmes already taken in have to be dropped along with the rest. The error has to mention
    // the line.
    QTest::newRow("malformed mid-file") << replacement.left(replacement.size() / 2) + "</oops>" << "line";
    QTest::newRow("not a guide") << QByteArray("<html><body>Forbidden</body></html>") << "not an XMLTV";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestGuideStore::badBodyLeavesOldGuide()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    const auto store = openStore();
    QVERIFY(store);
    const QString path = store->pathFor("p1");
    {
        // The block ends the importer's life before the checks below, so what they see on disk is
        // what remains after its clean-up.
        GuideImporter importer(path, {QStringLiteral("en"), kNow, 7 * 86400});
        // The result is not checked here, since a bad body may show at once or, when it is merely
        // cut, at the end. Either way finish has to refuse.
        importer.feed(body.constData(), size_t(body.size()));
        QVERIFY(!importer.finish());
        QVERIFY2(importer.error().contains(error), qPrintable(importer.error()));
    }
    QVERIFY(!QFile::exists(path + GuideImporter::partSuffix()));
    // The file in place is the old one, whole: a fresh reader sees the fixture.
    const auto reader = GuideReader::open(path);
    // news.ar, film.en, undeclared.id and nobody.id. sport.en is declared in the fixture but has
    // no programme, so it is not counted.
    QCOMPARE(reader->channels().size(), 4); // those with programmes
    QCOMPARE(render(store->programmes("2", at("2030-06-01T12:00:00Z"), at("2030-06-01T12:01:00Z"))),
             QStringList{"01 12:00-01 13:30 Night Film"});
}

void TestGuideStore::killedImportLeavesOldGuide()
{
    const auto store = openStore();
    QVERIFY(store);
    const QString path = store->pathFor("p1");
    // The whole file is kept in memory to compare after the kill, as even a guide that still reads
    // could have been changed by the import.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The same executable is started with no arguments; this variable is what makes its main run
    // the slow import on the path of the guide in place.
    env.insert(QString::fromLatin1(kChildVariable), path);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    // Output can arrive in parts, so it is gathered over the polls. A child that has died ends the
    // wait too, and the check of its state below then fails at once instead of after a minute.
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("half") || child.state() != QProcess::Running,
                             60000);
    QCOMPARE(child.state(), QProcess::Running);
    // Shows that the kill lands in the middle of an import: the partial file is there, beside the
    // guide in place.
    QVERIFY(QFile::exists(path + GuideImporter::partSuffix()));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());

    // The guide in place is byte for byte the one before, and it reads.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == before);
    QCOMPARE(GuideReader::open(path)->channels().size(), 4);
    // A new store for the playlist clears what the killed import left.
    GuideStore again(m_dir->path(), &m_preferences, nullptr);
    // Setting the playlist removes the partial file. That nothing but the new store does this
    // matters, as a killed process had no chance to clean up after itself.
    again.setPlaylist("p1");
    QVERIFY(!QFile::exists(path + GuideImporter::partSuffix()));
    QVERIFY(again.importedAt().isValid());
}

void TestGuideStore::fetch_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<bool>("ok");
    // Holds the enum as an int, since the table and the comparison use plain numbers; a fetch that
    // succeeds is expected to report 0.
    QTest::addColumn<int>("failure");

    QTest::newRow("plain") << "plain" << true << 0;
    QTest::newRow("gzip body") << "gzip" << true << 0;
    QTest::newRow("gzip transfer encoding") << "content-encoding" << true << 0;
    // The server sends a .gz file and compresses it again for the transfer, so two layers have to
    // come off: one for the header, one for the file itself.
    QTest::newRow("gzip transfer encoding of a gzip file") << "double" << true << 0;
    QTest::newRow("xz") << "xz" << true << 0;
    QTest::newRow("refused") << "403" << false << int(GuideDownload::Failure::Refused);
    QTest::newRow("cut") << "cut" << false << int(GuideDownload::Failure::Cut);
    QTest::newRow("not a guide") << "html" << false << int(GuideDownload::Failure::NotGuide);
    QTest::newRow("no answer") << "drop" << false << int(GuideDownload::Failure::NoAnswer);
}

void TestGuideStore::fetch()
{
    QFETCH(QString, shape);
    QFETCH(bool, ok);
    QFETCH(int, failure);
    const auto store = openStore();
    QVERIFY(store);
    const QByteArray replacement = bigGuide(3, 400, "Replacement");
    TestHttpServer server;
    server.route("/xmltv.php", [&](const TestHttpServer::Request&) {
        using R = TestHttpServer::Response;
        if (shape == "plain")
            return R::text(replacement, "application/xml");
        if (shape == "gzip")
            return R::text(gzip(replacement), "application/gzip");
        if (shape == "content-encoding")
            return R::text(gzip(replacement), "application/xml").header("Content-Encoding", "gzip");
        if (shape == "double")
            return R::text(gzip(gzip(replacement)), "application/gzip").header("Content-Encoding", "gzip");
        if (shape == "xz")
            return R::text(xz(replacement), "application/x-xz");
        if (shape == "403")
            return R::withStatus(403, "Forbidden");
        // The full length is announced by a valid gzip start and then broken off after 2000 bytes,
        // so the import has real data in hand when the connection ends.
        if (shape == "cut")
            return R::text(gzip(replacement), "application/gzip").cutAfterBytes(2000);
        if (shape == "html")
            return R::text("<html><body>Login</body></html>", "text/html");
        return R::dropConnection();
    });
    QSignalSpy changed(store.get(), &GuideData::guideChanged);
    QSignalSpy status(store.get(), &GuideStore::statusChanged);
    // The address carries a user name and password, as playlist providers' guide addresses do. The
    // check on the result's detail below makes sure that the password does not end up in a text
    // that may be shown.
    store->importFrom(server.url("/xmltv.php?username=u&password=secret"));
    QVERIFY(store->isImporting());
    // The import goes on after importFrom has returned; this wait runs the event loop until it
    // ends, and the result may be read after that.
    QTRY_VERIFY_WITH_TIMEOUT(!store->isImporting(), 30000);
    QVERIFY(store->lastResult().known);
    QCOMPARE(store->lastResult().ok, ok);
    QCOMPARE(int(store->lastResult().failure), failure);
    QVERIFY(!store->lastResult().detail.contains("secret"));
    if (ok) {
        // 3 channels of 400 programmes.
        QCOMPARE(store->lastResult().programmes, 1200);
        QTRY_VERIFY(!changed.isEmpty());
        // The catalogue's channels are matched again against the new guide: only "4"
        // ("undeclared.id") had an id there, and the new guide has none of those channels.
        QTRY_VERIFY(!store->hasChannel("1"));
        QVERIFY(!QFile::exists(store->pathFor("p1") + GuideImporter::partSuffix()));
    } else {
        QVERIFY(!store->lastResult().detail.isEmpty());
        // Checked without waiting: a failed fetch leaves the channels matched as they were, so
        // there is no moment at which the old guide is out of reach.
        QVERIFY(store->hasChannel("1"));
        QCOMPARE(render(store->programmes("2", at("2030-06-01T12:00:00Z"), at("2030-06-01T12:01:00Z"))),
                 QStringList{"01 12:00-01 13:30 Night Film"});
    }
}

void TestGuideStore::oldGuideReadableDuringImport()
{
    const auto store = openStore();
    QVERIFY(store);
    const QByteArray replacement = bigGuide(20, 200, "Replacement");
    TestHttpServer server;
    // Slow enough that the reads below happen while the import runs.
    server.route("/xmltv.php", TestHttpServer::Response::text(replacement, "application/xml").throttled(400000));
    store->importFrom(server.url("/xmltv.php"));
    // Waits until programmes are being read, not just until the request is sent; the next check
    // makes sure that the import has not already ended, or the reads would prove nothing.
    QTRY_VERIFY(store->importedProgrammes() > 0);
    QVERIFY(store->isImporting());
    QCOMPARE(render(store->programmes("2", at("2030-06-01T12:00:00Z"), at("2030-06-01T12:01:00Z"))),
             QStringList{"01 12:00-01 13:30 Night Film"});
    // Evening, Late and Archived Debate. No clock is set on this store, so the number of results
    // is compared and not their order.
    QCOMPARE(store->search("debate", 5).size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!store->isImporting(), 60000);
    QVERIFY(store->lastResult().ok);
    // The new one is in place: the catalogue channel "2" has no data in it.
    QTRY_VERIFY(!store->hasChannel("2"));
}

void TestGuideStore::offsetsAcrossDaylightSaving()
{
    // Central Europe moves from +0100 to +0200 at 01:00 UTC on 31 March 2030: the document
    // writes local times with the offset of each moment, the store keeps UTC.
    const QByteArray dst = R"(<tv><channel id="de"><display-name>Das Erste</display-name></channel>
<programme start="20300331010000 +0100" stop="20300331013000 +0100" channel="de"><title>Before</title></programme>
<programme start="20300331013000 +0100" stop="20300331033000 +0200" channel="de"><title>Across</title></programme>
<programme start="20300331033000 +0200" stop="20300331040000 +02:00" channel="de"><title>After</title></programme>
</tv>)";
    GuideStore store(m_dir->path(), &m_preferences, nullptr);
    // Now is set to the night of the change; against kNow, two months later, these programmes
    // would be too old and the import would prune them.
    QVERIFY(import(store.pathFor("p1"), dst, "en", at("2030-03-31T00:00:00Z").toSecsSinceEpoch()));
    store.setPlaylist("p1");
    store.setCatalogChannels({{"7", "Das Erste", "de"}});
    QTRY_VERIFY(store.hasChannel("7"));
    const QDateTime from = at("2030-03-30T20:00:00Z");
    const QDateTime to = at("2030-03-31T06:00:00Z");
    // "Across" runs from 01:30 +0100 to 03:30 +0200: two hours on the wall clock, but 00:30 to
    // 01:30 in UTC, which is one hour.
    QCOMPARE(render(store.programmes("7", from, to)),
             (QStringList{"31 00:00-31 00:30 Before", "31 00:30-31 01:30 Across", "31 01:30-31 02:00 After"}));

    // The playlist's correction and the channel's add up; every time moves by both, the
    // lengths stay (the one across the change is still an hour).
    QSignalSpy changed(&store, &GuideData::guideChanged);
    // 60 minutes for the playlist and -15 for the channel make 45: the start at 00:00 is shown as
    // 00:45. Each of the two calls announces one change.
    store.setPlaylistOffsetMinutes(60);
    store.setChannelOffsetMinutes("7", -15);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(render(store.programmes("7", from, to)),
             (QStringList{"31 00:45-31 01:15 Before", "31 01:15-31 02:15 Across", "31 02:15-31 02:45 After"}));
    // The window is read in shown time: 02:00–02:20 shown is the end of "Across" and "After".
    QCOMPARE(render(store.programmes("7", at("2030-03-31T02:00:00Z"), at("2030-03-31T02:20:00Z"))),
             (QStringList{"31 01:15-31 02:15 Across", "31 02:15-31 02:45 After"}));
    // Steps of 15 minutes within ±12 hours.
    store.setChannelOffsetMinutes("7", 22);
    QCOMPARE(store.channelOffsetMinutes("7"), 15);
    store.setPlaylistOffsetMinutes(-1000);
    QCOMPARE(store.playlistOffsetMinutes(), -720);
    // Setting the same value again changes nothing.
    changed.clear();
    // The value is already -720 after the limit was applied, so views are not told to reload for
    // nothing.
    store.setPlaylistOffsetMinutes(-720);
    QCOMPARE(changed.size(), 0);
}

void TestGuideStore::offsetsSurviveReimport()
{
    {
        const auto store = openStore();
        QVERIFY(store);
        // The corrections go into m_preferences, which outlives this store; the block makes sure
        // the store is closed before its guide file is removed.
        store->setPlaylistOffsetMinutes(-30);
        store->setChannelOffsetMinutes("2", 45);
    }
    // The guide file is fetched again (another store, the same preferences): the corrections
    // are the user's, not the file's.
    QVERIFY(QFile::remove(GuideStore(m_dir->path(), &m_preferences, nullptr).pathFor("p1")));
    const auto store = openStore();
    QVERIFY(store);
    QCOMPARE(store->playlistOffsetMinutes(), -30);
    QCOMPARE(store->channelOffsetMinutes("2"), 45);
    // -30 and 45 add up to 15 minutes, so Night Film moves from 12:00 to 12:15, and its length of
    // an hour and a half stays.
    QCOMPARE(render(store->programmes("2", at("2030-06-01T12:00:00Z"), at("2030-06-01T12:30:00Z"))),
             QStringList{"01 12:15-01 13:45 Night Film"});
    // Another playlist has its own.
    store->setPlaylist("p2");
    QCOMPARE(store->playlistOffsetMinutes(), 0);
    QCOMPARE(store->channelOffsetMinutes("2"), 0);
    // "p2" has no guide file, so the channels matched for "p1" must not linger after the switch.
    QVERIFY(!store->hasChannel("2"));
}

int main(int argc, char** argv)
{
    // Comes before the application object and the tests: as a child the process runs the slow
    // import and nothing else, or it would start the whole suite again, with a further child
    // inside it.
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild();
    QCoreApplication app(argc, argv);
    TestGuideStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guide_store.moc"
