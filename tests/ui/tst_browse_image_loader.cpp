// ImageLoader over loopback HTTP: decoding and the memory cache, merged requests, failures
// that are remembered, requests let go when their last owner no longer needs them, and a
// loader going away while its thread still transfers and decodes.
#include "http_server.h"

#include "widgets/images/image_loader.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Encodes a one-colour image in memory. The format is named explicitly since a buffer has no file
// extension to derive it from.
QByteArray png(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels until it is filled.
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Bitwise CRC-32 as PNG uses it: the register starts with all bits set and is inverted at the end.
quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and disturb the upper 24 bits.
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A valid small PNG whose header claims other dimensions (the header's checksum made to match).
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = png({8, 8}, Qt::gray);
    // Writes big-endian, as PNG requires: 200000 is 0x00030D40 and becomes the bytes 00 03 0D 40.
    const auto put = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // Must come after both sizes are written. The checksum covers the 4-byte chunk type at offset
    // 12 and the 13 data bytes after it, 17 in all, and is stored right behind them at 12 + 17 =
    // 29.
    put(29, crc32(QByteArrayView(bytes).sliced(12, 17)));
    return bytes;
}

} // namespace

class TestBrowseImageLoader : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    // Tests that use it take separate subfolders, so that a file cached by one cannot answer a
    // request in another.
    QTemporaryDir m_cache;

private slots:
    void initTestCase()
    {
        m_server.route("/small.png", TestHttpServer::Response::text(png({40, 30}, Qt::red), "image/png"));
        m_server.route("/huge.png", TestHttpServer::Response::text(png({2000, 1000}, Qt::blue), "image/png"));
        // Its answer waits for release("slow").
        m_server.route("/slow.png", TestHttpServer::Response::text(png({10, 10}, Qt::green), "image/png").heldBy("slow"));
        m_server.route("/broken.png", TestHttpServer::Response::text("not an image", "image/png"));
        m_server.route("/missing.png", TestHttpServer::Response::withStatus(404));
        m_server.route("/claims-huge.png", TestHttpServer::Response::text(pngClaiming(200'000, 200'000), "image/png"));
        m_server.route("/heavy.png", TestHttpServer::Response::generated(ImageLoader::kMaxFileBytes + 1, "image/png"));
        m_server.route("/heavy-unannounced.png",
                       TestHttpServer::Response::generated(ImageLoader::kMaxFileBytes + 1, "image/png").withoutLength());
    }

    void decodesMergesAndCaches()
    {
        ImageLoader loader(m_cache.filePath("a"));
        QSignalSpy ready(&loader, &ImageLoader::ready);
        const QString url = m_server.url("/small.png").toString();
        // Only the addresses matter: they tell the owners apart, and the values are never used.
        int ownerA = 0, ownerB = 0;
        loader.request(url, &ownerA);
        loader.request(url, &ownerB);
        QCOMPARE(loader.pendingCount(), 1);
        QTRY_VERIFY(!loader.cached(url).isNull());
        QCOMPARE(loader.cached(url).size(), QSize(40, 30));
        // An absolute count works only because no earlier test asks for this path; a test placed
        // before this one must not fetch it.
        QCOMPARE(m_server.requestCount("/small.png"), 1);
        QCOMPARE(ready.count(), 1);
        // In memory now: asking again costs nothing.
        loader.request(url, &ownerA);
        QCOMPARE(loader.pendingCount(), 0);
        QCOMPARE(m_server.requestCount("/small.png"), 1);
        QCOMPARE(m_server.requests().last().header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
    }

    void largeImagesAreScaledDown()
    {
        ImageLoader loader{QString()};
        const QString url = m_server.url("/huge.png").toString();
        int owner = 0;
        loader.request(url, &owner);
        QTRY_VERIFY(!loader.cached(url).isNull());
        // The source is 2000 by 1000, so the longer side shrinks to the limit and the other to
        // half of it, keeping the 2:1 shape.
        QCOMPARE(loader.cached(url).size(), QSize(ImageLoader::kMaxSide, ImageLoader::kMaxSide / 2));
    }

    void failuresAreRemembered_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("not found") << m_server.url("/missing.png").toString();
        QTest::newRow("not an image") << m_server.url("/broken.png").toString();
        QTest::newRow("claims 40 gigapixels") << m_server.url("/claims-huge.png").toString();
        QTest::newRow("file over the limit") << m_server.url("/heavy.png").toString();
        QTest::newRow("file over the limit, no length") << m_server.url("/heavy-unannounced.png").toString();
        QTest::newRow("not http") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("garbage") << QStringLiteral("::::");
    }

    void failuresAreRemembered()
    {
        QFETCH(QString, url);
        ImageLoader loader{QString()};
        QSignalSpy ready(&loader, &ImageLoader::ready);
        int owner = 0;
        loader.request(url, &owner);
        QTRY_VERIFY(loader.failed(url));
        QVERIFY(loader.cached(url).isNull());
        // Taken after the first failure and over all paths, so an unchanged total shows that the
        // second request sent nothing.
        const int before = m_server.requestCount();
        loader.request(url, &owner);
        QCOMPARE(loader.pendingCount(), 0);
        QCOMPARE(m_server.requestCount(), before);
    }

    void releasedByTheLastOwnerIsCancelled()
    {
        ImageLoader loader{QString()};
        QSignalSpy ready(&loader, &ImageLoader::ready);
        const QString url = m_server.url("/slow.png").toString();
        int ownerA = 0, ownerB = 0;
        loader.request(url, &ownerA);
        loader.request(url, &ownerB);
        QVERIFY(m_server.waitForHeld("slow"));
        loader.release(url, &ownerA);
        QVERIFY(loader.isPending(url)); // B still wants it
        loader.releaseAll(&ownerB);
        QVERIFY(!loader.isPending(url));
        const int settled = m_server.settledCount("slow") + 1;
        m_server.release("slow"); // the answer of the cancelled transfer, should it still be read
        QVERIFY(m_server.waitForSettled("slow", settled));
        // An image asked after that answer was read goes the same way: once it is in, the
        // cancelled one would be too.
        const QString later = m_server.url("/small.png").toString();
        loader.request(later, &ownerA);
        QTRY_VERIFY(!loader.cached(later).isNull());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.first().first().toString(), later);
        QVERIFY(loader.cached(url).isNull());
        QVERIFY(!loader.failed(url)); // a cancelled request is not a failure: it can be asked again
        loader.request(url, &ownerA);
        QVERIFY(m_server.waitForHeld("slow")); // asked anew: nothing of the cancelled one was kept
        m_server.release("slow");
        QTRY_VERIFY(!loader.cached(url).isNull());
        QCOMPARE(ready.count(), 2);
    }

    void goneWhileTransfersAndDecodingAreUnderway()
    {
        int owner = 0;
        for (int wait : {0, 20, 60}) {
            auto loader = std::make_unique<ImageLoader>(m_cache.filePath("gone"));
            loader->request(m_server.url("/slow.png").toString(), &owner);
            loader->request(m_server.url("/huge.png").toString(), &owner);
            loader->request(m_server.url("/small.png").toString(), &owner);
            QTest::qWait(wait);
            loader.reset(); // ends its thread with the transfers and decodes of the moment
        }
        // The slow answers the old loaders asked for arrive after they are gone; a new one
        // works as before.
        const int settled = m_server.settledCount("slow") + m_server.heldCount("slow");
        m_server.release("slow");
        QVERIFY(m_server.waitForSettled("slow", settled));
        ImageLoader loader(m_cache.filePath("gone"));
        QSignalSpy ready(&loader, &ImageLoader::ready);
        const QString url = m_server.url("/small.png").toString();
        loader.request(url, &owner);
        QTRY_VERIFY(!loader.cached(url).isNull());
        QCOMPARE(ready.count(), 1);
    }
};

// Provides main() with an application object, whose event loop QTRY_VERIFY and qWait keep running
// while they wait.
QTEST_MAIN(TestBrowseImageLoader)
#include "tst_browse_image_loader.moc"
