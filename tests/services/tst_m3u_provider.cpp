// The M3U source against the local provider's own lists: the gzip file and the Xtream link
// form read into the provider's catalogue, a catch-up address the provider answers with media,
// and the guarded channel, which plays only with the request headers its entry declares.
#include "await_task.h"
#include "services/m3u/m3u_source.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The provider on a free port of 127.0.0.1 with a few MPEG-TS packets as its media; stopped
// through its own process.
class Provider
{
public:
    bool start()
    {
        const QString media = m_dir.filePath(QStringLiteral("media"));
        QDir().mkpath(media + QStringLiteral("/hls"));
        QByteArray ts(188 * 64, '\xff');
        for (qsizetype at = 0; at < ts.size(); at += 188)
            ts[at] = 0x47;
        write(media + QStringLiteral("/live.ts"), ts);
        write(media + QStringLiteral("/hls/seg_000.ts"), ts);
        write(media + QStringLiteral("/hls/index.m3u8"), "#EXTM3U\n#EXTINF:2.000,\nseg_000.ts\n#EXT-X-ENDLIST\n");
        write(media + QStringLiteral("/.ready"), "1 640x360 10 30 20\n");
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(CORVEL_SOURCE_DIR "/tools/fake-provider/fake_provider.py"), QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--port-file"), portFile, QStringLiteral("--media-dir"), media,
                         QStringLiteral("--no-make-media"), QStringLiteral("--live-once")});
        if (!m_process.waitForStarted(10000))
            return false;
        if (!QTest::qWaitFor([&] { return QFile(portFile).size() > 0 || m_process.state() != QProcess::Running; }, 30000))
            return false;
        QFile port(portFile);
        if (!port.open(QIODevice::ReadOnly))
            return false;
        m_base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll()).trimmed();
        return m_process.state() == QProcess::Running;
    }
    ~Provider()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    QString base() const { return m_base; }

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_base;
};

// The status and first bytes of a GET with the given headers.
std::pair<int, QByteArray> fetch(const QString& url, const StreamHeaders& headers = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    if (!headers.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, headers.userAgent);
    if (!headers.referrer.isEmpty())
        request.setRawHeader("Referer", headers.referrer.toUtf8());
    for (const auto& [name, value] : headers.extra)
        request.setRawHeader(name, value);
    QNetworkReply* reply = network.get(request);
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
        return {0, {}};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray head = reply->read(4);
    delete reply;
    return {status, head};
}

} // namespace

class TestM3uProvider : public QObject
{
    Q_OBJECT

    Provider m_provider;
    QTemporaryDir m_cache;

private slots:
    void initTestCase() { QVERIFY(m_provider.start()); }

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
        for (const LiveStream& s : live) {
            if (!archived && s.hasArchive())
                archived = &s;
            if (s.name() == "Guarded Channel")
                guarded = &s;
        }
        QVERIFY(archived && guarded);

        QCOMPARE(fetch(source.resolve(source.liveRef(archived->id(), "ts"))).first, 200);
        StreamRef programme = source.liveRef(archived->id(), "ts");
        const qint64 start = QDateTime::currentSecsSinceEpoch() - 2 * 3600;
        programme.archiveStart = QDateTime::fromSecsSinceEpoch(start - start % 60, Qt::UTC);
        programme.archiveMinutes = 35;
        const auto [archiveStatus, archiveHead] = fetch(awaitTask(source.resolveArchive(programme)));
        QCOMPARE(archiveStatus, 200);
        QCOMPARE(archiveHead.left(1), QByteArray("\x47"));

        const StreamRef ref = source.liveRef(guarded->id(), "ts");
        const StreamHeaders headers = source.requestHeaders(ref);
        QCOMPARE(headers.userAgent, "CorvelTestAgent/1.0");
        QCOMPARE(headers.referrer, "http://referer.test/");
        QCOMPARE(fetch(source.resolve(ref)).first, 403);
        QCOMPARE(fetch(source.resolve(ref), headers).first, 200);
    }

    void xtreamLinkFormGivesTheSameList()
    {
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
