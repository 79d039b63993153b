/*
 * Turns a playlist address into records: the bytes come from the network or a local file, are
 * inflated when compressed, read by M3uReader and, if the list is whole, saved for the next start.
 * fetch() runs that full path, while readCache() runs only the reading step on the saved bytes.
 * Both end in outcomeOf(), which decides what counts as success. Disk reads, inflating and parsing
 * run in background lambdas that work on copies of the members, so the coroutines on the UI thread
 * only wait for them. Failures travel as short codes in Outcome.
 */
#include "m3u_loader.h"

#include "models/stream_decompressor.h"
#include "services/background_pool.h"
#include "services/network_context.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcM3u, "corvel.m3u")

namespace {

bool isLocal(const QUrl& address)
{
    return address.isLocalFile() || address.scheme().isEmpty();
}

QString localPath(const QUrl& address)
{
    return address.isLocalFile() ? address.toLocalFile() : address.toString(QUrl::PreferLocalFile);
}

// Inflates a gzip (or xz) body; plain bytes come back as they are. Empty with failure set when
// the compressed body is corrupt or cut.
QByteArray inflated(QByteArray bytes, QString* failure)
{
    // The xz literal is split in two because "\xFD7" would be read as one longer hex escape. A
    // body under two bytes cannot hold either signature and passes through as plain.
    if (bytes.size() < 2 || !((uchar(bytes[0]) == 0x1f && uchar(bytes[1]) == 0x8b) || bytes.startsWith("\xFD" "7zXZ")))
        return bytes;
    QByteArray out;
    bool tooLarge = false;
    // The limit is checked before each append, so a small file that expands enormously cannot grow
    // out past kMaxBytes. tooLarge tells that stop apart from a corrupt stream, as both end in the
    // same branch below.
    StreamDecompressor decompressor([&](const char* data, size_t size) {
        if (out.size() + qsizetype(size) > M3uLoader::kMaxBytes) {
            tooLarge = true;
            return false;
        }
        out.append(data, qsizetype(size));
        return true;
    });
    if (!decompressor.feed(bytes.constData(), size_t(bytes.size())) || !decompressor.finish()) {
        *failure = tooLarge ? QStringLiteral("tooLarge") : QStringLiteral("truncated");
        return QByteArray();
    }
    return out;
}

// The playlist pointer is set only when the reader reports no error and no cut, and Outcome::ok()
// rests on that pointer alone. A list cut halfway therefore has error None but failure "truncated"
// and no playlist, which keeps fetch() from caching it.
M3uLoader::Outcome outcomeOf(M3uReadResult result)
{
    M3uLoader::Outcome outcome;
    outcome.error = result.error;
    outcome.reason = result.reason;
    outcome.duplicates = result.duplicates;
    if (!result.ok())
        outcome.failure = M3uReader::errorName(result.error);
    else if (result.truncated)
        outcome.failure = QStringLiteral("truncated");
    else
        outcome.playlist = std::make_shared<const M3uPlaylist>(std::move(result.playlist));
    return outcome;
}

} // namespace

M3uLoader::M3uLoader(QUrl address, QString cacheFile, const NetworkContext* network)
    : m_address(std::move(address)), m_cacheFile(std::move(cacheFile)), m_network(network)
{
    if (!m_network) {
        m_ownNetwork = std::make_unique<NetworkContext>();
        m_network = m_ownNetwork.get();
    }
}

// The manager is deleted here, before the members go, so a context owned by this loader is still
// alive when its manager is destroyed.
M3uLoader::~M3uLoader()
{
    delete m_manager;
}

QString M3uLoader::loggable(const QUrl& address)
{
    if (isLocal(address))
        return QStringLiteral("a local file");
    return address.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// The file's modification time stands for the fetch time. That holds because fetch() rewrites the
// file only after a list read whole; a failed fetch leaves the old time in place.
QDateTime M3uLoader::cachedAt() const
{
    const QFileInfo info(m_cacheFile);
    return info.exists() ? info.lastModified().toUTC() : QDateTime();
}

QCoro::Task<M3uLoader::Outcome> M3uLoader::readCache()
{
    const QString path = m_cacheFile;
    const QUrl base = m_address;
    if (!QFileInfo::exists(path)) {
        Outcome none;
        none.failure = QStringLiteral("noCache");
        co_return none;
    }
    // The lambda runs on another thread, so it takes copies and never touches the loader. No
    // inflating is needed: fetch() saves the body after it was inflated.
    QFuture<Outcome> reading = runInBackground([path, base]() {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Outcome failed;
            failed.failure = QStringLiteral("noCache");
            failed.reason = file.errorString();
            return failed;
        }
        return outcomeOf(M3uReader::read(file.readAll(), base));
    });
    Outcome outcome = co_await reading;
    co_return outcome;
}

// failure and reason point into the caller's frame, which stays alive because fetch() awaits this
// call. An empty failure means that the returned bytes may be used.
QCoro::Task<QByteArray> M3uLoader::download(QString* failure, QString* reason)
{
    if (!m_manager)
        m_manager = m_network->createManager();
    QNetworkRequest request(m_address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60'000);
    QNetworkReply* reply = m_manager->get(request);
    bool tooLarge = false;
    // The body is taken piece by piece as it arrives: one copy of tens of megabytes at the end
    // would hold the UI thread up for longer than a frame.
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &tooLarge, &body]() {
        if (body.isEmpty()) {
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > 0 && length <= kMaxBytes)
                body.reserve(qsizetype(length));
        }
        body.append(reply->readAll());
        if (body.size() > kMaxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    co_await qCoro(reply).waitForFinished(std::chrono::minutes(10));
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked before the reply's own error: abort() sets one too, and the oversized list would
    // otherwise be reported as "network". The shift turns bytes into MB, 209715200 >> 20 being
    // 200.
    if (tooLarge) {
        *failure = QStringLiteral("tooLarge");
        *reason = QStringLiteral("the list is larger than %1 MB").arg(kMaxBytes >> 20);
        co_return QByteArray();
    }
    // For an HTTP error only the status is given as the reason, such as "HTTP 404", because Qt's
    // text for it names the address.
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        *failure = QStringLiteral("network");
        *reason = status >= 400 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
        co_return QByteArray();
    }
    body.append(reply->readAll());
    co_return body;
}

QCoro::Task<M3uLoader::Outcome> M3uLoader::fetch()
{
    QByteArray bytes;
    QString failure, reason;
    const bool local = isLocal(m_address);
    // A file is read on the background pool with the rest: tens of megabytes from a disk take
    // longer than a frame.
    if (!local)
        bytes = co_await download(&failure, &reason);
    if (!failure.isEmpty()) {
        qCWarning(lcM3u) << "playlist from" << loggable(m_address) << "failed:" << failure << reason;
        Outcome failed;
        failed.failure = failure;
        failed.reason = reason;
        co_return failed;
    }
    // An empty path tells the background lambda that the bytes were downloaded; otherwise it reads
    // the file itself. The base of a local list is made absolute, so it does not depend on the
    // working directory later.
    const QString path = local ? localPath(m_address) : QString();
    const QUrl base = local ? QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()) : m_address;
    const QString cacheFile = m_cacheFile;
    QFuture<Outcome> reading = runInBackground([bytes = std::move(bytes), path, base, cacheFile]() mutable {
        if (!path.isEmpty()) {
            QFile file(path);
            Outcome failed;
            if (!file.open(QIODevice::ReadOnly)) {
                failed.failure = QStringLiteral("network");
                failed.reason = file.errorString();
                return failed;
            }
            if (file.size() > kMaxBytes) {
                failed.failure = QStringLiteral("tooLarge");
                failed.reason = QStringLiteral("the list is larger than %1 MB").arg(kMaxBytes >> 20);
                return failed;
            }
            bytes = file.readAll();
        }
        QString inflateFailure;
        QByteArray body = inflated(std::move(bytes), &inflateFailure);
        if (!inflateFailure.isEmpty()) {
            Outcome failed;
            failed.failure = inflateFailure;
            failed.reason = QStringLiteral("the compressed list is cut or corrupt");
            return failed;
        }
        // A second handle on the same shared bytes, not a deep copy; it keeps them for the cache
        // file after body has been moved into the reader. Failing to write that file does not
        // change the outcome: the list is still returned and the old cache stays.
        const QByteArray raw = body;
        Outcome read = outcomeOf(M3uReader::read(std::move(body), base));
        if (read.ok()) {
            QDir().mkpath(QFileInfo(cacheFile).absolutePath());
            QSaveFile file(cacheFile);
            if (file.open(QIODevice::WriteOnly) && file.write(raw) == raw.size())
                file.commit();
            else
                file.cancelWriting();
        }
        return read;
    });
    Outcome outcome = co_await reading;
    if (!outcome.ok())
        qCWarning(lcM3u) << "playlist from" << loggable(m_address) << (outcome.failure == QLatin1String("network") ? "failed:" : "not taken:")
                         << outcome.failure << outcome.reason;
    co_return outcome;
}
