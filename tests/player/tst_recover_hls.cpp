// A live HLS channel in the real player against a loopback server: a playlist that stops
// advancing, or segments that answer 404, run the picture dry; the player reconnects instead
// of showing a frozen picture, and plays again once the server has recovered.
#include "recovery_rig.h"

#include <QTemporaryDir>

using namespace recovery;

namespace {
const QString kPath = QStringLiteral("/live/u/p/2.m3u8");
}

class TestRecoverHls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playlistFaultReconnects_data();
    void playlistFaultReconnects();
    void cleanupTestCase();

private:
    QTemporaryDir m_dir;
    Media m_media;
};

void TestRecoverHls::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeMedia(m_dir.path(), m_media, false, false, true));
    QVERIFY(m_media.segments >= 30);
}

void TestRecoverHls::playlistFaultReconnects_data()
{
    QTest::addColumn<bool>("freeze");
    QTest::newRow("playlist stops advancing") << true;
    QTest::newRow("segments answer 404") << false;
}

void TestRecoverHls::playlistFaultReconnects()
{
    QFETCH(bool, freeze);
    TestHttpServer server;
    HlsChannel hls(server, m_media, kPath);

    Rig rig(server.baseUrl());
    PlayerScreen* screen = rig.open({channel(server.baseUrl() + kPath)}, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 1s), 30000);

    freeze ? hls.setFrozen(true) : hls.setFailSegments(true);
    QTRY_VERIFY_WITH_TIMEOUT(screen->session()->reconnecting(), 60000);
    const int requests = server.requestCount(kPath);

    // The server recovers; the pending reconnection opens the channel again.
    freeze ? hls.setFrozen(false) : hls.setFailSegments(false);
    QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(kPath) > requests, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 2s), 30000);
    QVERIFY(!screen->session()->failed());
}

void TestRecoverHls::cleanupTestCase()
{
    QVERIFY(enginesReleased());
}

QTEST_MAIN(TestRecoverHls)
#include "tst_recover_hls.moc"
