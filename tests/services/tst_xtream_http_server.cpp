// The loopback HTTP server that the service, player and download tests rely on:
// ranges, streamed and cut bodies, refused connections, the request log, its own thread.
#include "http_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

namespace {

// A reply that never got an HTTP status line leaves status at 0 and the headers empty, so for
// dropped or refused connections the field to test is error.
struct Result
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    qint64 received = 0;
    QByteArray contentRange;
    QByteArray contentLength;
    bool sampledOk = true;  // for streamed bodies: every chunk matched the generated pattern
};

// GET url and wait; when keepBody is false the body is only counted and checked against
// the generated pattern as it arrives (so huge bodies are not held).
Result get(QNetworkAccessManager& nam, const QUrl& url, QByteArray range = {}, bool keepBody = true)
{
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply* reply = nam.get(request);
    Result r;
    // The handler refers to locals of this function, which works because the nested loop below
    // keeps them alive until the reply has finished.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray chunk = reply->readAll();
        if (keepBody) {
            r.body += chunk;
        } else if (chunk != TestHttpServer::generatedBytes(r.received, chunk.size())) {
            // received is still the offset at which this chunk starts: after 16384 bytes, the next
            // chunk is compared with the pattern from offset 16384. The count may grow only after
            // this comparison.
            r.sampledOk = false;
        }
        r.received += chunk.size();
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Whatever the handler did not take is added here, so that received can be compared with the
    // announced length.
    const QByteArray rest = reply->readAll();
    r.body += rest;
    r.received += rest.size();
    // A missing attribute converts to 0, and a missing header below reads as an empty array, which
    // is what the row without a range expects.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.error = reply->error();
    r.contentRange = reply->rawHeader("Content-Range");
    r.contentLength = reply->rawHeader("Content-Length");
    // Deletion waits for the event loop, so everything needed is copied into the result first.
    reply->deleteLater();
    return r;
}

}  // namespace

class TestXtreamHttpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the two slots by name: the one ending in _data fills a table, and the other
    // runs once for each row.
    void rangesOfAFile_data();
    void rangesOfAFile();
    void hugeGeneratedBodyIsStreamed();
    void cutBodyEndsEarly();
    void droppedAndRefusedConnections();
    void requestLogDecodesQueryAndHeaders();
    void laterRoutesWinAndUnknownPathsAre404();
    void ownThreadServesABlockingClient();
    void requestBodiesChunkedAndPipelined();
    void directoryDoesNotServeOutsideItself();
};

void TestXtreamHttpServer::rangesOfAFile_data()
{
    // Column names and types must match the QFETCH lines of the test, and each row streams its
    // values in this order.
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");

    // The file holds 1000 bytes of the generated pattern.
    QTest::newRow("whole") << QByteArray() << 200 << QByteArray() << qint64(0) << qint64(1000);
    // Both ends of a range are inclusive, so 10-19 is 19 - 10 + 1 = 10 bytes.
    QTest::newRow("closed") << QByteArray("bytes=10-19") << 206 << QByteArray("bytes 10-19/1000") << qint64(10) << qint64(10);
    QTest::newRow("open end") << QByteArray("bytes=990-") << 206 << QByteArray("bytes 990-999/1000") << qint64(990) << qint64(10);
    // A suffix counts from the end: the last 5 of 1000 bytes start at 1000 - 5 = 995.
    QTest::newRow("suffix") << QByteArray("bytes=-5") << 206 << QByteArray("bytes 995-999/1000") << qint64(995) << qint64(5);
    // An end beyond the file is brought back to the last byte, 999, which leaves 999 - 900 + 1 =
    // 100 bytes.
    QTest::newRow("end past size") << QByteArray("bytes=900-5000") << 206 << QByteArray("bytes 900-999/1000") << qint64(900) << qint64(100);
    // The last valid offset is 999, so a start at 1000 cannot be satisfied. The test does not
    // compare the body for 416, so first and length are only fillers here.
    QTest::newRow("past the end") << QByteArray("bytes=1000-") << 416 << QByteArray("bytes */1000") << qint64(0) << qint64(0);
}

void TestXtreamHttpServer::rangesOfAFile()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, first);
    QFETCH(qint64, length);

    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(TestHttpServer::generatedBytes(0, 1000));
    // The server is given a file name, not this object, so the bytes must leave the write buffer
    // before the request.
    file.flush();

    TestHttpServer server;
    server.serveFile("/media/clip.ts", file.fileName());
    QNetworkAccessManager nam;
    const Result r = get(nam, server.url("/media/clip.ts"), range);
    QCOMPARE(r.status, status);
    QCOMPARE(r.contentRange, contentRange);
    // Qt reports a 416 as a network error, so the error and body checks apply to the other rows.
    if (status != 416) {
        QCOMPARE(r.error, QNetworkReply::NoError);
        QCOMPARE(r.body, TestHttpServer::generatedBytes(first, length));
    }
    // Without a range, no such header was sent and the log gives an empty value, equal to the
    // empty range of that row.
    QCOMPARE(server.requests().constFirst().header("range"), range);
}

void TestXtreamHttpServer::hugeGeneratedBodyIsStreamed()
{
    // This is 268435456 bytes. They are checked chunk by chunk as they arrive instead of being
    // collected in the result.
    constexpr qint64 size = 256LL * 1024 * 1024;
    TestHttpServer server;
    server.route("/big", TestHttpServer::Response::generated(size));
    QNetworkAccessManager nam;
    const Result whole = get(nam, server.url("/big"), {}, false);
    QCOMPARE(whole.error, QNetworkReply::NoError);
    QCOMPARE(whole.received, size);
    QVERIFY(whole.sampledOk);
    // The full length is announced up front even though the body is produced as it is sent.
    QCOMPARE(whole.contentLength, QByteArray::number(size));

    // A range deep inside the generated body carries the bytes of that offset.
    const Result tail = get(nam, server.url("/big"), "bytes=200000001-200000100");
    QCOMPARE(tail.status, 206);
    // The range covers 200000100 - 200000001 + 1 = 100 bytes. Its odd start lies on no even block
    // boundary, so a generator that rounded offsets to blocks would fail here.
    QCOMPARE(tail.body, TestHttpServer::generatedBytes(200000001, 100));
}

void TestXtreamHttpServer::cutBodyEndsEarly()
{
    TestHttpServer server;
    // The headers promise 1048576 bytes, but sending stops after 300000, leaving 748576 that never
    // come.
    server.route("/cut", TestHttpServer::Response::generated(1 << 20).cutAfterBytes(300000));
    QNetworkAccessManager nam;
    const Result r = get(nam, server.url("/cut"), {}, false);
    // Qt 6.4 reports such a cut as an error only some of the time; what tells it for sure
    // is the length: less arrived than Content-Length announced.
    QCOMPARE(r.contentLength, QByteArray::number(1 << 20));
    // The exact count shows that the cut is measured in body bytes, without the headers, and that
    // what was sent before it still arrives.
    QCOMPARE(r.received, qint64(300000));
    QVERIFY(r.sampledOk);
}

void TestXtreamHttpServer::droppedAndRefusedConnections()
{
    TestHttpServer server;
    server.route("/drop", TestHttpServer::Response::dropConnection());
    server.route("/ok", TestHttpServer::Response::json("{}"));
    QNetworkAccessManager nam;

    // The kind of error is left open; that the request fails is what counts.
    QVERIFY(get(nam, server.url("/drop")).error != QNetworkReply::NoError);

    server.refuseConnections();
    QCOMPARE(get(nam, server.url("/ok")).error, QNetworkReply::ConnectionRefusedError);

    // The same server listens again. The route for /ok was set before the refusal and still
    // answers, so routes survive it.
    QVERIFY(server.acceptConnections());
    const Result back = get(nam, server.url("/ok"));
    QCOMPARE(back.status, 200);
    QCOMPARE(back.body, QByteArray("{}"));
}

void TestXtreamHttpServer::requestLogDecodesQueryAndHeaders()
{
    TestHttpServer server;
    // The condition needs action=x somewhere in the query; the other parameters, and its place at
    // the end, do not prevent a match.
    server.route("/player_api.php", {{"action", "x"}}, [](const TestHttpServer::Request& r) {
        return TestHttpServer::Response::json(r.queryValue("username").toUtf8());
    });
    QNetworkAccessManager nam;
    // The query must be split at & before it is decoded: a+b%26c becomes "a b&c", and decoding
    // first would break the user name in two.
    QNetworkRequest request(server.url("/player_api.php?username=a+b%26c&password=%C3%A9&action=x"));
    request.setRawHeader("User-Agent", "Probe/2");
    QNetworkReply* reply = nam.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait());
    QCOMPARE(reply->readAll(), QByteArray("a b&c"));
    reply->deleteLater();

    QCOMPARE(server.requestCount(), 1);
    const TestHttpServer::Request logged = server.requests().constFirst();
    QCOMPARE(logged.method, QByteArray("GET"));
    QCOMPARE(logged.path, QString("/player_api.php"));
    // The raw query keeps its escapes and order, while queryValue gives decoded text: %C3%A9 is
    // the UTF-8 form of é.
    QCOMPARE(logged.rawQuery, QByteArray("username=a+b%26c&password=%C3%A9&action=x"));
    QCOMPARE(logged.queryValue("password"), QString::fromUtf8("é"));
    // The name was sent as User-Agent and is looked up in lower case.
    QCOMPARE(logged.header("user-agent"), QByteArray("Probe/2"));
    QCOMPARE(server.requestCount("/player_api.php", "action", "x"), 1);
}

void TestXtreamHttpServer::laterRoutesWinAndUnknownPathsAre404()
{
    TestHttpServer server;
    server.route("/a*", TestHttpServer::Response::json("1"));
    // Both patterns match /ab, and the route added last takes it. /abc fits just the wildcard and
    // falls back to the first route.
    server.route("/ab", TestHttpServer::Response::json("2").delayed(30));
    QNetworkAccessManager nam;
    QCOMPARE(get(nam, server.url("/ab")).body, QByteArray("2"));
    QCOMPARE(get(nam, server.url("/abc")).body, QByteArray("1"));
    QCOMPARE(get(nam, server.url("/b")).status, 404);
    // Answers on one keep-alive connection.
    QCOMPARE(server.connectionCount(), 1);
}

// The waitFor calls block this thread without running its event loop, so the server can answer
// only from a thread of its own.
void TestXtreamHttpServer::ownThreadServesABlockingClient()
{
    TestHttpServer server(TestHttpServer::Threading::OwnThread);
    server.route("/x", TestHttpServer::Response::text("hello"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(2000));
    // Connection: close makes the server end the connection after the answer, which ends the read
    // loop below. With keep-alive, that loop would sit out its full 2 seconds.
    socket.write("GET /x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    QByteArray all;
    while (socket.waitForReadyRead(2000))
        all += socket.readAll();
    all += socket.readAll();  // what came with the close
    QVERIFY2(all.startsWith("HTTP/1.1 200 OK\r\n"), all.constData());
    QVERIFY(all.endsWith("\r\n\r\nhello"));
    QCOMPARE(server.requestCount("/x"), 1);
}

// Both requests go out in one write, before any answer is read. The chunks are 5 bytes, "hello",
// and 6 bytes, " world"; the zero chunk, the trailer and an empty line end the upload. The parser
// must stop exactly there, because the next byte starts the form post, whose body is 12 bytes
// long.
void TestXtreamHttpServer::requestBodiesChunkedAndPipelined()
{
    TestHttpServer server(TestHttpServer::Threading::OwnThread);
    server.route("/up", TestHttpServer::Response::text("up"));
    server.route("/form", TestHttpServer::Response::text("form"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(2000));
    // A chunked upload (with an extension and a trailer) and a form post right behind it.
    socket.write("POST /up HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n"
                 "POST /form HTTP/1.1\r\nHost: a\r\nContent-Length: 12\r\nConnection: close\r\n\r\na=1&b=x+y%21");
    QByteArray all;
    while (socket.waitForReadyRead(2000))
        all += socket.readAll();
    all += socket.readAll();  // what came with the close
    QVERIFY2(all.contains("\r\n\r\nup") && all.endsWith("\r\n\r\nform"), all.constData());
    const QList<TestHttpServer::Request> log = server.requests();
    QCOMPARE(log.size(), 2);
    // Sizes, the extension and the trailer are gone from the logged body; what remains is the
    // joined chunk data.
    QCOMPARE(log[0].body, QByteArray("hello world"));
    QCOMPARE(log[1].formValue("b"), QString("x y!"));

    // Large uploads can be counted without being kept.
    server.clearRequests();
    // From here on the log holds the size of a body but not its bytes.
    server.setKeepRequestBodies(false);
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(again.waitForConnected(2000));
    again.write("POST /up HTTP/1.1\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + QByteArray(100000, 'z'));
    // Reading until the server closes makes sure that the upload has been handled before the log
    // is examined.
    while (again.waitForReadyRead(2000))
        again.readAll();
    QCOMPARE(server.requests().constFirst().bodySize, qint64(100000));
    QVERIFY(server.requests().constFirst().body.isEmpty());
}

void TestXtreamHttpServer::directoryDoesNotServeOutsideItself()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkdir("pub");
    QFile inside(dir.filePath("pub/a.txt"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write("in");
    inside.close();
    // This file lies beside the served directory, one level above a.txt.
    QFile outside(dir.filePath("secret.txt"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("out");
    outside.close();

    TestHttpServer server;
    server.serveDirectory("/files", dir.filePath("pub"));
    QNetworkAccessManager nam;
    QCOMPARE(get(nam, server.url("/files/a.txt")).body, QByteArray("in"));
    // Decoded, the path leads from pub up to secret.txt, which does exist, so the 404 comes from
    // leaving the directory and not from a missing file. The request before it shows that the
    // route itself works.
    QCOMPARE(get(nam, server.url("/files/%2E%2E/secret.txt")).status, 404);
}

QTEST_GUILESS_MAIN(TestXtreamHttpServer)
#include "tst_xtream_http_server.moc"
