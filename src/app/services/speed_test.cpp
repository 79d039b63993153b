/*
 * Measures latency, then download and upload throughput against one host, and publishes progress
 * by signal. run() drives the phases in order as a coroutine. Each transfer phase opens a
 * Transfers record, starts one worker per client, waits for the workers under a time limit and
 * closes the clients before it works out its figure. Workers are chains of reply callbacks, not
 * coroutines: they share the byte and running counts in the record, and the last one to end wakes
 * the waiting phase. dispose() aborts what is in flight, and a test in progress then deletes the
 * object as it unwinds.
 */
#include "services/speed_test.h"

#include "platform/preferences.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <stdexcept>

namespace {

// Marks a reply this class aborted itself. An abort also shows up as a network error, so without
// the mark the finished handler would take a planned stop for a failed transfer.
const char kStoppedProperty[] = "speedTestStopped";

// An answer counts whatever its HTTP status; only a transfer that got no answer fails.
bool failedWithoutAnswer(QNetworkReply* reply)
{
    // A 404 sets an error but carries a status, so it counts as answered; a refused connection has
    // no status and fails.
    return reply->error() != QNetworkReply::NoError
           && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Bypasses the cache in both directions: a cached answer would measure local storage instead of
// the connection.
QNetworkRequest requestFor(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

double mbps(qint64 bytes, const QElapsedTimer& clock)
{
    // 25,000,000 bytes in 2 s are 200,000,000 bits over 2,000,000 µs, which gives 100. A clock
    // that shows no time yet gives 0 instead of a division by zero.
    const double us = double(clock.nsecsElapsed()) / 1000.0;
    return us > 0 ? double(bytes) * 8.0 / us : 0.0;
}

} // namespace

// The shared state of one transfer phase: its clients, what they moved, the workers running.
struct SpeedTest::Transfers
{
    // Started once in openTransfers(); both the end of the window and the throughput are read from
    // it.
    QElapsedTimer clock;
    // Downloads add each chunk as it is read, uploads add a whole payload once it is answered.
    qint64 bytes = 0;
    // Workers that have not yet reported to workerEnded().
    int running = 0;
    // One failed worker is enough to fail the phase, whatever the others moved.
    bool failed = false;
    // Once set, late callbacks of the phase leave the counts alone and report nothing.
    bool closed = false;
    QString error;
    // Deleted by closeClients().
    QList<QNetworkAccessManager*> clients;
    // Replies in flight. The guarded pointers turn null if a reply is deleted first.
    QList<QPointer<QNetworkReply>> replies;
    std::chrono::milliseconds window{0};
    QTimer* tick = nullptr;
};

SpeedTest::SpeedTest(QUrl base, Limits limits, const NetworkContext* network, QObject* parent)
    : QObject(parent)
    , m_base(std::move(base))
    , m_limits(limits)
    , m_network(network ? network : &m_ownNetwork)
{
}

SpeedTest::~SpeedTest() = default;

QUrl SpeedTest::hostUrl(const QString& configured)
{
    // The environment wins over the configured text; a value of blanks only counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("CORVEL_SPEEDTEST_URL").trimmed();
    return QUrl(fromEnvironment.isEmpty() ? configured.trimmed() : fromEnvironment);
}

QString SpeedTest::configuredHost(const Preferences* preferences)
{
    const std::optional<QString> stored = preferences ? preferences->getString(QStringLiteral("speedTestUrl")) : std::nullopt;
    const QUrl url(stored.value_or(QString()).trimmed());
    // The host is tested apart from validity because a text such as "example.org" parses as a
    // valid relative address with a path and no host.
    const bool usable = url.isValid() && !url.host().isEmpty()
                        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    return usable ? url.toString() : QString::fromLatin1(kDefaultHost);
}

QString SpeedTest::verdictKey(double mbps)
{
    // Tested from the top with inclusive bounds: 10 gives "speedHd", 9.9 gives "speedSd".
    if (mbps >= 35)
        return QStringLiteral("speed4k");
    if (mbps >= 10)
        return QStringLiteral("speedHd");
    if (mbps >= 5)
        return QStringLiteral("speedSd");
    return QStringLiteral("speedLow");
}

QUrl SpeedTest::endpoint(const QString& path, std::optional<qint64> bytes) const
{
    QUrl url = m_base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    QUrlQuery query;
    // Zero is a real value here and sends "bytes=0"; only an absent count leaves the parameter
    // out. Any query of the base address is replaced.
    if (bytes)
        query.addQueryItem(QStringLiteral("bytes"), QString::number(*bytes));
    url.setQuery(query);
    return url;
}

void SpeedTest::setPhase(Phase phase)
{
    m_phase = phase;
    emit changed();
}

QCoro::Task<> SpeedTest::run()
{
    if (m_running || m_disposed)
        co_return;
    // Set before the first suspension, so a second call made while this one waits returns at the
    // guard above.
    m_running = true;
    m_pingMs.reset();
    m_downMbps.reset();
    m_upMbps.reset();
    m_live = 0;
    m_failure.clear();
    setPhase(Phase::Ping);
    try {
        const double pingMs = co_await ping();
        // dispose() can run during any of the waits, so the flag is tested again after each one
        // before a figure is published.
        if (!m_disposed) {
            m_pingMs = pingMs;
            setPhase(Phase::Download);
            const double down = co_await download();
            if (!m_disposed) {
                m_downMbps = down;
                m_live = 0;
                setPhase(Phase::Upload);
                const double up = co_await upload();
                if (!m_disposed) {
                    m_upMbps = up;
                    setPhase(Phase::Done);
                }
            }
        }
    } catch (const std::exception& error) {
        m_failure = QString::fromUtf8(error.what());
        if (!m_disposed)
            setPhase(Phase::Failed);
    }
    // Cleared before finished() is emitted, so a listener can start another test from its handler.
    m_running = false;
    // dispose() leaves the deletion to this point when a test is running, because the coroutine
    // still uses the object until here.
    if (m_disposed) {
        deleteLater();
        co_return;
    }
    emit finished();
}

void SpeedTest::dispose()
{
    if (m_disposed)
        return;
    // Set before the aborts, since abort() can run the finished handlers at once and those read
    // the flag.
    m_disposed = true;
    abortAll();
    if (!m_running)
        deleteLater();
}

void SpeedTest::abortAll()
{
    // Iterates over a copy: an abort can resume the ping, which removes its reply from the list.
    const QList<QPointer<QNetworkReply>> pending = m_pending;
    for (const QPointer<QNetworkReply>& reply : pending)
        if (reply)
            reply->abort();
    if (m_current) {
        const QList<QPointer<QNetworkReply>> replies = m_current->replies;
        for (const QPointer<QNetworkReply>& reply : replies) {
            if (reply) {
                // The mark must be there before abort(), whose finished handler reads it.
                reply->setProperty(kStoppedProperty, true);
                reply->abort();
            }
        }
    }
}

QCoro::Task<double> SpeedTest::ping()
{
    // One client serves all rounds, so later pings reuse the connection the first one opened.
    const std::unique_ptr<QNetworkAccessManager> client(m_network->createManager());
    QList<double> samples;
    for (int i = 0; i < m_limits.pings; ++i) {
        if (m_disposed)
            throw std::runtime_error("stopped");
        QNetworkRequest request = requestFor(endpoint(QStringLiteral("/__down"), 0));
        request.setTransferTimeout(int(m_limits.pingTimeout.count()));
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply = client->get(request);
        m_pending.append(reply);
        // The wait is half a second longer than the request's own timeout, so a stalled reply
        // normally ends by itself and this limit is only a backstop.
        co_await qCoro(reply).waitForFinished(m_limits.pingTimeout + std::chrono::milliseconds(500));
        m_pending.removeAll(reply);
        // A reply still unfinished here means that the wait ran out.
        const bool failed = !reply->isFinished() || failedWithoutAnswer(reply);
        reply->readAll();
        reply->deleteLater();
        if (failed)
            throw std::runtime_error("ping failed");
        samples.append(double(clock.nsecsElapsed()) / 1'000'000.0);
    }
    // The first sample includes setting up the connection.
    samples.removeFirst();
    // The default six pings leave five samples, so index 5 / 2 = 2 is the middle one. At least two
    // pings are needed, as the first is dropped.
    std::sort(samples.begin(), samples.end());
    co_return samples.at(samples.size() / 2);
}

// Called once when a worker's chain of requests stops. Nothing is signalled after closing, because
// the phase no longer waits then.
void SpeedTest::workerEnded(const std::shared_ptr<Transfers>& state)
{
    if (--state->running == 0 && !state->closed)
        emit workersDone();
}

QCoro::Task<> SpeedTest::awaitWorkers(std::shared_ptr<Transfers> state, std::chrono::milliseconds limit)
{
    // Waits for every worker, but no longer than the limit (a stalled transfer never ends).
    QElapsedTimer waited;
    waited.start();
    // The count is tested before waiting, since the workers may have ended before anyone listened
    // for the signal. The time left is worked out anew each turn, so an early wake-up does not
    // extend the limit.
    while (state->running > 0 && !m_disposed) {
        const auto left = limit - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds(0))
            break;
        co_await qCoro(this, &SpeedTest::workersDone, left);
    }
}

void SpeedTest::closeClients(const std::shared_ptr<Transfers>& state)
{
    // Set first: the aborts below can call the finished handlers at once, and those must neither
    // count bytes nor start another request.
    state->closed = true;
    if (state->tick)
        state->tick->stop();
    const QList<QPointer<QNetworkReply>> replies = state->replies;
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply) {
            reply->setProperty(kStoppedProperty, true);
            reply->abort();
        }
    }
    qDeleteAll(state->clients);
    state->clients.clear();
    // Deleting the timer also releases the reference its handler holds on the record.
    delete state->tick;
    state->tick = nullptr;
    if (m_current == state)
        m_current.reset();
}

std::shared_ptr<SpeedTest::Transfers> SpeedTest::openTransfers(int connections, std::chrono::milliseconds window)
{
    auto state = std::make_shared<Transfers>();
    // Lets abortAll() reach the replies of this phase.
    m_current = state;
    state->window = window;
    state->clock.start();
    for (int i = 0; i < connections; ++i)
        state->clients.append(m_network->createManager(this));
    // The running figure of the phase, every tick once a millisecond has passed.
    state->tick = new QTimer(this);
    state->tick->setInterval(m_limits.tick);
    connect(state->tick, &QTimer::timeout, this, [this, state] {
        if (!m_disposed && state->clock.nsecsElapsed() >= 1'000'000) {
            m_live = mbps(state->bytes, state->clock);
            emit changed();
        }
    });
    state->tick->start();
    // The full count is set before a worker starts. Counting up one by one would let a first
    // worker that ends at once bring it to zero while others are still to start.
    state->running = int(state->clients.size());
    return state;
}

QCoro::Task<double> SpeedTest::download()
{
    std::shared_ptr<Transfers> state = openTransfers(m_limits.downloadConnections, m_limits.downloadFor);
    for (QNetworkAccessManager* client : std::as_const(state->clients))
        downloadWorker(client, state);
    // By default the workers stop at 8 s, and the wait up to 13 s covers a transfer that delivers
    // no chunk and so never notices the end of its window.
    co_await awaitWorkers(state, m_limits.downloadWait);
    // Closed before the figures are read, so no callback can change them afterwards.
    closeClients(state);
    if (state->failed)
        throw std::runtime_error(state->error.toStdString());
    if (state->bytes == 0)
        throw std::runtime_error("no data");
    co_return mbps(state->bytes, state->clock);
}

// Runs one request after another on its client: the finished handler calls this again until the
// window is over, the transfer fails or the phase is closed.
void SpeedTest::downloadWorker(QNetworkAccessManager* client, std::shared_ptr<Transfers> state)
{
    if (state->closed)
        return;
    if (m_disposed || state->clock.elapsed() >= state->window.count()) {
        workerEnded(state);
        return;
    }
    QNetworkReply* reply = client->get(requestFor(endpoint(QStringLiteral("/__down"), m_limits.downloadRequestBytes)));
    state->replies.append(reply);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, state] {
        if (state->closed)
            return;
        // Counted chunk by chunk, so a body cut off at the end of the window still counts for what
        // arrived.
        state->bytes += reply->readAll().size();
        // After each chunk: stop reading once the phase's time is up or the test is gone.
        if (m_disposed || state->clock.elapsed() >= state->window.count()) {
            reply->setProperty(kStoppedProperty, true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, client, reply, state] {
        state->replies.removeAll(reply);
        reply->deleteLater();
        if (state->closed)
            return;
        if (reply->property(kStoppedProperty).toBool()) {
            workerEnded(state);
            return;
        }
        state->bytes += reply->readAll().size();
        if (failedWithoutAnswer(reply)) {
            state->failed = true;
            state->error = reply->errorString();
            workerEnded(state);
            return;
        }
        downloadWorker(client, state);
    });
}

QCoro::Task<double> SpeedTest::upload()
{
    // Built on first use and kept for later runs; the posts share its data.
    if (m_payload.size() != m_limits.uploadPayloadBytes)
        m_payload = QByteArray(m_limits.uploadPayloadBytes, '\0');
    std::shared_ptr<Transfers> state = openTransfers(m_limits.uploadConnections, m_limits.uploadFor);
    for (QNetworkAccessManager* client : std::as_const(state->clients))
        uploadWorker(client, state);
    // Posts are not cut off when the window ends, so the wait leaves time for those already under
    // way.
    co_await awaitWorkers(state, m_limits.uploadWait);
    closeClients(state);
    if (state->failed)
        throw std::runtime_error(state->error.toStdString());
    co_return mbps(state->bytes, state->clock);
}

void SpeedTest::uploadWorker(QNetworkAccessManager* client, std::shared_ptr<Transfers> state)
{
    if (state->closed)
        return;
    if (m_disposed || state->clock.elapsed() >= state->window.count()) {
        workerEnded(state);
        return;
    }
    QNetworkRequest request = requestFor(endpoint(QStringLiteral("/__up"), std::nullopt));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    QNetworkReply* reply = client->post(request, m_payload);
    state->replies.append(reply);
    connect(reply, &QNetworkReply::finished, this, [this, client, reply, state] {
        state->replies.removeAll(reply);
        reply->deleteLater();
        if (state->closed)
            return;
        if (reply->property(kStoppedProperty).toBool()) {
            workerEnded(state);
            return;
        }
        reply->readAll();
        if (failedWithoutAnswer(reply)) {
            state->failed = true;
            state->error = reply->errorString();
            workerEnded(state);
            return;
        }
        // Only an answered post counts, and then in full; one still in flight when the phase
        // closes adds nothing.
        state->bytes += m_limits.uploadPayloadBytes;
        uploadWorker(client, state);
    });
}
