/*
 * Answers HTTP requests on the local machine for tests, from routes that a test registers, and
 * records what was asked. The public calls run on the test's thread, and work on sockets is handed
 * to the core through onServerThread. For each request the core calls logRequest and then answer,
 * which picks a route and returns a Response that the core sends. Routes, the request log and the
 * gate counters are shared between both threads and are reached under m_mutex. The destructor
 * takes the core down on the server's thread before that thread is stopped.
 */
#include "http_server.h"
#include "http_server_core_p.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>
#include <QCoreApplication>
#include <QTest>

#include <algorithm>

using namespace testhttp;

namespace {

bool pathMatches(const QString& pattern, const QString& path)
{
    if (pattern.endsWith(u'*'))
        return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

}  // namespace

// ---- Request -------------------------------------------------------------------------------

QByteArray TestHttpServer::Request::header(const QByteArray& name) const
{
    // Header names compare without case, as HTTP has it. With a repeated header the first one
    // counts, and an absent one gives an empty array.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool TestHttpServer::Request::hasQuery(const QString& key) const
{
    // Tells a key without a value from a missing key, which queryValue cannot: it returns an empty
    // string for both.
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
    // Parses the body again on each call. The body is empty when the server was set not to keep
    // bodies.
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
    // Goes by the file's extension alone, so the file need not exist yet. It is opened when the
    // answer is sent, and a failure there becomes a 404.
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
    // Only the size is stored. The bytes are made from the repeating pattern while sending, so a
    // body of several gigabytes takes no memory of that size.
    r.generatedSize = size;
    r.ranges = true;
    return r;
}

TestHttpServer::Response TestHttpServer::Response::dropConnection()
{
    Response r;
    // The core closes the connection after delayMs without writing a status line.
    r.drop = true;
    return r;
}

TestHttpServer::Response TestHttpServer::Response::noAnswer()
{
    Response r;
    // The core leaves the connection open and writes nothing, so the client's own time-out has to
    // end the wait.
    r.hang = true;
    return r;
}

// ---- TestHttpServer ------------------------------------------------------------------------

TestHttpServer::TestHttpServer(Threading threading, QObject* parent)
    : QObject(parent)
{
    // Queued signals can carry a Request to another thread only once its type is registered.
    qRegisterMetaType<TestHttpServer::Request>();
    m_core = new TestHttpServerCore(this);
    if (threading == Threading::OwnThread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("TestHttpServer"));
        // Must come before listen: the sockets have to be created on the thread whose event loop
        // serves them.
        m_core->moveToThread(m_thread);
        m_thread->start();
    }
    // Port 0 lets the system pick a free port. The number is kept, so that baseUrl() stays the
    // same after refuseConnections() and acceptConnections().
    onServerThread([this] {
        if (m_core->listen(0))
            m_port = m_core->port();
    });
}

TestHttpServer::~TestHttpServer()
{
    // The core and its sockets belong to the server's thread, so they are deleted there, while its
    // event loop still runs. Only then can the thread be told to quit.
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
    // Runs the work directly when already on the right thread, because a blocking queued call to
    // one's own thread would deadlock. Otherwise the caller waits until the work is done, so
    // lambdas may capture its locals by reference.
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
            // Further query items in the request are ignored. For a repeated key only the first
            // value is compared: "a=1&a=2" matches a=1 but not a=2.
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
    // Later routes go to the end and answer() searches from there, so a test can override an
    // earlier route by adding another.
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
    // The canonical path has links and ".." resolved, so it can be compared with the canonical
    // path of each requested file.
    const QString root = QDir(dir).canonicalPath();
    route(prefix + u'*', [prefix, root](const Request& r) {
        const QString relative = r.path.mid(prefix.size());
        // For the prefix "/media/" the path "/media/a/b.ts" gives "a/b.ts" below the root. The
        // result is empty when no such file exists. The slash in the comparison keeps a sibling
        // such as "media2" from passing as "media".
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
        // Listening stops before the drop, so a client that reconnects at once is refused.
        m_core->stopListening();
        m_core->dropAll();
    });
}

bool TestHttpServer::acceptConnections()
{
    bool ok = false;
    // Takes the earlier port again, and changes nothing when the server already listens. False
    // means the port could not be bound.
    onServerThread([&] { ok = m_core->isListening() || m_core->listen(m_port); });
    return ok;
}

void TestHttpServer::dropConnections()
{
    onServerThread([this] { m_core->dropAll(); });
}

void TestHttpServer::release(const QString& gate)
{
    onServerThread([&] { m_core->release(gate); });
}

int TestHttpServer::heldCount(const QString& gate) const
{
    QMutexLocker lock(&m_mutex);
    return m_held.value(gate);
}

int TestHttpServer::settledCount(const QString& gate) const
{
    QMutexLocker lock(&m_mutex);
    return m_settled.value(gate);
}

void TestHttpServer::countHeld(const QString& gate, int held, int settled)
{
    QMutexLocker lock(&m_mutex);
    // The arguments are differences, not totals. Releasing an answer subtracts one from held, and
    // the end of its connection adds one to settled.
    m_held[gate] += held;
    m_settled[gate] += settled;
}

bool TestHttpServer::waitForHeld(const QString& gate, int count, int timeoutMs) const
{
    // qWaitFor keeps the caller's event loop running, which a client on this thread needs to send
    // its request at all.
    return QTest::qWaitFor([&] { return heldCount(gate) >= count; }, timeoutMs);
}

bool TestHttpServer::waitForSettled(const QString& gate, int count, int timeoutMs) const
{
    if (!QTest::qWaitFor([&] { return settledCount(gate) >= count; }, timeoutMs))
        return false;
    // The count can rise on the server's thread before this one has handled the end of the answer,
    // so events already waiting here are delivered before returning.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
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
        // Handles events for up to 20 ms, so that a client on this thread makes progress between
        // the checks.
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
        // Goes piece by piece because the pattern buffer holds one chunk plus one period: enough
        // for a full chunk from any starting phase, but no more.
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
    // Searches backwards, so the route added last wins. Without a match the answer is a 404.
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
    // Emitted after the lock is released, since a directly connected slot may call requests() or
    // another method that takes the mutex.
    Q_EMIT requestReceived(request);
}
