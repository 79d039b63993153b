// corvel-bench download: one large file from a loopback server, fetched by the download
// service with 4 Range connections, against curl fetching it over one connection in the
// same run. While the service downloads, a 1 ms timer on the UI thread measures the
// longest gap between its ticks (the UI thread's longest stall).
//
//   corvel-bench download [--runs N] [--size-mb M]
//
// Prints the medians; download-ratio-to-curl (ours / curl's) and download-ui-max-stall-ms last.
#include "bench_common.h"
#include "bench_registry.h"

#include "http_download_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

// Serves one file (GET, with "Range: bytes=a-b" / "bytes=a-") from its own thread, one
// answer per connection, streamed as the socket drains.
void serveConnection(QTcpSocket* socket, const QString& path)
{
    // Shared pointers, because this function returns before the request arrives; the lambdas
    // connected below keep the state alive. The count is -1 until a request is answered, then the
    // number of file bytes still to send, and 0 once there are none.
    auto buffer = std::make_shared<QByteArray>();
    auto file = std::make_shared<QFile>(path);
    auto left = std::make_shared<qint64>(-1);
    auto pump = [socket, file, left] {
        // Stops reading once 4 MiB wait in the socket, so with 1 MiB chunks less than 5 MiB of the
        // file is queued per connection. Each bytesWritten signal runs this again to top it up.
        while (*left > 0 && socket->bytesToWrite() < (4 << 20)) {
            const QByteArray chunk = file->read(qMin<qint64>(*left, 1 << 20));
            // End of file or a read error: the count drops to 0 so that the connection still gets
            // closed.
            if (chunk.isEmpty()) {
                *left = 0;
                break;
            }
            socket->write(chunk);
            *left -= chunk.size();
        }
        // Both conditions are needed: the last chunk may have been read while bytes of it still
        // wait in the socket.
        if (*left == 0 && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, file, left, pump] {
        if (*left >= 0)
            return;
        // A request may arrive in several pieces, so they are collected until the blank line that
        // ends the headers.
        buffer->append(socket->readAll());
        if (!buffer->contains("\r\n\r\n"))
            return;
        if (!file->open(QIODevice::ReadOnly)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            *left = 0;
            return;
        }
        const qint64 size = file->size();
        qint64 first = 0;
        qint64 last = size - 1;
        // The second number may be missing. For a 1000-byte file, "bytes=250-499" gives first 250,
        // last 499 and a length of 250, while "bytes=750-" keeps last at 999.
        static const QRegularExpression range(QStringLiteral("\\r\\nRange: bytes=(\\d+)-(\\d*)\\r\\n"),
                                              QRegularExpression::CaseInsensitiveOption);
        const auto match = range.match(QString::fromLatin1(*buffer));
        QByteArray head;
        if (match.hasMatch()) {
            first = match.captured(1).toLongLong();
            if (!match.captured(2).isEmpty())
                last = qMin(last, match.captured(2).toLongLong());
            head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(first) + "-"
                + QByteArray::number(last) + "/" + QByteArray::number(size) + "\r\n";
        } else {
            head = "HTTP/1.1 200 OK\r\n";
        }
        head += "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(last - first + 1) + "\r\n\r\n";
        socket->write(head);
        file->seek(first);
        *left = last - first + 1;
        pump();
    });
}

// The time includes starting the curl process. Without a fail option curl also exits with 0 on an
// HTTP error such as 404, so the caller compares the hash of the output as well.
std::optional<double> curlMs(const QString& url, const QString& out)
{
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), out, url});
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        return std::nullopt;
    return clock.nsecsElapsed() / 1e6;
}

// The times mean something only when ok is true, which takes a Complete status.
struct OurRun
{
    double ms = 0;
    double maxStallMs = 0;
    bool ok = false;
};

// Runs one download on the calling thread's event loop and returns at its final status. The loop
// has no time limit of its own.
OurRun ourRun(const QString& url, const QString& folder)
{
    HttpDownloadService service(folder);
    service.setNotificationsEnabled(false);
    OurRun run;
    if (!service.start())
        return run;
    DownloadTask task;
    task.taskId = QStringLiteral("bench");
    task.url = url;
    task.urls = {url};
    task.filename = QStringLiteral("bench.mp4");
    task.directory = QStringLiteral("downloads");
    task.group = QStringLiteral("videos");
    task.retries = 5;
    task.headers.insert(QStringLiteral("User-Agent"), QStringLiteral("CorvelPlayer/1.0"));
    task.taskType = DownloadTask::kParallelType;
    task.chunks = 4;
    task.allowPause = true;
    task.creationTime = QDateTime::currentDateTimeUtc();

    QEventLoop loop;
    // Connected before enqueue so that an early status is not missed. Statuses other than these
    // three leave the loop running.
    QObject::connect(&service, &DownloadService::statusChanged, &loop, [&](const QString&, DownloadStatus status) {
        if (status == DownloadStatus::Complete || status == DownloadStatus::Failed || status == DownloadStatus::NotFound) {
            run.ok = status == DownloadStatus::Complete;
            loop.quit();
        }
    });
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer sinceTick;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Takes off the 1 ms interval itself: 9 ms between ticks counts as a stall of 8 ms. A tick
        // that comes early gives a negative value, which qMax drops.
        run.maxStallMs = qMax(run.maxStallMs, sinceTick.nsecsElapsed() / 1e6 - 1);
        sinceTick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    // Started before enqueue, so time that call spends on this thread counts towards the first
    // gap.
    sinceTick.start();
    ticker.start();
    service.enqueue(task);
    loop.exec();
    run.ms = clock.nsecsElapsed() / 1e6;
    return run;
}

// An unreadable file gives an empty array, which differs from any real 32-byte digest, so the
// comparison with the source's hash fails.
QByteArray sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

int benchDownload(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    qint64 sizeMb = 512;
    // Both options take a value, so the scan stops before the last argument.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = qMax(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--size-mb") == 0)
            sizeMb = qMax(1, std::atoi(argv[++i]));
    }
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mp4"));
    {
        // The inner scope closes the file, which flushes it before it is hashed and served.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // The fixed seed gives the same bytes for the same size. Being random, they make a
        // misplaced or missing range show up in the hash.
        std::mt19937 rng(7);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 mb = 0; mb < sizeMb; ++mb) {
            for (char& c : block)
                c = char(rng());
            file.write(block);
        }
    }

    QThread serverThread;
    serverThread.start();
    // Has no parent, since an object with a parent cannot be moved to another thread.
    auto* server = new QTcpServer;
    server->moveToThread(&serverThread);
    quint16 port = 0;
    // Listening starts inside the server thread, so the accepted sockets live there and keep being
    // served while this thread waits for curl. The blocking call makes sure port is set before it
    // is read below.
    QMetaObject::invokeMethod(server, [&] {
        QObject::connect(server, &QTcpServer::newConnection, server, [server, source] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server->nextPendingConnection())
                serveConnection(socket, source);
        });
        server->listen(QHostAddress::LocalHost);
        port = server->serverPort();
    }, Qt::BlockingQueuedConnection);
    if (port == 0) {
        std::fprintf(stderr, "could not listen on 127.0.0.1\n");
        return 1;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/movie/bench.mp4").arg(port);
    const QByteArray expected = sha256(source);

    std::vector<double> curlTimes, ourTimes, stalls;
    // Curl and the service take turns, so both meet similar machine load. A failed or altered
    // transfer ends the benchmark, so the medians cover complete files only.
    for (int r = 0; r < runs; ++r) {
        const QString curlOut = dir.filePath(QStringLiteral("curl.mp4"));
        const auto curl = curlMs(url, curlOut);
        if (!curl || sha256(curlOut) != expected) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        QFile::remove(curlOut);
        // A separate folder for each run (data0, data1, ...) keeps the service from finding files
        // of an earlier one.
        const QString folder = dir.filePath(QStringLiteral("data%1").arg(r));
        const OurRun ours = ourRun(url, folder);
        const QString ourFile = QDir(folder).filePath(QStringLiteral("downloads/bench.mp4"));
        if (!ours.ok || sha256(ourFile) != expected) {
            std::fprintf(stderr, "the download service failed or wrote other bytes\n");
            return 1;
        }
        QDir(folder).removeRecursively();
        curlTimes.push_back(*curl);
        ourTimes.push_back(ours.ms);
        stalls.push_back(ours.maxStallMs);
        std::fprintf(stderr, "run %d: curl %.0f ms, ours %.0f ms, stall %.1f ms\n", r + 1, *curl, ours.ms, ours.maxStallMs);
    }
    // The server is closed in its own thread, and the blocking call has its deletion queued before
    // the thread is told to quit. The wait is needed because a QThread must have finished before
    // it is destroyed.
    QMetaObject::invokeMethod(server, [server] { server->close(); server->deleteLater(); }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();

    const double curl = bench::median(curlTimes);
    const double ours = bench::median(ourTimes);
    std::printf("download-size-mb: %lld\n", static_cast<long long>(sizeMb));
    std::printf("download-curl-ms: %.0f\n", curl);
    std::printf("download-ms: %.0f\n", ours);
    std::printf("download-ratio-to-curl: %.2f\n", curl > 0 ? ours / curl : 0);
    // The median of each run's longest stall, not the longest overall: 3, 4 and 20 ms print as
    // 4.0.
    std::printf("download-ui-max-stall-ms: %.1f\n", bench::median(stalls));
    return 0;
}

} // namespace

CORVEL_BENCH("download", "a large file over 4 Range connections from loopback, against curl", benchDownload);
