// A movie in the real player against a loopback server: a connection that ends half-way
// through the file resumes where the picture stopped; a real end stays on the last frame;
// an address that answers an error or a web page ends, after the retries, in the error box
// with its own text.
#include "recovery_rig.h"

#include <QLabel>
#include <QTemporaryDir>

using namespace recovery;

namespace {

const QString kPath = QStringLiteral("/movie/u/p/9.mp4");

// The first byte a Range header asks for (0 without one).
qint64 rangeStart(const QByteArray& range)
{
    if (!range.startsWith("bytes="))
        return 0;
    return range.mid(6).split('-').first().toLongLong();
}

}  // namespace

class TestRecoverVod : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cutHalfWayResumesThere();
    void realEndStays();
    void unplayableAnswersEndInTheErrorBox_data();
    void unplayableAnswersEndInTheErrorBox();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    Media m_media;
};

void TestRecoverVod::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMedia(m_dir.path(), m_media, false, true, false));
}

void TestRecoverVod::cutHalfWayResumesThere()
{
    TestHttpServer server;
    RequestClock clock(server);
    const qint64 size = QFileInfo(m_media.movie).size();
    const qint64 half = size / 2;
    // The connection that reads on from where playback starts ends in the middle of the
    // file; then the server is unreachable until the player reconnects by itself (the network
    // layer's own quick reconnections fail, as they do while a server restarts).
    std::atomic<bool> cut = false;
    std::atomic<bool> down = false;
    server.route(kPath, [&](const TestHttpServer::Request& request) {
        if (down)
            return TestHttpServer::Response::dropConnection();
        TestHttpServer::Response response = TestHttpServer::Response::file(m_media.movie, "video/mp4");
        const qint64 start = rangeStart(request.header("Range"));
        if (start > 0 && start < half && !cut.exchange(true)) {
            response.cutAfterBytes(half - start);
            down = true;
        }
        return response;
    });

    Rig rig(server.baseUrl());
    // Started a little before the middle so that the cut comes soon.
    PlayerScreen* screen = rig.open({movie(server.baseUrl() + kPath)}, 0, false, 14s);
    // Where the picture stood last before the player's own reopen, and where it resumed.
    Ms reached{0};
    std::optional<Ms> resumedAt;
    QObject::connect(screen->session()->engine(), &PlaybackEngine::changed, screen, [&] {
        const Ms position = screen->session()->engine()->position();
        if (screen->session()->attempts() == 0 && !resumedAt)
            reached = std::max(reached, position);
        else if (screen->session()->attempts() >= 1 && !resumedAt && position > Ms{0} && !screen->session()->engine()->buffering())
            resumedAt = position;
    });

    // Playback reaches the cut, well before the end: the player reconnects by itself.
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->reconnecting() && screen->session()->retryDelay(), 60000);
    down = false;
    const qint64 failedAtMs = clock.now();
    QTRY_VERIFY_WITH_TIMEOUT(resumedAt.has_value(), 30000);
    QCOMPARE(screen->session()->engine()->duration() / 1s, 40);
    QVERIFY2(reached >= 15s && reached < 30s, qPrintable(QString::number(reached.count())));
    // It resumes near where the picture stopped (not from 0), then moves on.
    QVERIFY2(*resumedAt >= reached - 2s && *resumedAt <= reached + 2s,
             qPrintable(QStringLiteral("%1 / %2").arg(resumedAt->count()).arg(reached.count())));
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, reached + 1s), 30000);
    // What the reopen read reaches into the rest of the file: it did not start over.
    bool rangedIntoTheRest = false;
    for (const RequestClock::Entry& e : clock.since(kPath, failedAtMs))
        rangedIntoTheRest = rangedIntoTheRest || rangeStart(e.range) >= size / 4;
    QVERIFY(rangedIntoTheRest);
}

void TestRecoverVod::realEndStays()
{
    TestHttpServer server;
    server.serveFile(kPath, m_media.movie, "video/mp4");

    Rig rig(server.baseUrl());
    PlayerScreen* screen = rig.open({movie(server.baseUrl() + kPath)}, 0, false, 36s);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 36s), 20000);
    // At the end the engine pauses on the last frame.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->session()->engine()->playing() && screen->session()->engine()->position() >= 39s, 20000);
    const int requests = server.requestCount(kPath);
    QVERIFY(!screen->session()->reconnecting());
    QVERIFY(!screen->session()->failed());
    QVERIFY(!screen->session()->retryDelay());
    QCOMPARE(server.requestCount(kPath), requests);
}

void TestRecoverVod::unplayableAnswersEndInTheErrorBox_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("404") << 404 << QByteArray("not found") << QByteArray("text/plain");
    QTest::newRow("403") << 403 << QByteArray("forbidden") << QByteArray("text/plain");
    QTest::newRow("503") << 503 << QByteArray("busy") << QByteArray("text/plain");
    QTest::newRow("html page") << 200
                               << QByteArray("<!DOCTYPE html><html><body><h1>Account expired</h1></body></html>")
                               << QByteArray("text/html");
}

void TestRecoverVod::unplayableAnswersEndInTheErrorBox()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, type);
    TestHttpServer server;
    server.route(kPath, [&](const TestHttpServer::Request&) {
        TestHttpServer::Response response = TestHttpServer::Response::text(body, type);
        response.status = status;
        return response;
    });

    Rig rig(server.baseUrl());
    // The delays of the retries are 2 to 10 steps; short steps keep the case quick.
    PlayerTimings timings;
    timings.retryStep = 50ms;
    PlayerScreen* screen = rig.open({movie(server.baseUrl() + kPath)}, 0, false, std::nullopt, timings);
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->failed(), 60000);
    QCOMPARE(screen->session()->attempts(), 5);
    QVERIFY(!screen->session()->started());
    QVERIFY(!screen->session()->reconnecting());
    // The first open and five retries.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(kPath), 6, 10000);
    QVERIFY(screen->errorBox()->isVisibleTo(screen));
    // Only the player's own texts are on screen.
    QStringList texts;
    for (const QLabel* label : screen->findChildren<QLabel*>())
        if (label->isVisibleTo(screen) && !label->text().isEmpty())
            texts.append(label->text());
    QVERIFY2(texts.contains(QStringLiteral("This content could not be played")), qPrintable(texts.join(u'|')));
    for (const QString& text : std::as_const(texts))
        QVERIFY2(!text.contains(QStringLiteral("HTTP"), Qt::CaseInsensitive) && !text.contains(QStringLiteral("fail"))
                     && !text.contains(QString::fromLatin1(body)),
                 qPrintable(text));
}

void TestRecoverVod::cleanupTestCase()
{
    QVERIFY(enginesReleased());
}

QTEST_MAIN(TestRecoverVod)
#include "tst_recover_vod.moc"
