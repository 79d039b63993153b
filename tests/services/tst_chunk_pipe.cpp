// The pipe between the guide import's inflating and its reading: pieces arrive whole and in
// order on the consumer's thread, and a consumer that stops stops the pusher.
#include "services/guide/chunk_pipe.h"

#include <QTest>

#include <string>

class TestChunkPipe : public QObject
{
    Q_OBJECT

private slots:
    void piecesInOrder_data();
    void piecesInOrder();
    void consumerStops();
};

void TestChunkPipe::piecesInOrder_data()
{
    QTest::addColumn<int>("queued");
    // A queue of one makes the pusher wait at every piece.
    QTest::newRow("queue of one") << 1;
    QTest::newRow("queue of eight") << 8;
}

void TestChunkPipe::piecesInOrder()
{
    QFETCH(int, queued);
    std::string expected;
    std::string got;
    std::thread::id consumerThread;
    {
        ChunkPipe pipe(
            [&](const char* data, size_t size) {
                consumerThread = std::this_thread::get_id();
                got.append(data, size);
                return true;
            },
            size_t(queued));
        for (int i = 0; i < 2000; ++i) {
            const std::string piece = std::to_string(i) + ",";
            expected += piece;
            QVERIFY(pipe.push(piece.data(), piece.size()));
        }
        QVERIFY(pipe.close());
        QVERIFY(!pipe.push("late", 4));
    }
    QCOMPARE(got, expected);
    QVERIFY(consumerThread != std::this_thread::get_id());
}

void TestChunkPipe::consumerStops()
{
    int taken = 0;
    ChunkPipe pipe(
        [&](const char*, size_t) {
            ++taken;
            return taken < 3;
        },
        2);
    // The pusher learns it at a later push at the latest; it never waits for ever.
    int pushed = 0;
    while (pipe.push("x", 1) && pushed < 1000)
        ++pushed;
    QVERIFY(pushed < 1000);
    QVERIFY(!pipe.close());
    QCOMPARE(taken, 3);
}

QTEST_GUILESS_MAIN(TestChunkPipe)
#include "tst_chunk_pipe.moc"
