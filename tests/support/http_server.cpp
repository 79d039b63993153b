#include "http_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kHighWater = 512 * 1024;  // keep at most this much queued in the socket
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr int kPatternPeriod = 251;        // a prime, so offsets show in the data

const QByteArray& patternBuffer()
{
    static const QByteArray buffer = [] {
        QByteArray b(kChunk + kPatternPeriod, Qt::Uninitialized);
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char(i % kPatternPeriod);
        return b;
    }();
    return buffer;
}

QString formDecode(QByteArray text)
{
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

QList<std::pair<QString, QString>> formItemsOf(const QByteArray& query)
{
    QList<std::pair<QString, QString>> items;
    if (query.isEmpty())
        return items;
    for (const QByteArray& part : query.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            items.append({formDecode(part), QString()});
        else
            items.append({formDecode(part.left(eq)), formDecode(part.mid(eq + 1))});
    }
    return items;
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool pathMatches(const QString& pattern, const QString& path)
{
    if (pattern.endsWith(u'*'))
        return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

// A parsed "Range: bytes=a-b" against a body of size total. Returns false when the header is
// absent or not a single byte range (the whole body is sent then); unsatisfiable is set for a
// range that starts past the end.
bool parseRange(const QByteArray& header, qint64 total, qint64& first, qint64& last, bool& unsatisfiable)
{
    unsatisfiable = false;
    QByteArray value = header.trimmed();
    if (!value.startsWith("bytes="))
        return false;
    value = value.mid(6).trimmed();
    if (value.contains(','))
        return false;  // several ranges: answer with the whole body, which HTTP allows
    const qsizetype dash = value.indexOf('-');
    if (dash < 0)
        return false;
    const QByteArray a = value.left(dash).trimmed();
    const QByteArray b = value.mid(dash + 1).trimmed();
    bool okA = false, okB = false;
    if (a.isEmpty()) {  // suffix: the last N bytes
        const qint64 n = b.toLongLong(&okB);
        if (!okB || n <= 0) {
            unsatisfiable = n == 0 && okB;
            return unsatisfiable;
        }
        first = std::max<qint64>(0, total - n);
        last = total - 1;
        if (total == 0)
            unsatisfiable = true;
        return true;
    }
    first = a.toLongLong(&okA);
    if (!okA || first < 0)
        return false;
    last = b.isEmpty() ? total - 1 : b.toLongLong(&okB);
    if (!b.isEmpty() && (!okB || last < first))
        return false;
    last = std::min(last, total - 1);
    if (first >= total)
        unsatisfiable = true;
    return true;
}

}  // namespace

// ---- Request -------------------------------------------------------------------------------

QByteArray TestHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool TestHttpServer::Request::hasQuery(const QString& key) const
{
    return std::any_of(queryItems.begin(), queryItems.end(), [&](const auto& item) { return item.first == key; });
}

QString TestHttpServer::Request::queryValue(const QString& key) const
{
    for (const auto& [k, v] : queryItems)
        if (k == key)
            return v;
    return {};
}

QList<std::pair<QString, QString>> TestHttpServer::Request::formItems() const
{
    return formItemsOf(body);
}

QString TestHttpServer::Request::formValue(const QString& key) const
{
    for (const auto& [k, v] : formItems())
        if (k == key)
            return v;
    return {};
}

// ---- Response ------------------------------------------------------------------------------

TestHttpServer::Response TestHttpServer::Response::json(QByteArray body, int status)
{
    Response r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

TestHttpServer::Response TestHttpServer::Response::text(QByteArray body, QByteArray contentType)
{
    Response r;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

TestHttpServer::Response TestHttpServer::Response::withStatus(int status, QByteArray body)
{
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = "text/plain; charset=utf-8";
    return r;
}

TestHttpServer::Response TestHttpServer::Response::file(QString path, QByteArray contentType)
{
    Response r;
    if (contentType.isEmpty())
        contentType = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8();
    r.contentType = std::move(contentType);
    r.filePath = std::move(path);
    r.ranges = true;
    return r;
}

TestHttpServer::Response TestHttpServer::Response::generated(qint64 size, QByteArray contentType)
{
    Response r;
    r.contentType = std::move(contentType);
    r.generatedSize = size;
    r.ranges = true;
    return r;
}

TestHttpServer::Response TestHttpServer::Response::dropConnection()
{
    Response r;
    r.drop = true;
    return r;
}

TestHttpServer::Response TestHttpServer::Response::noAnswer()
{
    Response r;
    r.hang = true;
    return r;
}

// ---- Connection handling (server thread) ----------------------------------------------------

namespace {

struct Connection
{
    QPointer<QTcpSocket> socket;
    QByteArray input;
    bool busy = false;         // a response is being prepared or sent
    bool sending = false;      // its head is out and its body is being written
    bool closeAfter = false;   // close once the current response is out

    // The request being read.
    TestHttpServer::Request pending;
    bool inBody = false;       // its head is in; reading its body
    bool chunked = false;      // Transfer-Encoding: chunked
    qint64 bodyLeft = 0;       // bytes still to come (of the body, or of the current chunk)
    bool chunkTrailer = false; // the CRLF after a chunk's data is due
    bool lastChunkSeen = false;

    // The body being sent.
    TestHttpServer::Response response;
    std::unique_ptr<QFile> file;
    qint64 position = 0;       // offset into the body source
    qint64 end = 0;            // one past the last offset to send
    qint64 sent = 0;           // body bytes written for this response
    bool stalled = false;      // inside the pause of stallAfter
    bool stallDone = false;
    QTimer* pacer = nullptr;   // drives throttled bodies
    qint64 budget = 0;         // bytes the throttle allows now
};

}  // namespace

class TestHttpServerCore : public QObject
{
public:
    explicit TestHttpServerCore(TestHttpServer* owner)
        : m_owner(owner)
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { acceptPending(); });
    }

    bool listen(quint16 port) { return m_server->listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_server->serverPort(); }
    bool isListening() const { return m_server->isListening(); }
    void stopListening() { m_server->close(); }

    void dropAll()
    {
        const auto sockets = m_sockets;
        for (const QPointer<QTcpSocket>& s : sockets)
            if (s)
                s->abort();
    }

private:
    void acceptPending()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            {
                QMutexLocker lock(&m_owner->m_mutex);
                ++m_owner->m_connections;
            }
            m_sockets.append(socket);
            auto conn = std::make_shared<Connection>();
            conn->socket = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, conn] {
                conn->input += conn->socket->readAll();
                processInput(conn);
            });
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, conn] { pump(conn); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_sockets.removeAll(socket);
                socket->deleteLater();
            });
        }
    }

    void processInput(const std::shared_ptr<Connection>& conn)
    {
        while (!conn->busy && conn->socket) {
            if (!conn->inBody && !readHead(conn))
                return;
            if (!readBody(conn))
                return;
            conn->inBody = false;
            dispatch(conn, std::exchange(conn->pending, {}));
        }
    }

    // The request line and headers; false while they are incomplete.
    bool readHead(const std::shared_ptr<Connection>& conn)
    {
        const qsizetype headEnd = conn->input.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (conn->input.size() > kMaxHead)
                conn->socket->abort();
            return false;
        }
        const QList<QByteArray> lines = conn->input.left(headEnd).split('\n');
        conn->input.remove(0, headEnd + 4);
        TestHttpServer::Request& request = conn->pending;
        request = {};
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() < 2) {
            conn->socket->abort();
            return false;
        }
        request.method = first[0];
        request.target = first[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append(TestHttpServer::Header(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        const qsizetype q = request.target.indexOf('?');
        const QByteArray rawPath = q < 0 ? request.target : request.target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : request.target.mid(q + 1);
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
        request.queryItems = formItemsOf(request.rawQuery);
        request.clientPort = conn->socket->peerPort();

        const QByteArray connection = request.header("Connection").toLower();
        conn->closeAfter = connection.contains("close") || (first.value(2) == "HTTP/1.0" && !connection.contains("keep-alive"));
        conn->chunked = request.header("Transfer-Encoding").toLower().contains("chunked");
        conn->bodyLeft = conn->chunked ? 0 : std::max<qint64>(0, request.header("Content-Length").toLongLong());
        conn->chunkTrailer = false;
        conn->inBody = true;
        return true;
    }

    void takeBody(const std::shared_ptr<Connection>& conn, qint64 n)
    {
        TestHttpServer::Request& request = conn->pending;
        if (m_owner->m_keepBodies.loadRelaxed())
            request.body += conn->input.left(n);
        request.bodySize += n;
        conn->input.remove(0, n);
        conn->bodyLeft -= n;
    }

    // The body (by Content-Length or chunked); false while it is incomplete.
    bool readBody(const std::shared_ptr<Connection>& conn)
    {
        if (!conn->chunked) {
            takeBody(conn, std::min<qint64>(conn->bodyLeft, conn->input.size()));
            return conn->bodyLeft == 0;
        }
        for (;;) {
            if (conn->bodyLeft > 0) {
                takeBody(conn, std::min<qint64>(conn->bodyLeft, conn->input.size()));
                if (conn->bodyLeft > 0)
                    return false;
                conn->chunkTrailer = true;  // the CRLF after the chunk's data
            }
            const qsizetype eol = conn->input.indexOf("\r\n");
            if (eol < 0)
                return false;
            const QByteArray line = conn->input.left(eol);
            conn->input.remove(0, eol + 2);
            if (conn->chunkTrailer) {
                conn->chunkTrailer = false;
                continue;
            }
            if (conn->lastChunkSeen) {
                if (line.isEmpty()) {  // end of the trailer section
                    conn->lastChunkSeen = false;
                    return true;
                }
                continue;  // a trailer header: ignored
            }
            bool ok = false;
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                conn->socket->abort();
                return false;
            }
            if (size == 0)
                conn->lastChunkSeen = true;
            conn->bodyLeft = size;
        }
    }

    void dispatch(const std::shared_ptr<Connection>& conn, TestHttpServer::Request request)
    {
        conn->busy = true;
        m_owner->logRequest(request);
        TestHttpServer::Response response = m_owner->answer(request);
        if (response.drop) {
            QTimer::singleShot(response.delayMs, conn->socket, [conn] {
                if (conn->socket)
                    conn->socket->disconnectFromHost();
            });
            return;
        }
        if (response.hang)
            return;
        QTimer::singleShot(response.delayMs, conn->socket,
                           [this, conn, request = std::move(request), response = std::move(response)]() mutable {
                               startResponse(conn, request, std::move(response));
                           });
    }

    void startResponse(const std::shared_ptr<Connection>& conn, const TestHttpServer::Request& request,
                       TestHttpServer::Response response)
    {
        if (!conn->socket)
            return;
        qint64 total = 0;
        conn->file.reset();
        if (!response.filePath.isEmpty()) {
            auto file = std::make_unique<QFile>(response.filePath);
            if (!file->open(QIODevice::ReadOnly)) {
                response = TestHttpServer::Response::withStatus(404, "no such file");
            } else {
                total = file->size();
                conn->file = std::move(file);
            }
        }
        if (!conn->file)
            total = response.generatedSize >= 0 ? response.generatedSize : response.body.size();

        int status = response.status;
        qint64 first = 0, last = total - 1;
        QList<TestHttpServer::Header> extra;
        if (response.ranges && status == 200) {
            extra.append(TestHttpServer::Header("Accept-Ranges", "bytes"));
            bool unsatisfiable = false;
            const QByteArray range = request.header("Range");
            if (!range.isEmpty() && parseRange(range, total, first, last, unsatisfiable)) {
                if (unsatisfiable) {
                    status = 416;
                    extra.append(TestHttpServer::Header("Content-Range", "bytes */" + QByteArray::number(total)));
                    first = 0;
                    last = -1;
                } else {
                    status = 206;
                    extra.append(TestHttpServer::Header("Content-Range", "bytes " + QByteArray::number(first) + '-'
                                                       + QByteArray::number(last) + '/' + QByteArray::number(total)));
                }
            }
        }
        const qint64 length = std::max<qint64>(0, last - first + 1);
        if (!response.knownLength)
            conn->closeAfter = true;

        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
        if (!response.contentType.isEmpty())
            head += "Content-Type: " + response.contentType + "\r\n";
        if (response.knownLength)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        for (const auto& [k, v] : extra)
            head += k + ": " + v + "\r\n";
        for (const auto& [k, v] : response.headers)
            head += k + ": " + v + "\r\n";
        head += conn->closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        conn->socket->write(head);

        conn->response = std::move(response);
        conn->position = first;
        conn->end = request.method == "HEAD" ? first : first + length;
        conn->sent = 0;
        conn->sending = true;
        conn->stalled = false;
        conn->stallDone = false;
        if (conn->file)
            conn->file->seek(first);
        if (conn->response.bytesPerSecond > 0) {
            conn->budget = 0;
            conn->pacer = new QTimer(conn->socket);
            conn->pacer->setInterval(50);
            QObject::connect(conn->pacer, &QTimer::timeout, conn->socket, [this, conn] {
                conn->budget = std::max<qint64>(1, conn->response.bytesPerSecond / 20);
                pump(conn);
            });
            conn->pacer->start();
        }
        pump(conn);
    }

    QByteArray readBody(const std::shared_ptr<Connection>& conn, qint64 n)
    {
        const TestHttpServer::Response& r = conn->response;
        if (conn->file)
            return conn->file->read(n);
        if (r.generatedSize >= 0)
            return patternBuffer().mid(conn->position % kPatternPeriod, n);
        return r.body.mid(conn->position, n);
    }

    void pump(const std::shared_ptr<Connection>& conn)
    {
        QTcpSocket* socket = conn->socket;
        if (!socket || !conn->sending || conn->stalled)
            return;
        const TestHttpServer::Response& r = conn->response;
        while (socket->bytesToWrite() < kHighWater) {
            if (r.cutAfter >= 0 && conn->sent >= r.cutAfter) {
                conn->busy = false;
                conn->sending = false;
                socket->disconnectFromHost();  // flushes what was written, then closes
                return;
            }
            if (r.pauseAfter >= 0 && conn->sent >= r.pauseAfter && !conn->stallDone) {
                conn->stalled = true;
                QTimer::singleShot(r.pauseMs, socket, [this, conn] {
                    conn->stalled = false;
                    conn->stallDone = true;
                    pump(conn);
                });
                return;
            }
            qint64 n = std::min(kChunk, conn->end - conn->position);
            if (n <= 0) {
                finishResponse(conn);
                return;
            }
            if (r.cutAfter >= 0)
                n = std::min(n, r.cutAfter - conn->sent);
            if (r.pauseAfter >= 0 && !conn->stallDone)
                n = std::min(n, r.pauseAfter - conn->sent);
            if (r.bytesPerSecond > 0) {
                n = std::min(n, conn->budget);
                if (n <= 0)
                    return;  // the pacer refills the budget
                conn->budget -= n;
            }
            const QByteArray data = readBody(conn, n);
            if (data.isEmpty()) {  // a file that shrank: end here
                finishResponse(conn);
                return;
            }
            socket->write(data);
            conn->position += data.size();
            conn->sent += data.size();
        }
    }

    void finishResponse(const std::shared_ptr<Connection>& conn)
    {
        conn->busy = false;
        conn->sending = false;
        conn->file.reset();
        if (conn->pacer) {
            conn->pacer->deleteLater();
            conn->pacer = nullptr;
        }
        conn->response = {};
        if (conn->closeAfter) {
            conn->socket->disconnectFromHost();
            return;
        }
        if (!conn->input.isEmpty())
            QTimer::singleShot(0, conn->socket, [this, conn] { processInput(conn); });
    }

    TestHttpServer* m_owner;
    QTcpServer* m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

// ---- TestHttpServer ------------------------------------------------------------------------

TestHttpServer::TestHttpServer(Threading threading, QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<TestHttpServer::Request>();
    m_core = new TestHttpServerCore(this);
    if (threading == Threading::OwnThread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("TestHttpServer"));
        m_core->moveToThread(m_thread);
        m_thread->start();
    }
    onServerThread([this] {
        if (m_core->listen(0))
            m_port = m_core->port();
    });
}

TestHttpServer::~TestHttpServer()
{
    onServerThread([this] {
        m_core->dropAll();
        delete m_core;
        m_core = nullptr;
    });
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

void TestHttpServer::onServerThread(const std::function<void()>& work) const
{
    if (!m_thread || QThread::currentThread() == m_thread)
        work();
    else
        QMetaObject::invokeMethod(m_core, work, Qt::BlockingQueuedConnection);
}

bool TestHttpServer::isListening() const
{
    bool listening = false;
    onServerThread([&] { listening = m_core->isListening(); });
    return listening;
}

quint16 TestHttpServer::port() const
{
    return m_port;
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl TestHttpServer::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

void TestHttpServer::route(const QString& path, Handler handler)
{
    route([path](const Request& r) { return pathMatches(path, r.path); }, std::move(handler));
}

void TestHttpServer::route(const QString& path, Response fixed)
{
    route(path, [fixed = std::move(fixed)](const Request&) { return fixed; });
}

void TestHttpServer::route(const QString& path, QList<std::pair<QString, QString>> query, Handler handler)
{
    route(
        [path, query = std::move(query)](const Request& r) {
            if (!pathMatches(path, r.path))
                return false;
            for (const auto& [k, v] : query)
                if (!r.hasQuery(k) || r.queryValue(k) != v)
                    return false;
            return true;
        },
        std::move(handler));
}

void TestHttpServer::route(Matcher matcher, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_routes.append({std::move(matcher), std::move(handler)});
}

void TestHttpServer::serveFile(const QString& urlPath, const QString& filePath, QByteArray contentType)
{
    route(urlPath, Response::file(filePath, std::move(contentType)));
}

void TestHttpServer::serveDirectory(const QString& urlPrefix, const QString& dir)
{
    QString prefix = urlPrefix;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    const QString root = QDir(dir).canonicalPath();
    route(prefix + u'*', [prefix, root](const Request& r) {
        const QString relative = r.path.mid(prefix.size());
        const QString full = QFileInfo(root + u'/' + relative).canonicalFilePath();
        if (full.isEmpty() || !full.startsWith(root + u'/') || !QFileInfo(full).isFile())
            return Response::withStatus(404, "no such file");
        return Response::file(full);
    });
}

void TestHttpServer::clearRoutes()
{
    QMutexLocker lock(&m_mutex);
    m_routes.clear();
}

void TestHttpServer::refuseConnections()
{
    onServerThread([this] {
        m_core->stopListening();
        m_core->dropAll();
    });
}

bool TestHttpServer::acceptConnections()
{
    bool ok = false;
    onServerThread([&] { ok = m_core->isListening() || m_core->listen(m_port); });
    return ok;
}

void TestHttpServer::dropConnections()
{
    onServerThread([this] { m_core->dropAll(); });
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

int TestHttpServer::requestCount(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    if (path.isEmpty())
        return int(m_log.size());
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const Request& r) { return r.path == path; }));
}

int TestHttpServer::requestCount(const QString& path, const QString& queryKey, const QString& queryValue) const
{
    QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_log.begin(), m_log.end(), [&](const Request& r) {
        return r.path == path && r.hasQuery(queryKey) && r.queryValue(queryKey) == queryValue;
    }));
}

void TestHttpServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_log.clear();
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (requestCount() < count) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

int TestHttpServer::connectionCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_connections;
}

char TestHttpServer::generatedByte(qint64 offset)
{
    return char(offset % kPatternPeriod);
}

QByteArray TestHttpServer::generatedBytes(qint64 offset, qint64 length)
{
    QByteArray out;
    out.reserve(length);
    while (length > 0) {
        const qint64 n = std::min(kChunk, length);
        out += patternBuffer().mid(offset % kPatternPeriod, n);
        offset += n;
        length -= n;
    }
    return out;
}

TestHttpServer::Response TestHttpServer::answer(const Request& request)
{
    QList<Route> routes;
    {
        QMutexLocker lock(&m_mutex);
        routes = m_routes;  // matchers and handlers run unlocked: they may use the server
    }
    Handler handler;
    for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
        if (it->matcher(request)) {
            handler = it->handler;
            break;
        }
    }
    if (!handler)
        return Response::withStatus(404, "no route");
    return handler(request);
}

void TestHttpServer::logRequest(const Request& request)
{
    {
        QMutexLocker lock(&m_mutex);
        m_log.append(request);
    }
    Q_EMIT requestReceived(request);
}
