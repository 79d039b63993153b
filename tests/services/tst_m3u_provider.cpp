// The M3U source against the local provider's own lists: the gzip file and the Xtream link
// form read into the provider's catalogue, a catch-up address the provider answers with media,
// and the guarded channel, which plays only with the request headers its entry declares.
#include "await_task.h"
#include "local_provider.h"
#include "services/m3u/m3u_source.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The status and first bytes of a GET with the given headers.
std::pair<int, QByteArray> fetch(const QString& url, const StreamHeaders& headers = {})
{
    // The manager lives for this one call, so each fetch starts with no connections or cookies
    // left by an earlier one.
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    if (!headers.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, headers.userAgent);
    if (!headers.referrer.isEmpty())
        request.setRawHeader("Referer", headers.referrer.toUtf8());
    for (const auto& [name, value] : headers.extra)
        request.setRawHeader(name, value);
    QNetworkReply* reply = network.get(request);
    // Waiting spins the event loop, which the transfer needs to make progress. A reply not
    // finished within 20 seconds gives status 0, which matches neither the 200 nor the 403
    // expected below.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
        return {0, {}};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The callers look at the status and at most the first byte, so the rest of the body is left
    // unread.
    const QByteArray head = reply->read(4);
    delete reply;
    return {status, head};
}

} // namespace

class TestM3uProvider : public QObject
{
    Q_OBJECT

    LocalProvider m_provider;
    QTemporaryDir m_cache;

private slots:
    // A failed check here makes Qt Test skip the test functions, so none of them runs without the
    // provider.
    void initTestCase() { QVERIFY(m_provider.start({QStringLiteral("--live-once")})); }

    void gzipListPlaysLiveArchiveAndGuardedChannels()
    {
        M3uSource source("m1", QUrl(m_provider.base() + "/playlist.m3u.gz"), m_cache.filePath("gz.m3u"));
        const QList<LiveStream> live = awaitTask(source.liveStreams());
        QCOMPARE(live.size(), 48 + 1);
        QVERIFY(!awaitTask(source.vodStreams()).isEmpty());
        QVERIFY(!awaitTask(source.series()).isEmpty());
        QVERIFY(source.guideAddress().startsWith(m_provider.base() + "/xmltv.php"));

        const LiveStream* archived = nullptr;
        const LiveStream* guarded = nullptr;
        // Both pointers refer to elements of live, so that list must stay unchanged and in scope
        // while they are used.
        for (const LiveStream& s : live) {
            if (!archived && s.hasArchive())
                archived = &s;
            if (s.name() == "Guarded Channel")
                guarded = &s;
        }
        QVERIFY(archived && guarded);

        QCOMPARE(fetch(source.resolve(source.liveRef(archived->id(), "ts"))).first, 200);
        StreamRef programme = source.liveRef(archived->id(), "ts");
        // The programme starts two hours ago and lasts 35 minutes, so it ended about 85 minutes
        // ago and lies wholly in the past.
        const qint64 start = QDateTime::currentSecsSinceEpoch() - 2 * 3600;
        // The start is rounded down to a whole minute: 1700000050 leaves 10 over 60 and becomes
        // 1700000040.
        programme.archiveStart = QDateTime::fromSecsSinceEpoch(start - start % 60, Qt::UTC);
        programme.archiveMinutes = 35;
        const auto [archiveStatus, archiveHead] = fetch(awaitTask(source.resolveArchive(programme)));
        QCOMPARE(archiveStatus, 200);
        // Packets of an MPEG transport stream begin with the byte 0x47, which tells media from a
        // text answer sent with status 200.
        QCOMPARE(archiveHead.left(1), QByteArray("\x47"));

        const StreamRef ref = source.liveRef(guarded->id(), "ts");
        const StreamHeaders headers = source.requestHeaders(ref);
        QCOMPARE(headers.userAgent, "CorvelTestAgent/1.0");
        QCOMPARE(headers.referrer, "http://referer.test/");
        // The same address is asked twice, first bare and then with the entry's headers, so the
        // headers alone account for the change from 403 to 200.
        QCOMPARE(fetch(source.resolve(ref)).first, 403);
        QCOMPARE(fetch(source.resolve(ref), headers).first, 200);
    }

    void xtreamLinkFormGivesTheSameList()
    {
        // Each source has its own cache file. With a shared one, the second could read the list
        // the first had stored and never ask for its own address.
        M3uSource plain("m2", QUrl(m_provider.base() + "/playlist.m3u"), m_cache.filePath("plain.m3u"));
        M3uSource link("m3",
                       QUrl(m_provider.base() + "/get.php?username=demo&password=demo&type=m3u_plus&output=ts"),
                       m_cache.filePath("link.m3u"));
        QCOMPARE(awaitTask(link.liveCategories()).size(), awaitTask(plain.liveCategories()).size());
        QCOMPARE(awaitTask(link.liveStreams()).size(), awaitTask(plain.liveStreams()).size());
    }
};

QTEST_GUILESS_MAIN(TestM3uProvider)
#include "tst_m3u_provider.moc"
