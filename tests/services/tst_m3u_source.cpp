// The M3U catalogue source over a real list served on loopback: categories and records from
// the list, addresses, catch-up and request headers, the cached list at the next start, and
// a refresh that fails, is cut or gets HTML keeping the list it had.
#include "await_task.h"
#include "http_server.h"
#include "services/m3u/m3u_source.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Seven entries: three live channels, one film and three episodes of one series. The two EXTVLCOPT
// lines stand before the EXTINF line of Sport Two and belong to it, not to News One above them.
// The Dark episodes are out of order on purpose for the sorting check, with S01E02 ahead of
// S01E01.
const QByteArray kList =
    "#EXTM3U x-tvg-url=\"http://g.test/guide.xml\"\n"
    "#EXTINF:-1 tvg-id=\"news.one\" tvg-logo=\"http://i.test/n.png\" tvg-chno=\"5\" group-title=\"News\" "
    "catchup=\"default\" catchup-source=\"http://s.test/arc/{utc}/{duration:60}.ts\" catchup-days=\"3\",News One\n"
    "http://s.test/live/1.ts\n"
    "#EXTVLCOPT:http-user-agent=Agent/1\n#EXTVLCOPT:http-referrer=http://r.test/\n"
    "#EXTINF:-1 tvg-name=\"sport.two\" group-title=\"Sport;News\",Sport Two\nhttp://s.test/live/2.ts\n"
    "#EXTINF:-1,Loose\nhttp://s.test/live/3.ts\n"
    "#EXTINF:-1 group-title=\"Movies\",A Film\nhttp://s.test/movie/u/p/10.mkv\n"
    "#EXTINF:-1 group-title=\"Series\",Dark S01E02\nhttp://s.test/series/u/p/21.mp4\n"
    "#EXTINF:-1 group-title=\"Series\",Dark S01E01\nhttp://s.test/series/u/p/20.mp4\n"
    "#EXTINF:-1 group-title=\"Series\",Dark S02E01\nhttp://s.test/series/u/p/30.mp4\n";

} // namespace

// The tests share one temporary directory, and each source that must start without a cache gets a
// file name of its own. A name used twice would let one test start from the list another had
// stored.
class TestM3uSource : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns a pointer into the list passed in, or null when no entry has the name. The list must
    // outlive the pointer, so callers keep it in a local variable instead of passing a temporary.
    static const LiveStream* named(const QList<LiveStream>& list, const QString& name)
    {
        for (const LiveStream& s : list) {
            if (s.name() == name)
                return &s;
        }
        return nullptr;
    }

private slots:
    void catalogueFromTheList()
    {
        TestHttpServer server;
        server.route("/get.m3u", TestHttpServer::Response::text(kList, "audio/x-mpegurl"));
        M3uSource source("p1", server.url("/get.m3u"), m_dir.filePath("a.m3u"));
        source.setLanguage("en");

        const QList<Category> live = awaitTask(source.liveCategories());
        QStringList names;
        for (const Category& c : live)
            names.append(c.name());
        // Sport Two has the group title "Sport;News", which is split at the semicolon into two
        // categories. Loose names no group and falls under the last one. Movies and Series do not
        // appear, since their entries are not live channels.
        QCOMPARE(names, QStringList({"News", "Sport", "Uncategorised"}));
        const QList<LiveStream> all = awaitTask(source.liveStreams());
        QCOMPARE(all.size(), 3);
        const LiveStream* news = named(all, "News One");
        QVERIFY(news);
        QCOMPARE(news->num(), 5);
        QCOMPARE(news->icon(), "http://i.test/n.png");
        QCOMPARE(news->epgChannelId(), "news.one");
        QVERIFY(news->hasArchive());
        QCOMPARE(news->tvArchiveDays(), 3);
        const LiveStream* sport = named(all, "Sport Two");
        QCOMPARE(sport->num(), 2); // its position, when the list gives no number
        QCOMPARE(sport->epgChannelId(), "sport.two");
        // In each of its groups.
        QCOMPARE(awaitTask(source.liveStreams(live[0].id())).size(), 2);
        // The id "none" selects the channels without a group, here Loose alone.
        QCOMPARE(awaitTask(source.liveStreams(QString("none"))).size(), 1);

        QCOMPARE(awaitTask(source.vodStreams()).size(), 1);
        const QList<Series> series = awaitTask(source.series());
        // Three episode entries make one series: the name before the S01E02 mark groups them, and
        // the mark gives season and episode.
        QCOMPARE(series.size(), 1);
        QCOMPARE(series[0].name(), "Dark");
        const SeriesInfo info = awaitTask(source.seriesInfo(series[0].id()));
        QCOMPARE(info.seasons().size(), 2);
        QCOMPARE(info.seasons().value(1).size(), 2);
        // Seasons are keyed by their number. The list has episode 2 of season 1 first, so finding
        // episode 1 here shows that episodes are sorted and not kept in list order.
        QCOMPARE(info.seasons().value(1).first().episodeNum(), 1);
        const StreamRef episode = source.episodeRef(info.seasons().value(1).first().id(), "mp4");
        QCOMPARE(source.resolve(episode), "http://s.test/series/u/p/20.mp4");

        const StreamRef ref = source.liveRef(news->id(), "ts");
        QCOMPARE(source.resolve(ref), "http://s.test/live/1.ts");
        StreamRef archive = ref;
        // The template's {utc} becomes the start in seconds since the epoch, and {duration:60} the
        // length in units of 60 seconds: 65 minutes are 3900 seconds, which gives 65.
        archive.archiveStart = QDateTime::fromSecsSinceEpoch(1772600767, Qt::UTC);
        archive.archiveMinutes = 65;
        QCOMPARE(awaitTask(source.resolveArchive(archive)), "http://s.test/arc/1772600767/65.ts");

        const StreamHeaders headers = source.requestHeaders(source.liveRef(sport->id(), "ts"));
        QCOMPARE(headers.userAgent, "Agent/1");
        QCOMPARE(headers.referrer, "http://r.test/");
        // The reference is to News One, which has no option lines, so the headers of Sport Two
        // must not reach it.
        QVERIFY(source.requestHeaders(ref).isEmpty());
        QCOMPARE(source.guideAddress(), "http://g.test/guide.xml");
        // The stream id is a known one, but the reference carries the id of another source, so it
        // resolves to nothing.
        QVERIFY(source.resolve({"other", StreamRef::Kind::Live, news->id(), "ts", {}, 0}).isEmpty());
    }

    void guideShiftOfTheEntryOrTheList()
    {
        TestHttpServer server;
        server.route("/s.m3u", TestHttpServer::Response::text("#EXTM3U tvg-shift=\"-1\"\n"
                                                              "#EXTINF:-1 tvg-shift=\"2\",Own\nhttp://s.test/1\n"
                                                              "#EXTINF:-1,Listed\nhttp://s.test/2\n"));
        M3uSource source("p1", server.url("/s.m3u"), m_dir.filePath("shift.m3u"));
        const QList<LiveStream> all = awaitTask(source.liveStreams());
        // Shifts are given in hours and returned in minutes. The entry's own 2 replaces the list's
        // -1 and is not added to it: the result is 120, where a sum would give 60.
        QCOMPARE(source.guideShiftMinutes(named(all, "Own")->id()), 120);
        QCOMPARE(source.guideShiftMinutes(named(all, "Listed")->id()), -60);
        // An id that is not in the list gets 0, not the shift of the list.
        QCOMPARE(source.guideShiftMinutes("unknown"), 0);
    }

    void cachedListNeedsNoDownload()
    {
        TestHttpServer server;
        server.route("/get.m3u", TestHttpServer::Response::text(kList));
        const QString cache = m_dir.filePath("b.m3u");
        QString firstId;
        {
            // The inner scope destroys the first source before the second is made, so the cache
            // file is what the two have in common.
            M3uSource source("p1", server.url("/get.m3u"), cache);
            firstId = awaitTask(source.liveStreams()).first().id();
        }
        QCOMPARE(server.requestCount("/get.m3u"), 1);
        M3uSource again("p1", server.url("/get.m3u"), cache);
        // Ids must come out the same when the cached list is read again, or references kept from
        // an earlier start would no longer match.
        QCOMPARE(awaitTask(again.liveStreams()).first().id(), firstId);
        QCOMPARE(server.requestCount("/get.m3u"), 1);
    }

    void failedRefreshKeepsTheList_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("failure");
        QTest::newRow("error status") << 0 << "network";
        QTest::newRow("html") << 1 << "html";
        // This answer holds one complete entry and then an EXTINF line with no address after it.
        // The complete entry does not save it: a list that ends this way is refused as a whole.
        QTest::newRow("cut list") << 2 << "truncated";
        QTest::newRow("empty") << 3 << "empty";
    }

    void failedRefreshKeepsTheList()
    {
        QFETCH(int, shape);
        QFETCH(QString, failure);
        TestHttpServer server;
        int served = 0;
        // The first request gets the good list and later ones the failure of the row, so the
        // source has something to keep.
        server.route("/get.m3u", [&](const TestHttpServer::Request&) {
            if (served++ == 0)
                return TestHttpServer::Response::text(kList);
            switch (shape) {
            case 0:
                return TestHttpServer::Response::withStatus(503);
            case 1:
                return TestHttpServer::Response::text("<html><body>Maintenance</body></html>", "text/html");
            case 2:
                return TestHttpServer::Response::text("#EXTM3U\n#EXTINF:-1,Only\nhttp://s.test/x\n#EXTINF:-1,Cut");
            default:
                return TestHttpServer::Response::text("#EXTM3U\n");
            }
        });
        // Each row needs its own file. With a shared one, the second row would load from the cache
        // without a request, and its refresh would then be request number one and receive the good
        // list.
        const QString cache = m_dir.filePath(QStringLiteral("c%1.m3u").arg(shape));
        M3uSource source("p1", server.url("/get.m3u"), cache);
        QCOMPARE(awaitTask(source.liveStreams()).size(), 3);
        const QByteArray before = [&] { QFile f(cache); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // The spy is attached after the first load, so it counts signals from the refresh alone.
        QSignalSpy failed(&source, &M3uSource::refreshFailed);
        QVERIFY(!awaitTask(source.refresh()));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(source.lastFailure(), failure);
        QCOMPARE(awaitTask(source.liveStreams()).size(), 3);
        // The file must match byte for byte, so the failed download was not written over it. The
        // next start would otherwise load the bad answer.
        QFile f(cache);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void refreshReplacesTheList()
    {
        TestHttpServer server;
        int served = 0;
        server.route("/get.m3u", [&](const TestHttpServer::Request&) {
            return TestHttpServer::Response::text(served++ == 0 ? kList : QByteArray("#EXTM3U\n#EXTINF:-1,New\nhttp://s.test/n\n"));
        });
        M3uSource source("p1", server.url("/get.m3u"), m_dir.filePath("d.m3u"));
        QCOMPARE(awaitTask(source.liveStreams()).size(), 3);
        QSignalSpy changed(&source, &M3uSource::catalogueChanged);
        QVERIFY(awaitTask(source.refresh()));
        QCOMPARE(changed.size(), 1);
        // The same source object gives the new list at once, without being made again.
        QCOMPARE(awaitTask(source.liveStreams()).first().name(), "New");
        // The last request is the refresh, so this checks the User-Agent of the list download
        // itself.
        QCOMPARE(server.requests().last().header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
    }

    void localFileAndNoList()
    {
        const QString path = m_dir.filePath("local/list.m3u");
        // Opening a QFile for writing does not create missing directories, so the directory has to
        // exist first.
        QDir().mkpath(m_dir.filePath("local"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#EXTM3U\n#EXTINF:-1,Rel\nclips/one.ts\n");
        // Closing writes out the buffered text before the source reads the file.
        f.close();
        M3uSource source("p2", QUrl::fromLocalFile(path), m_dir.filePath("e.m3u"));
        const QList<LiveStream> all = awaitTask(source.liveStreams());
        // A relative entry is resolved against the directory of the list: "clips/one.ts" in
        // local/list.m3u becomes local/clips/one.ts.
        QCOMPARE(source.resolve(source.liveRef(all.first().id(), "ts")),
                 QUrl::fromLocalFile(m_dir.filePath("local/clips/one.ts")).toString());

        // Neither the list nor its cache file exists, so there is nothing to fall back on and the
        // load must end in an exception, which awaitTask passes on to the caller.
        M3uSource missing("p3", QUrl::fromLocalFile(m_dir.filePath("nothing.m3u")), m_dir.filePath("f.m3u"));
        bool threw = false;
        try {
            awaitTask(missing.liveStreams());
        } catch (const std::exception&) {
            threw = true;
        }
        QVERIFY(threw);
    }
};

QTEST_GUILESS_MAIN(TestM3uSource)
#include "tst_m3u_source.moc"
