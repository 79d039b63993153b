// The connection side of TestHttpServer: parsing requests, writing responses in chunks as
// the socket drains. Runs on the server's thread.
#include "http_server_core_p.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <sys/socket.h>

namespace testhttp {

// Built once, on first use; C++ guards that initialisation, which matters as both the test and the
// server thread may call it. The extra period lets a full chunk be cut from any phase.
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

namespace {
QString formDecode(QByteArray text)
{
    // Plus signs are replaced before the percent codes are decoded, so an encoded plus survives:
    // "a+b%2Bc" becomes "a b+c".
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}
}  // namespace

QList<std::pair<QString, QString>> formItemsOf(const QByteArray& query)
{
    QList<std::pair<QString, QString>> items;
    if (query.isEmpty())
        return items;
    // Splits before decoding, so an encoded '&' or '=' stays part of its value. "a=1&b&&c=x=y"
    // gives a with "1", b with a null string and c with "x=y"; the empty part is skipped.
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

}  // namespace testhttp

using namespace testhttp;

namespace {
constexpr qint64 kHighWater = 512 * 1024;  // keep at most this much queued in the socket
// Limit for a request head whose closing blank line has not come. Beyond it the connection is
// aborted, so input cannot grow without end.
constexpr qsizetype kMaxHead = 64 * 1024;

// Clients go by the number, so a status not listed here still works with the placeholder word.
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
            // "bytes=-0" asks for no bytes at all, which cannot be satisfied. It returns true so
            // that the caller answers 416.
            unsatisfiable = n == 0 && okB;
            return unsatisfiable;
        }
        // With a total of 1000, "bytes=-100" gives 900 to 999. A suffix longer than the body, such
        // as "bytes=-5000", starts at 0.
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
    // An end past the body is cut back: "bytes=990-2000" of 1000 bytes gives 990 to 999. An open
    // end such as "bytes=900-" already runs to 999.
    last = std::min(last, total - 1);
    if (first >= total)
        unsatisfiable = true;
    return true;
}

}  // namespace


namespace {

// The state of one client connection, kept across events since requests arrive and bodies leave in
// pieces. The socket's callbacks and any held answer share ownership, so it can outlive the
// socket. It carries one request and one response at a time; busy guards that.
struct Connection
{
    // Turns null when the socket is deleted, which held answers and late callbacks check for.
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet consumed. It may already hold the start of the next request.
    QByteArray input;
    bool busy = false;         // a response is being prepared or sent
    bool sending = false;      // its head is out and its body is being written
    bool closeAfter = false;   // close once the current response is out
    QString settleGate;        // a released held answer is on its way: the client closes when done

    // The request being read.
    TestHttpServer::Request pending;
    bool inBody = false;       // its head is in; reading its body
    bool chunked = false;      // Transfer-Encoding: chunked
    qint64 bodyLeft = 0;       // bytes still to come (of the body, or of the current chunk)
    bool chunkTrailer = false; // the CRLF after a chunk's data is due
    // The chunk of size 0 was read; what follows, up to an empty line, is the trailer section.
    bool lastChunkSeen = false;

    // The body being sent.
    TestHttpServer::Response response;
    std::unique_ptr<QFile> file;
    qint64 position = 0;       // offset into the body source
    qint64 end = 0;            // one past the last offset to send
    // Counts from 0 for each response, while position starts at the range's first byte. The cut,
    // reset and pause limits compare with this count.
    qint64 sent = 0;           // body bytes written for this response
    bool stalled = false;      // inside the pause of stallAfter
    // Makes the pause happen once per response, as sent still meets the limit after it.
    bool stallDone = false;
    QTimer* pacer = nullptr;   // drives throttled bodies
    qint64 budget = 0;         // bytes the throttle allows now
};

}  // namespace

// Runs the sockets. Received bytes go from readyRead to processInput, which reads one request and
// hands it to dispatch; startResponse writes the head, pump the body, and finishResponse frees the
// connection for its next request. Everything here runs on the server's thread, so its own members
// need no lock; counters, log and routes are reached through m_owner, which locks.
struct TestHttpServerCore::Impl
{
    Impl(TestHttpServer* owner, QObject* core)
        : m_owner(owner)
    {
        // As a child of the core, the server moves along when the core is moved to another thread.
        m_server = new QTcpServer(core);
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { acceptPending(); });
    }

    bool listen(quint16 port) { return m_server->listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_server->serverPort(); }
    bool isListening() const { return m_server->isListening(); }
    // Only ends listening. Connections already accepted live on until dropAll.
    void stopListening() { m_server->close(); }

    void dropAll()
    {
        // Works on a copy: abort() emits disconnected at once, and that handler removes the socket
        // from m_sockets.
        const auto sockets = m_sockets;
        for (const QPointer<QTcpSocket>& s : sockets)
            if (s)
                s->abort();
    }

    void acceptPending()
    {
        // Takes all waiting connections, as several may have arrived by the time the signal is
        // handled.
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
            // Each time the socket has sent something, there may be room for more of the body.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, conn] { pump(conn); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, conn] {
                m_sockets.removeAll(socket);
                socket->deleteLater();
                if (!conn->settleGate.isEmpty())
                    m_owner->countHeld(std::exchange(conn->settleGate, {}), 0, 1);
            });
        }
    }

    void processInput(const std::shared_ptr<Connection>& conn)
    {
        // dispatch sets busy, which ends the loop after one request. Further requests on the
        // connection wait in input until finishResponse resumes here, so answers keep the order of
        // the requests.
        while (!conn->busy && conn->socket) {
            // Once the head is in, its bytes are gone from input, so later calls must go straight
            // on to the body.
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
        // Splits at the line feed; the carriage return left on each line is trimmed off below.
        const QList<QByteArray> lines = conn->input.left(headEnd).split('\n');
        conn->input.remove(0, headEnd + 4);
        TestHttpServer::Request& request = conn->pending;
        request = {};
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // A request line needs at least a method and a target. Without them the connection is
        // aborted.
        if (first.size() < 2) {
            conn->socket->abort();
            return false;
        }
        request.method = first[0];
        request.target = first[1];
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Splits at the first colon, so values may contain more of them. Lines without a name
            // before the colon are skipped.
            if (colon > 0)
                request.headers.append(TestHttpServer::Header(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
        }
        // The query is cut off before decoding, so an encoded question mark stays in the path. A
        // plus sign in the path is kept too, as it means a space only in form data.
        const qsizetype q = request.target.indexOf('?');
        const QByteArray rawPath = q < 0 ? request.target : request.target.left(q);
        request.rawQuery = q < 0 ? QByteArray() : request.target.mid(q + 1);
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
        request.queryItems = formItemsOf(request.rawQuery);
        request.clientPort = conn->socket->peerPort();

        const QByteArray connection = request.header("Connection").toLower();
        // HTTP/1.1 keeps a connection open unless told to close; HTTP/1.0 closes it unless
        // keep-alive is asked for.
        conn->closeAfter = connection.contains("close") || (first.value(2) == "HTTP/1.0" && !connection.contains("keep-alive"));
        conn->chunked = request.header("Transfer-Encoding").toLower().contains("chunked");
        // A missing, unreadable or negative length counts as no body. A chunked body starts at 0,
        // which makes readBody look for a size line first.
        conn->bodyLeft = conn->chunked ? 0 : std::max<qint64>(0, request.header("Content-Length").toLongLong());
        conn->chunkTrailer = false;
        conn->inBody = true;
        return true;
    }

    // Moves n bytes from input to the request's body. The caller keeps n within both bodyLeft and
    // the size of input.
    void takeBody(const std::shared_ptr<Connection>& conn, qint64 n)
    {
        TestHttpServer::Request& request = conn->pending;
        // With keeping switched off the bytes are only counted, so a test can take in a large
        // upload without storing it.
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
            // Takes no more than the body's own bytes; what follows belongs to the next request
            // and stays in input.
            takeBody(conn, std::min<qint64>(conn->bodyLeft, conn->input.size()));
            return conn->bodyLeft == 0;
        }
        // For "5", "hello", "0" and an empty line, each ended by CRLF: 5 sets bodyLeft, "hello" is
        // taken, its CRLF is skipped through chunkTrailer, 0 sets lastChunkSeen, and the empty
        // line ends the body. When input runs out, these fields let the next call go on from the
        // same place.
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
                    // Cleared here because readHead does not reset it for the next request.
                    conn->lastChunkSeen = false;
                    return true;
                }
                continue;  // a trailer header: ignored
            }
            bool ok = false;
            // Sizes are hexadecimal and may carry an extension after a semicolon: "1a;x=1" means
            // 26 bytes.
            const qint64 size = line.split(';').value(0).trimmed().toLongLong(&ok, 16);
            // Without a valid size the end of the body cannot be found, nor the start of the next
            // request, so the connection is given up.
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
        // Set before the handler runs, so that no second request is started on this connection
        // meanwhile.
        conn->busy = true;
        // Logged before answering, so that requests which are dropped, held or never answered show
        // up in the log as well.
        m_owner->logRequest(request);
        TestHttpServer::Response response = m_owner->answer(request);
        if (response.drop) {
            // The timer is bound to the socket: if that is deleted first, the callback does not
            // run.
            QTimer::singleShot(response.delayMs, conn->socket, [conn] {
                if (conn->socket)
                    conn->socket->disconnectFromHost();
            });
            return;
        }
        // busy stays set, so further input on this connection is stored but not answered.
        if (response.hang)
            return;
        // A held answer waits for release(), which starts it directly; its delayMs is not applied.
        if (!response.gate.isEmpty()) {
            m_owner->countHeld(response.gate, 1, 0);
            m_heldAnswers.append({conn, std::move(request), std::move(response)});
            return;
        }
        // Goes through the event loop even with a delay of 0, so processInput has returned before
        // the response starts.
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
        // A file comes first, then a generated body, then the literal bytes.
        if (!conn->file)
            total = response.generatedSize >= 0 ? response.generatedSize : response.body.size();

        int status = response.status;
        qint64 first = 0, last = total - 1;
        QList<TestHttpServer::Header> extra;
        // Ranges apply to a plain 200 only; another status set by the test is sent as it is.
        if (response.ranges && status == 200) {
            extra.append(TestHttpServer::Header("Accept-Ranges", "bytes"));
            bool unsatisfiable = false;
            const QByteArray range = request.header("Range");
            if (!range.isEmpty() && parseRange(range, total, first, last, unsatisfiable)) {
                if (unsatisfiable) {
                    status = 416;
                    extra.append(TestHttpServer::Header("Content-Range", "bytes */" + QByteArray::number(total)));
                    // Makes the length below 0, so a 416 carries no body.
                    first = 0;
                    last = -1;
                } else {
                    // "bytes=100-199" of 1000 bytes gives the header "bytes 100-199/1000" and a
                    // length of 100, as both ends are included.
                    status = 206;
                    extra.append(TestHttpServer::Header("Content-Range", "bytes " + QByteArray::number(first) + '-'
                                                       + QByteArray::number(last) + '/' + QByteArray::number(total)));
                }
            }
        }
        const qint64 length = std::max<qint64>(0, last - first + 1);
        // Without a Content-Length only the end of the connection tells the client that the body
        // is complete.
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
        // A released answer already brings its own Connection header from release(), so none is
        // added here.
        if (conn->settleGate.isEmpty())
            head += conn->closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        conn->socket->write(head);

        // Kept in the connection because pump needs it over many later events.
        conn->response = std::move(response);
        conn->position = first;
        // A HEAD answer has the headers and length of the full one, but nothing to send after
        // them.
        conn->end = request.method == "HEAD" ? first : first + length;
        conn->sent = 0;
        conn->sending = true;
        conn->stalled = false;
        conn->stallDone = false;
        // Files are read from their own cursor, so it has to be moved to the start of the range.
        if (conn->file)
            conn->file->seek(first);
        if (conn->response.bytesPerSecond > 0) {
            // Nothing of a throttled body goes out before the first tick, 50 ms from now.
            conn->budget = 0;
            conn->pacer = new QTimer(conn->socket);
            conn->pacer->setInterval(50);
            QObject::connect(conn->pacer, &QTimer::timeout, conn->socket, [this, conn] {
                // A tick is a twentieth of a second: 100000 bytes per second allow 5000 each time.
                // What was left over is not carried on, and the minimum of 1 keeps rates below 20
                // from stopping altogether.
                conn->budget = std::max<qint64>(1, conn->response.bytesPerSecond / 20);
                pump(conn);
            });
            conn->pacer->start();
        }
        pump(conn);
    }

    QByteArray readSource(const std::shared_ptr<Connection>& conn, qint64 n)
    {
        const TestHttpServer::Response& r = conn->response;
        if (conn->file)
            return conn->file->read(n);
        // Starts at the pattern's phase for this offset, so a range gets the same bytes as that
        // part of the whole body. n is at most one chunk, which the buffer covers from any phase.
        if (r.generatedSize >= 0)
            return patternBuffer().mid(conn->position % kPatternPeriod, n);
        return r.body.mid(conn->position, n);
    }

    // Writes as much of the body as the socket, the throttle and the test's limits allow, then
    // returns. It is called again after bytesWritten, on a pacer tick and at the end of a pause,
    // so it must cope with calls that find nothing to do.
    void pump(const std::shared_ptr<Connection>& conn)
    {
        QTcpSocket* socket = conn->socket;
        if (!socket || !conn->sending || conn->stalled)
            return;
        const TestHttpServer::Response& r = conn->response;
        // Stopping at the mark keeps a large body from piling up in memory when the client reads
        // slowly.
        while (socket->bytesToWrite() < kHighWater) {
            // Negative means no cut. With a cut at 1000 in a body of 5000, the head still
            // announces 5000, so the client sees the connection end early. A body shorter than the
            // limit ends normally.
            if (r.cutAfter >= 0 && conn->sent >= r.cutAfter) {
                conn->busy = false;
                conn->sending = false;
                socket->disconnectFromHost();  // flushes what was written, then closes
                return;
            }
            if (r.resetAfter >= 0 && conn->sent >= r.resetAfter) {
                if (socket->bytesToWrite() > 0)
                    return;  // what was written goes out first; bytesWritten pumps again
                conn->busy = false;
                conn->sending = false;
                // Closing with a zero linger time sends RST instead of FIN.
                const linger reset{1, 0};
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                socket->abort();
                return;
            }
            if (r.pauseAfter >= 0 && conn->sent >= r.pauseAfter && !conn->stallDone) {
                // Blocks the other callers of pump too, so bytesWritten or the pacer cannot end
                // the pause early.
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
            // These limits trim the piece so that sent lands exactly on them: with a cut at 1000
            // and 900 sent, at most 100 more go out. The checks at the top of the loop then act on
            // that very byte.
            if (r.cutAfter >= 0)
                n = std::min(n, r.cutAfter - conn->sent);
            if (r.pauseAfter >= 0 && !conn->stallDone)
                n = std::min(n, r.pauseAfter - conn->sent);
            if (r.resetAfter >= 0)
                n = std::min(n, r.resetAfter - conn->sent);
            if (r.bytesPerSecond > 0) {
                n = std::min(n, conn->budget);
                if (n <= 0)
                    return;  // the pacer refills the budget
                conn->budget -= n;
            }
            const QByteArray data = readSource(conn, n);
            if (data.isEmpty()) {  // a file that shrank: end here
                finishResponse(conn);
                return;
            }
            socket->write(data);
            // Counts what was really read, as a file may give less than was asked for.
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
            // This may be running inside the pacer's own timeout signal, so the timer must not be
            // deleted on the spot.
            conn->pacer->deleteLater();
            conn->pacer = nullptr;
        }
        // pump still holds a reference to this response, which is why it returns right after
        // calling here.
        conn->response = {};
        if (conn->closeAfter) {
            // Sends what is still queued before it closes.
            conn->socket->disconnectFromHost();
            return;
        }
        // No new readyRead comes for bytes already moved into input, so a waiting request has to
        // be started from here. The timer lets pump return first.
        if (!conn->input.isEmpty())
            QTimer::singleShot(0, conn->socket, [this, conn] { processInput(conn); });
    }

    // Answers what is held at the gate now, in order of arrival. Requests that reach the gate
    // later are held again, and a gate with nothing held is left as it is.
    void release(const QString& gate)
    {
        QList<Held> now;
        // Goes backwards because takeAt shifts the later entries, and prepends to restore the
        // order: from A, B, C with only A and C at this gate, the result is A, C.
        for (qsizetype i = m_heldAnswers.size() - 1; i >= 0; --i)
            if (m_heldAnswers.at(i).response.gate == gate)
                now.prepend(m_heldAnswers.takeAt(i));
        for (Held& held : now) {
            m_owner->countHeld(gate, -1, 0);
            // Its disconnected signal came before settleGate was set and counted nothing, so the
            // answer is settled here instead.
            if (!held.conn->socket || held.conn->socket->state() != QAbstractSocket::ConnectedState) {
                m_owner->countHeld(gate, 0, 1);  // the client went before: nothing more comes
                continue;
            }
            // "Connection: close" without closing here: the client closes once it has read it all.
            held.conn->settleGate = gate;
            held.response.headers.append(TestHttpServer::Header("Connection", "close"));
            startResponse(held.conn, held.request, std::move(held.response));
        }
    }

    // An answer waiting at its gate. Sharing the Connection keeps it alive after the client has
    // gone, so release can still check its socket.
    struct Held
    {
        std::shared_ptr<Connection> conn;
        TestHttpServer::Request request;
        TestHttpServer::Response response;
    };

    // Not owned. It holds the mutex, the counters and the routes.
    TestHttpServer* m_owner;
    QList<Held> m_heldAnswers;
    QTcpServer* m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

TestHttpServerCore::TestHttpServerCore(TestHttpServer* owner)
    : d(std::make_unique<Impl>(owner, this))
{
}

TestHttpServerCore::~TestHttpServerCore()
{
    // Sockets report their end to the Impl: end them while it still exists.
    d->dropAll();
    // Deleted here rather than as a child of the core, which would happen only after the Impl is
    // gone. The accepted sockets are the server's children and go with it.
    delete d->m_server;
}

// These calls only pass on to the Impl. TestHttpServer makes them through onServerThread, since
// sockets may be used only on the thread they live in.
bool TestHttpServerCore::listen(quint16 port) { return d->listen(port); }
quint16 TestHttpServerCore::port() const { return d->port(); }
bool TestHttpServerCore::isListening() const { return d->isListening(); }
void TestHttpServerCore::stopListening() { d->stopListening(); }
void TestHttpServerCore::dropAll() { d->dropAll(); }
void TestHttpServerCore::release(const QString& gate) { d->release(gate); }
