// Archive playback with the real engine (libmpv, null outputs) over loopback HTTP: a past
// programme plays from its start, seeks inside what is loaded and beyond it (a new open at
// the later start), runs into the next programme of the guide at its end, reconnects at the
// programme position after a cut, and paused live TV resumes at the pause instant. The
// catalogue source stands in for the server's archive addresses: each start gets its own
// address on the test server, and every reference asked for is recorded.
#include "memory_guide.h"
#include "recovery_rig.h"

#include "player/playback_session.h"
#include "services/catalog_source.h"
#include "services/xtream_exception.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace recovery;

namespace {

// Answers with the test server's addresses: /live/<id>.ts for the live stream,
// /archive/<start seconds>.<ext> for the archive.
class ArchiveSource : public CatalogSource
{
public:
    ArchiveSource(TestHttpServer& server, QString ext) : m_server(server), m_ext(std::move(ext)) {}

    QString sourceId() const override { return QStringLiteral("p1"); }
    QCoro::Task<QList<Category>> liveCategories() override { co_return {}; }
    QCoro::Task<QList<Category>> vodCategories() override { co_return {}; }
    QCoro::Task<QList<Category>> seriesCategories() override { co_return {}; }
    QCoro::Task<QList<LiveStream>> liveStreams(std::optional<QString>) override { co_return {}; }
    QCoro::Task<QList<VodStream>> vodStreams(std::optional<QString>) override { co_return {}; }
    QCoro::Task<QList<Series>> series(std::optional<QString>) override { co_return {}; }
    QCoro::Task<SeriesInfo> seriesInfo(QString) override { co_return SeriesInfo(); }
    QCoro::Task<VodInfo> vodInfo(QString) override { co_return VodInfo(); }
    QCoro::Task<QList<EpgEntry>> shortEpg(QString, int) override { co_return {}; }

    QString resolve(const StreamRef& ref) const override
    {
        return m_server.url(QStringLiteral("/live/%1.ts").arg(ref.id)).toString();
    }
    QCoro::Task<QString> resolveArchive(StreamRef ref) override
    {
        asked.append(ref);
        if (refuse)
            throw XtreamException::archiveUnavailable();
        co_return m_server.url(QStringLiteral("/archive/%1.%2").arg(ref.archiveStart.toSecsSinceEpoch()).arg(m_ext))
            .toString();
    }

    QList<StreamRef> asked;
    // Answers as a server that takes neither archive address form.
    bool refuse = false;

private:
    TestHttpServer& m_server;
    QString m_ext;
};

QDateTime pastStart()
{
    // Two hours ago, on a whole second (addresses carry seconds at most).
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 7200, Qt::UTC);
}

PlayItem channelItem()
{
    PlayItem item;
    item.title = QStringLiteral("News");
    item.ref = StreamRef{QStringLiteral("p1"), StreamRef::Kind::Live, QStringLiteral("7"), QStringLiteral("ts")};
    item.saved = SavedItem(QStringLiteral("live"), QStringLiteral("7"), item.title, QString(), QJsonObject());
    item.archiveDays = 3;
    return item;
}

PlayItem programmeItem(const QDateTime& start, const QDateTime& end)
{
    PlayItem item = channelItem();
    item.ref->archiveStart = start;
    item.ref->archiveMinutes = int((start.secsTo(end) + 59) / 60);
    item.programmeStart = start;
    item.programmeEnd = end;
    return item;
}

GuideProgramme programme(const QDateTime& start, const QDateTime& end, const QString& title)
{
    return {QStringLiteral("7"), start, end, title, QString()};
}

} // namespace

class TestArchivePlayback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pastProgrammePlaysFromItsStart();
    void seeksInsideAndBeyondWhatIsLoaded_data();
    void seeksInsideAndBeyondWhatIsLoaded();
    void endRunsIntoTheNextProgramme_data();
    void endRunsIntoTheNextProgramme();
    void cutReconnectsAtTheProgrammePosition();
    void pausedLiveResumesAtThePauseInstant();
    void noAddressFormFailsAtOnceSayingWhy();

private:
    struct Run
    {
        explicit Run(const Media& media, const QString& ext)
            : rig(server.baseUrl()), source(server, ext)
        {
            server.route(QStringLiteral("/live/*"), [&media](const TestHttpServer::Request&) { return liveStream(media); });
        }
        PlaybackSession::Options options()
        {
            PlaybackSession::Options o;
            o.timings.retryStep = 50ms;
            o.state = &rig.state();
            o.source = &source;
            o.guide = &guide;
            return o;
        }
        TestHttpServer server;
        Rig rig;
        ArchiveSource source;
        MemoryGuide guide;
    };

    QTemporaryDir m_dir;
    Media m_media;
    QString m_clip;  // MP4 of 10 s with its index at the front: one archive answer
};

void TestArchivePlayback::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMedia(m_dir.path(), m_media, true, false, false));
    m_clip = m_dir.filePath(QStringLiteral("clip.mp4"));
    QVERIFY(ffmpeg(testSource(10) + QStringList{"-movflags", "+faststart", m_clip}));
}

void TestArchivePlayback::pastProgrammePlaysFromItsStart()
{
    Run run(m_media, QStringLiteral("mp4"));
    run.server.route(QStringLiteral("/archive/*"), TestHttpServer::Response::file(m_clip, "video/mp4"));
    const QDateTime start = pastStart();
    const QDateTime end = start.addSecs(1800);
    {
        PlaybackSession session({programmeItem(start, end)}, 0, true, std::nullopt, run.options());
        QSignalSpy shown(&session, &PlaybackSession::pictureShown);
        QVERIFY(session.createEngine());
        session.begin();
        QVERIFY(shown.wait(20000));
        QCOMPARE(run.source.asked.size(), 1);
        QCOMPARE(run.source.asked.first().archiveStart, start);
        QVERIFY(run.source.asked.first().archiveMinutes >= 30);
        QVERIFY(session.timeShifted());
        QCOMPARE(session.length(), std::chrono::milliseconds(1800 * 1000));
        QVERIFY(session.position() < 3s);
        QTRY_VERIFY_WITH_TIMEOUT(session.position() >= 2s, 15000);
        QVERIFY(run.rig.state().recents().isEmpty());
    }
    {
        // Started a minute in (as the screens resume it): the open asks for that start.
        PlaybackSession session({programmeItem(start, end)}, 0, true, std::chrono::milliseconds(60000), run.options());
        QSignalSpy shown(&session, &PlaybackSession::pictureShown);
        QVERIFY(session.createEngine());
        session.begin();
        QVERIFY(shown.wait(20000));
        QCOMPARE(run.source.asked.last().archiveStart, start.addSecs(60));
        QTRY_VERIFY_WITH_TIMEOUT(session.position() >= 62s, 15000);
        // No recent for a programme of the archive.
        QVERIFY(run.rig.state().recents().isEmpty());
        session.dispose();
    }
    // Its position is kept for the programme, not for the channel.
    const QString key = ArchiveTimeline::progressKey(QStringLiteral("7"), start);
    QTRY_VERIFY(run.rig.state().progressOf(key).has_value());
    QVERIFY(run.rig.state().progressOf(key)->position() >= 62s);
    QVERIFY(!run.rig.state().progressOf(QStringLiteral("7")).has_value());
    QCOMPARE(run.rig.state().progressOf(key)->durationMs(), 1800 * 1000);
}

void TestArchivePlayback::seeksInsideAndBeyondWhatIsLoaded_data()
{
    QTest::addColumn<int>("targetSeconds");
    QTest::addColumn<bool>("reopens");
    QTest::newRow("inside the open") << 6 << false;
    QTest::newRow("20 minutes in") << 1200 << true;
}

void TestArchivePlayback::seeksInsideAndBeyondWhatIsLoaded()
{
    QFETCH(int, targetSeconds);
    QFETCH(bool, reopens);
    Run run(m_media, QStringLiteral("mp4"));
    run.server.route(QStringLiteral("/archive/*"), TestHttpServer::Response::file(m_clip, "video/mp4"));
    const QDateTime start = pastStart();
    PlaybackSession session({programmeItem(start, start.addSecs(1800))}, 0, true, std::nullopt, run.options());
    QSignalSpy shown(&session, &PlaybackSession::pictureShown);
    QVERIFY(session.createEngine());
    session.begin();
    QVERIFY(shown.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(session.engine()->duration() > 5s, 10000);

    const std::chrono::milliseconds target(qint64(targetSeconds) * 1000);
    session.seekTo(target);
    if (reopens) {
        QVERIFY(shown.wait(20000));
        QCOMPARE(run.source.asked.size(), 2);
        QCOMPARE(run.source.asked.at(1).archiveStart, start.addSecs(targetSeconds));
    }
    QTRY_VERIFY_WITH_TIMEOUT(session.position() >= target, 15000);
    QVERIFY(session.position() < target + 4s);
    QCOMPARE(run.source.asked.size(), reopens ? 2 : 1);
}

void TestArchivePlayback::endRunsIntoTheNextProgramme_data()
{
    QTest::addColumn<bool>("hasNext");
    QTest::newRow("the next programme from its start") << true;
    QTest::newRow("the last one: live") << false;
}

void TestArchivePlayback::endRunsIntoTheNextProgramme()
{
    QFETCH(bool, hasNext);
    Run run(m_media, QStringLiteral("mp4"));
    run.server.route(QStringLiteral("/archive/*"), TestHttpServer::Response::file(m_clip, "video/mp4"));
    // The first programme lasts exactly as long as the clip.
    const QDateTime start = pastStart();
    const QDateTime next = start.addSecs(10);
    QList<GuideProgramme> guide{programme(start, next, QStringLiteral("Morning"))};
    if (hasNext)
        guide.append(programme(next, next.addSecs(1800), QStringLiteral("Noon")));
    run.guide.setProgrammes(QStringLiteral("7"), guide);

    PlaybackSession session({programmeItem(start, next)}, 0, true, std::nullopt, run.options());
    QVERIFY(session.createEngine());
    session.begin();
    if (hasNext) {
        QTRY_COMPARE_WITH_TIMEOUT(run.source.asked.size(), 2, 30000);
        QCOMPARE(run.source.asked.at(1).archiveStart, next);
        QVERIFY(session.timeShifted());
        QCOMPARE(session.item().programmeStart, next);
        QCOMPARE(session.length(), std::chrono::milliseconds(1800 * 1000));
        QTRY_VERIFY_WITH_TIMEOUT(!session.awaitingPicture() && session.position() > 0ms, 20000);
        QVERIFY(session.position() < 5s);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(run.server.requestCount(QStringLiteral("/live/7.ts")), 1, 30000);
        QVERIFY(!session.timeShifted());
        QCOMPARE(run.source.asked.size(), 1);
        QVERIFY(!session.item().ref->isArchive());
    }
}

void TestArchivePlayback::cutReconnectsAtTheProgrammePosition()
{
    Run run(m_media, QStringLiteral("ts"));
    // The archive as a stream without length; the first answer breaks off after about 6 s
    // of the programme.
    int answers = 0;
    run.server.route(QStringLiteral("/archive/*"), [&](const TestHttpServer::Request&) {
        TestHttpServer::Response response = liveStream(m_media);
        if (answers++ == 0)
            response.cutAfterBytes(m_media.liveRate * 6);
        return response;
    });
    const QDateTime start = pastStart();
    PlaybackSession session({programmeItem(start, start.addSecs(1800))}, 0, true, std::nullopt, run.options());
    QVERIFY(session.createEngine());
    session.begin();
    QTRY_COMPARE_WITH_TIMEOUT(run.source.asked.size(), 2, 40000);
    const qint64 resumedAt = start.msecsTo(run.source.asked.at(1).archiveStart);
    QVERIFY2(resumedAt >= 3000 && resumedAt <= 8000, QByteArray::number(resumedAt).constData());
    QTRY_VERIFY_WITH_TIMEOUT(!session.awaitingPicture() && !session.reconnecting(), 20000);
    QVERIFY(session.position() >= std::chrono::milliseconds(resumedAt));
    QVERIFY(session.timeShifted());
}

void TestArchivePlayback::pausedLiveResumesAtThePauseInstant()
{
    Run run(m_media, QStringLiteral("ts"));
    run.server.route(QStringLiteral("/archive/*"), [&](const TestHttpServer::Request&) { return liveStream(m_media); });
    PlaybackSession session({channelItem()}, 0, true, std::nullopt, run.options());
    QSignalSpy shown(&session, &PlaybackSession::pictureShown);
    QVERIFY(session.createEngine());
    session.begin();
    QVERIFY(shown.wait(20000));
    QTRY_VERIFY_WITH_TIMEOUT(session.engine()->playing() && session.started(), 10000);
    QCOMPARE(run.rig.state().recents().size(), 1);

    session.playOrPause();
    QVERIFY(session.livePaused());
    const QDateTime pausedAt = session.playingAt();
    QVERIFY(pausedAt.isValid());
    // The distance to live grows while paused.
    QTRY_VERIFY_WITH_TIMEOUT(*session.behindLive() >= 1500ms, 10000);

    session.playOrPause();
    QVERIFY(!session.livePaused());
    QVERIFY(session.timeShifted());
    QVERIFY(shown.wait(20000));
    QCOMPARE(run.source.asked.size(), 1);
    QCOMPARE(run.source.asked.first().archiveStart, pausedAt);
    QCOMPARE(session.timeline().openedAt(), pausedAt);
    // What shows first is the pause instant's picture, give or take the stream's first GOP
    // and the time the first picture took.
    QVERIFY(session.playingAt() >= pausedAt);
    QVERIFY2(session.playingAt() < pausedAt.addSecs(5),
             QByteArray::number(pausedAt.msecsTo(session.playingAt())).constData());
    QVERIFY(*session.behindLive() >= 1000ms);

    const int liveOpens = run.server.requestCount(QStringLiteral("/live/7.ts"));
    session.backToLive();
    QVERIFY(!session.timeShifted());
    QVERIFY(!session.behindLive());
    QTRY_COMPARE_WITH_TIMEOUT(run.server.requestCount(QStringLiteral("/live/7.ts")), liveOpens + 1, 10000);
    QVERIFY(shown.wait(20000));
    // Neither the resume nor the return added another recent.
    QCOMPARE(run.rig.state().recents().size(), 1);
}

QTEST_MAIN(TestArchivePlayback)
void TestArchivePlayback::noAddressFormFailsAtOnceSayingWhy()
{
    // Neither address form works on this server: retrying cannot mend it, so the item fails
    // on the first answer, with the reason the player shows.
    Run run(m_media, QStringLiteral("mp4"));
    run.source.refuse = true;
    const QDateTime start = pastStart();
    PlaybackSession session({programmeItem(start, start.addSecs(1800))}, 0, true, std::nullopt, run.options());
    QVERIFY(session.createEngine());
    session.begin();
    QTRY_VERIFY_WITH_TIMEOUT(session.failed(), 10000);
    QCOMPARE(session.failureKey(), QStringLiteral("archiveUnavailable"));
    QCOMPARE(run.source.asked.size(), 1);
    QVERIFY(!session.reconnecting());
    // Retry asks again, and an answer then plays.
    run.source.refuse = false;
    run.server.route(QStringLiteral("/archive/*"), TestHttpServer::Response::file(m_clip, "video/mp4"));
    QSignalSpy shown(&session, &PlaybackSession::pictureShown);
    session.retryNow();
    QVERIFY(shown.wait(20000));
    QVERIFY(!session.failed());
    QVERIFY(session.failureKey().isEmpty());
    session.dispose();
}

#include "tst_archive_playback.moc"
