// The M3U reader against the shapes real lists come in: each case a few lines of list and
// what its last entry reads as (only the fields that are set), or the error it gives.
#include "models/m3u_reader.h"

#include <QTest>

// describe() folds one entry into a single line of name=value parts, and shapes() compares that
// line with the expected one, so a row checks the whole entry at once. The other tests look at
// fields of the result directly. The lists are given as bytes in memory, so no file or network is
// involved.
class TestM3uReader : public QObject
{
    Q_OBJECT

    static QString kindName(M3uEntry::Kind kind)
    {
        switch (kind) {
        case M3uEntry::Kind::Channel:
            return QStringLiteral("channel");
        case M3uEntry::Kind::Movie:
            return QStringLiteral("movie");
        case M3uEntry::Kind::Episode:
            return QStringLiteral("episode");
        }
        return {};
    }

    // Empty texts and unset numbers are left out, so an expected line also states what must not be
    // there: a user agent leaking in from an earlier entry would add a ua= part and fail the
    // comparison. The order of the add() calls is the order in the expected texts, so moving one
    // breaks the rows that have that part.
    static QString describe(const M3uPlaylist& p, const M3uEntry& e)
    {
        QStringList parts;
        auto add = [&](const char* name, const QString& value) {
            if (!value.isEmpty())
                parts.append(QString::fromLatin1(name) + u'=' + value);
        };
        add("title", p.title(e));
        add("url", p.url(e));
        add("id", e.texts.text(M3uEntry::TvgId));
        add("name", e.texts.text(M3uEntry::TvgName));
        add("logo", p.logo(e));
        add("groups", p.groups(e).join(u'/'));
        add("kind", kindName(e.kind));
        if (e.chno)
            add("chno", QString::number(e.chno));
        if (e.duration > 0)
            add("duration", QString::number(e.duration));
        // The playlist is asked rather than the entry, since the list's header line can supply the
        // days: an entry with none of its own reads 3 under catchup-days="3".
        if (const int days = p.catchupDaysOf(e))
            add("days", QString::number(days));
        add("source", p.catchupSourceOf(e));
        const StreamHeaders h = p.headers(e);
        add("ua", h.userAgent);
        add("ref", h.referrer);
        for (const auto& [k, v] : h.extra)
            add(k.constData(), QString::fromUtf8(v));
        if (e.radio)
            add("radio", QStringLiteral("1"));
        return parts.join(u';');
    }

private slots:
    void shapes_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("last");

        QTest::newRow("plain") << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-id=\"bbc.uk\" tvg-name=\"BBC One\" tvg-logo=\"http://i.test/l/bbc.png\" "
                                             "tvg-chno=\"101\" group-title=\"News\",BBC One HD\nhttp://s.test/live/u/p/1.ts\n")
                               << 1
                               << "title=BBC One HD;url=http://s.test/live/u/p/1.ts;id=bbc.uk;name=BBC One;"
                                  "logo=http://i.test/l/bbc.png;groups=News;kind=channel;chno=101";
        // The title starts at the first comma outside quotes and keeps later ones, giving "Match,
        // Live". The unknown foo and the word weird, which has no value, are passed over.
        QTest::newRow("single quotes, bare values, unknown attributes, comma in title")
            << QByteArray("#EXTM3U\n#EXTINF:-1 foo=\"x y\" tvg-id='a.b' group-title=Sport tvg-chno=7 weird,Match, Live\nhttp://s.test/a\n")
            << 1 << "title=Match, Live;url=http://s.test/a;id=a.b;groups=Sport;kind=channel;chno=7";
        QTest::newRow("BOM, CRLF, blank lines")
            << QByteArray("\xEF\xBB\xBF#EXTM3U\r\n\r\n#EXTINF:-1,One\r\nhttp://s.test/1\r\n#EXTINF:-1,Two\r\nhttp://s.test/2\r\n")
            << 2 << "title=Two;url=http://s.test/2;kind=channel";
        // E9 followed by a blank is not valid UTF-8, so the line is read as Latin-1, where E9 is
        // é.
        QTest::newRow("Latin-1 line") << QByteArray("#EXTM3U\n#EXTINF:-1,Caf\xE9 TV\nhttp://s.test/c\n") << 1
                                      << QString::fromUtf8("title=Café TV;url=http://s.test/c;kind=channel");
        // Groups are split at the semicolon, trimmed and kept once: "News;Sport; News" leaves News
        // and Sport, which describe() joins with a slash.
        QTest::newRow("several groups") << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"News;Sport; News\",X\nhttp://s.test/x\n")
                                        << 1 << "title=X;url=http://s.test/x;groups=News/Sport;kind=channel";
        QTest::newRow("EXTGRP when no group-title")
            << QByteArray("#EXTM3U\n#EXTGRP:Kids\n#EXTINF:-1,K\nhttp://s.test/k\n") << 1
            << "title=K;url=http://s.test/k;groups=Kids;kind=channel";
        // Option lines count for the entry whether they stand above or below its EXTINF, here both
        // before the address. The stream_headers value is split at & and percent-decoded, so
        // %3A%2F%2F in the Referer becomes ://, and X-Token ends up as an extra header. The
        // manifest_type line leaves no trace in the result.
        QTest::newRow("EXTVLCOPT above and KODIPROP below")
            << QByteArray("#EXTM3U\n#EXTVLCOPT:http-user-agent=Agent/2\n#EXTINF:-1,H\n"
                          "#KODIPROP:inputstream.adaptive.stream_headers=Referer=http%3A%2F%2Fr.test%2F&X-Token=abc\n"
                          "#KODIPROP:inputstream.adaptive.manifest_type=hls\nhttp://s.test/h.m3u8\n")
            << 1 << "title=H;url=http://s.test/h.m3u8;kind=channel;ua=Agent/2;ref=http://r.test/;X-Token=abc";
        QTest::newRow("headers after a bar")
            << QByteArray("#EXTM3U\n#EXTINF:-1,P\nhttp://s.test/p.ts|User-Agent=My%20Agent&Referer=http://r.test/\n")
            << 1 << "title=P;url=http://s.test/p.ts;kind=channel;ua=My Agent;ref=http://r.test/";
        QTest::newRow("headers do not leak to the next entry")
            << QByteArray("#EXTM3U\n#EXTVLCOPT:http-user-agent=A\n#EXTINF:-1,One\nhttp://s.test/1\n#EXTINF:-1,Two\nhttp://s.test/2\n")
            << 2 << "title=Two;url=http://s.test/2;kind=channel";
        // Resolved against the base that shapes() passes: its last segment get.m3u and the query
        // go, and streams/r.ts is put after /dir/.
        QTest::newRow("relative address") << QByteArray("#EXTM3U\n#EXTINF:-1,R\nstreams/r.ts\n") << 1
                                          << "title=R;url=http://lists.test/dir/streams/r.ts;kind=channel";
        // A shared address alone does not make a duplicate: the second D goes because title and
        // address both repeat, but E stays.
        QTest::newRow("duplicates kept once")
            << QByteArray("#EXTM3U\n#EXTINF:-1,D\nhttp://s.test/d\n#EXTINF:-1,D\nhttp://s.test/d\n#EXTINF:-1,E\nhttp://s.test/d\n")
            << 2 << "title=E;url=http://s.test/d;kind=channel";
        QTest::newRow("truncated: last EXTINF without address dropped")
            << QByteArray("#EXTM3U\n#EXTINF:-1,A\nhttp://s.test/a\n#EXTINF:-1,B\n") << 1
            << "title=A;url=http://s.test/a;kind=channel";
        QTest::newRow("Xtream movie shape") << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"Action\",Film\nhttp://s.test/movie/u/p/55.mkv\n")
                                            << 1 << "title=Film;url=http://s.test/movie/u/p/55.mkv;groups=Action;kind=movie";
        QTest::newRow("Xtream series shape")
            << QByteArray("#EXTM3U\n#EXTINF:-1,Show S01 E02\nhttp://s.test/series/u/p/9.mp4\n") << 1
            << "title=Show S01 E02;url=http://s.test/series/u/p/9.mp4;kind=episode";
        QTest::newRow("Arabic movie group") << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"أفلام عربية\",F\nhttp://s.test/f\n")
                                            << 1 << QString::fromUtf8("title=F;url=http://s.test/f;groups=أفلام عربية;kind=movie");
        // The /live/ part of the address outweighs a group name that speaks of movies.
        QTest::newRow("Xtream live address in a movie group")
            << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"Movies\",Cinema One\nhttp://s.test/live/u/p/7.ts\n") << 1
            << "title=Cinema One;url=http://s.test/live/u/p/7.ts;groups=Movies;kind=channel";
        // 24/7 in the group name outweighs the word Series, so a looped show stays a channel. The
        // slash belongs to the one group name here and does not come from joining two.
        QTest::newRow("24/7 group") << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"Series 24/7\",Loop\nhttp://s.test/l\n")
                                    << 1 << "title=Loop;url=http://s.test/l;groups=Series 24/7;kind=channel";
        QTest::newRow("vodafone stays a channel") << QByteArray("#EXTM3U\n#EXTINF:-1 group-title=\"Vodafone TV\",V\nhttp://s.test/v\n")
                                                  << 1 << "title=V;url=http://s.test/v;groups=Vodafone TV;kind=channel";
        QTest::newRow("file with a length") << QByteArray("#EXTM3U\n#EXTINF:5400,Long\nhttp://s.test/files/long.mp4\n")
                                            << 1 << "title=Long;url=http://s.test/files/long.mp4;kind=movie;duration=5400";
        // C's own catch-up values end with C. D has none and takes the 3 days of the header line,
        // without a source.
        QTest::newRow("catch-up attributes and header defaults")
            << QByteArray("#EXTM3U catchup=\"shift\" catchup-days=\"3\"\n#EXTINF:-1 catchup=\"default\" "
                          "catchup-source=\"http://a.test/{utc}\" timeshift=\"5\",C\nhttp://s.test/c\n#EXTINF:-1,D\nhttp://s.test/d\n")
            << 2 << "title=D;url=http://s.test/d;kind=channel;days=3";
        // An address without an EXTINF is still an entry, titled with the last part of its path.
        // The radio mark of R does not carry over to it.
        QTest::newRow("radio and address without EXTINF")
            << QByteArray("#EXTM3U\n#EXTINF:-1 radio=\"true\",R\nhttp://s.test/r\nhttp://s.test/bare.mp3\n") << 2
            << "title=bare.mp3;url=http://s.test/bare.mp3;kind=channel";
        // The missing quote must not swallow the rest of the line: the value ends at the comma,
        // which still starts the title.
        QTest::newRow("unclosed quote") << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-id=\"x,Title\nhttp://s.test/t\n") << 1
                                        << "title=Title;url=http://s.test/t;id=x;kind=channel";
        const QByteArray token(4096, 'k');
        QTest::newRow("address over 2 KB kept whole")
            << QByteArray("#EXTM3U\n#EXTINF:-1,Long\nhttp://s.test/p?token=" + token + "\n") << 1
            << QString("title=Long;url=http://s.test/p?token=" + QString::fromLatin1(token) + ";kind=channel");
    }

    void shapes()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, count);
        QFETCH(QString, last);
        const M3uReadResult r = M3uReader::read(list, QUrl(QStringLiteral("http://lists.test/dir/get.m3u?u=1")));
        QVERIFY2(r.ok(), qPrintable(r.reason));
        QCOMPARE(r.playlist.size(), count);
        QCOMPARE(describe(r.playlist, r.playlist.entries().last()), last);
    }

    // A list that breaks off is still a success: ok() holds and only the flag tells that the end
    // is missing. The second list has no #EXTM3U line and must have its entries read and counted
    // all the same.
    void truncatedAndDuplicatesAreReported()
    {
        const M3uReadResult cut = M3uReader::read("#EXTM3U\n#EXTINF:-1,A\nhttp://s.test/a\n#EXTINF:-1,B\n");
        QVERIFY(cut.ok());
        QVERIFY(cut.truncated);
        const M3uReadResult dup = M3uReader::read("#EXTINF:-1,A\nhttp://s.test/a\n#EXTINF:-1,A\nhttp://s.test/a\n");
        QCOMPARE(dup.duplicates, 1);
        QVERIFY(!dup.truncated);
    }

    // Both attribute names for guides feed one list, split at commas and without repeats, so
    // a.xml.gz comes once. Shift and correction are given in hours and kept in minutes: -1.5
    // becomes -90 and 2 becomes 120.
    void header()
    {
        const M3uReadResult r = M3uReader::read(
            "#EXTM3U x-tvg-url=\"http://g.test/a.xml.gz,http://g.test/b.xml\" url-tvg=\"http://g.test/a.xml.gz\" "
            "tvg-shift=\"-1.5\" catchup-correction=\"2\"\n#EXTINF:-1,A\nhttp://s.test/a\n");
        QCOMPARE(r.playlist.header().guideUrls,
                 QStringList({QStringLiteral("http://g.test/a.xml.gz"), QStringLiteral("http://g.test/b.xml")}));
        QCOMPARE(r.playlist.header().tvgShiftMinutes, -90);
        QCOMPARE(r.playlist.header().catchupCorrectionMinutes, 120);
    }

    // Leading blanks must not hide an HTML page. Empty covers the bodies without a single complete
    // entry: no bytes, a header alone, or an EXTINF whose address does not come. A list that
    // breaks off therefore counts as a success only if at least one entry was whole.
    void errors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::newRow("html") << QByteArray("\n  <!DOCTYPE html><html><body>Login</body></html>") << int(M3uReadResult::Error::Html);
        QTest::newRow("json") << QByteArray("{\"user_info\":{\"auth\":0}}") << int(M3uReadResult::Error::Json);
        QTest::newRow("json array") << QByteArray("[]") << int(M3uReadResult::Error::Json);
        QTest::newRow("nothing") << QByteArray() << int(M3uReadResult::Error::Empty);
        QTest::newRow("header only") << QByteArray("#EXTM3U\n") << int(M3uReadResult::Error::Empty);
        QTest::newRow("only an EXTINF") << QByteArray("#EXTM3U\n#EXTINF:-1,A\n") << int(M3uReadResult::Error::Empty);
    }

    void errors()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        const M3uReadResult r = M3uReader::read(body);
        QCOMPARE(int(r.error), error);
        QVERIFY(!r.reason.isEmpty());
    }

    // A first line of over 1 MB (1 << 20 bytes of logo) must not upset the reader or the entries
    // after it. The other 49 entries share the group G and the start of their address.
    void megabyteLineAndSharedPrefixes()
    {
        QByteArray list = "#EXTM3U\n#EXTINF:-1 tvg-logo=\"" + QByteArray(1 << 20, 'x') + "\",Big\nhttp://s.test/live/u/p/1.ts\n";
        for (int i = 2; i <= 50; ++i)
            list += "#EXTINF:-1 group-title=\"G\",C" + QByteArray::number(i) + "\nhttp://s.test/live/u/p/"
                + QByteArray::number(i) + ".ts\n";
        const M3uReadResult r = M3uReader::read(list);
        QCOMPARE(r.playlist.size(), 50);
        QCOMPARE(r.playlist.title(r.playlist.entries().first()), QStringLiteral("Big"));
        // One shared address start and one group text for all of them.
        QCOMPARE(r.playlist.entries().at(10).urlPrefix, r.playlist.entries().at(20).urlPrefix);
        // Index 9 is the tenth entry, 10.ts, since the loop starts at 2 after the one long entry.
        // The address must come out whole although its start is shared.
        QCOMPARE(r.playlist.url(r.playlist.entries().at(9)), QStringLiteral("http://s.test/live/u/p/10.ts"));
    }

    // The dash before the mark is not part of the show's name. A plain year is no mark: that row
    // expects false, an empty show and zeros.
    void episodeMarks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("show");
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::newRow("S01E02") << "Dark S01E02" << "Dark" << 1 << 2;
        QTest::newRow("S01 E02 with dash") << "The Show - S02 E10" << "The Show" << 2 << 10;
        QTest::newRow("1x02") << "Friends 3x07" << "Friends" << 3 << 7;
        QTest::newRow("none") << "Movie 2020" << "" << 0 << 0;
    }

    void episodeMarks()
    {
        QFETCH(QString, title);
        QFETCH(QString, show);
        QFETCH(int, season);
        QFETCH(int, episode);
        M3uEpisodeMark mark;
        // An empty show in the row stands for no mark. The fields are compared in that case too,
        // so a call that finds nothing must leave the fresh mark with an empty show and zeros.
        QCOMPARE(m3uEpisodeMark(title, &mark), !show.isEmpty());
        QCOMPARE(mark.show, show);
        QCOMPARE(mark.season, season);
        QCOMPARE(mark.episode, episode);
    }
};

QTEST_GUILESS_MAIN(TestM3uReader)
#include "tst_m3u_reader.moc"
