#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class NetworkContext;
class QNetworkAccessManager;

// The failover over a list of servers, shared by the Xtream client and the panel client: the
// same request is sent to each address in the order given, one attempt each within its own
// time limit, until the caller's judge accepts an answer. The order, the time limits and which
// answers move on to the next address are the caller's: each client keeps its own policy.
//
// One transport is one connection pool (from the network context). Hold it in a
// std::shared_ptr: the requests hold it too, so it outlives its client while they run. close()
// ends every request in flight (on a later turn of the event loop, never inside the call) and
// refuses the ones that follow. UI thread only.
class FailoverTransport
{
public:
    // One request, the same at every address.
    struct Request
    {
        QByteArray verb = QByteArrayLiteral("GET"); // GET or POST
        QByteArray body;                            // POST only
        QByteArray contentType;                     // empty: none
        // An answer larger than this (announced or as it arrives) is cut off; negative: no limit.
        qint64 maxBytes = -1;
        // The most of a body the reply buffers before it is read; 0: no bound.
        qint64 readPieceBytes = 0;
        // When positive: only the body's first bytes are wanted (a look at a media answer). They
        // are asked for with a Range header, and the reply ends once this many have come;
        // the answer then holds them (possibly a few more), complete and without error.
        qint64 firstBytes = 0;
    };

    // What one attempt at one address gave.
    struct Answer
    {
        int status = 0; // the HTTP status; 0 when there was no HTTP answer
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        bool timedOut = false;
        bool tooLarge = false; // cut off at Request::maxBytes (the body is dropped)
        bool closed = false;   // the transport was closed before the answer came
        // False when a plain body is shorter than its Content-Length: Qt can end a reply whose
        // connection closed early without an error.
        bool complete = true;
        QList<QByteArray> body; // in the pieces it arrived in

        qsizetype bodySize() const;
        QByteArray joinedBody() const;
    };

    // Whether an answer ends the failover (true) or the next address is tried (false). A judge
    // that throws ends the failover with its failure.
    using Judge = std::function<QCoro::Task<bool>(qsizetype index, Answer answer)>;
    // The time limit of the attempt at position index of count addresses.
    using Timeout = std::function<std::chrono::milliseconds(qsizetype index, qsizetype count)>;

    // The pool comes from network (a context of its own when null).
    explicit FailoverTransport(const NetworkContext* network = nullptr);
    ~FailoverTransport();
    FailoverTransport(const FailoverTransport&) = delete;
    FailoverTransport& operator=(const FailoverTransport&) = delete;

    // Tries the addresses in turn; gives the position of the one whose answer the judge
    // accepted, or -1 when none was.
    static QCoro::Task<qsizetype> run(std::shared_ptr<FailoverTransport> self, QList<QUrl> urls, Request request,
                                      Timeout timeout, Judge judge);
    // One attempt at one address; never throws.
    static QCoro::Task<Answer> attempt(std::shared_ptr<FailoverTransport> self, QUrl url, Request request,
                                       std::chrono::milliseconds timeout);

    void close();
    bool isClosed() const { return m_closed; }

private:
    QNetworkAccessManager* manager();

    const NetworkContext* m_context;
    QNetworkAccessManager* m_network = nullptr;
    QList<QPointer<QNetworkReply>> m_inFlight;
    bool m_closed = false;
};
