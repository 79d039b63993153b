/*
 * Holds the guide of the playlist in use and answers reads from its database file. A change of
 * account sets the playlist, which opens the stored file; the catalogue's channel list then
 * arrives and is matched to the guide's channels on the background pool, and reads find programmes
 * through the two maps this fills. A finished download goes the same way, its reader waiting in
 * m_nextReader until the matching is done. m_generation counts playlist changes and matchings, so
 * that a late result is dropped.
 */
#include "guide_store.h"

#include "models/live_stream.h"
#include "services/account_store.h"
#include "services/app_state.h"
#include "services/background_pool.h"
#include "services/catalog_source.h"
#include "services/guide/guide_reader.h"
#include "services/settings.h"
#include "services/task_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimeZone>

Q_LOGGING_CATEGORY(lcGuide, "corvel.guide")

namespace {

// Both the interval of the timer and the time a failed fetch holds back the next automatic one.
constexpr int kStaleCheckMs = 15 * 60 * 1000;

QDateTime utc(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// The start is passed apart from p because programmes() may have moved it to the end of the
// programme before.
GuideProgramme toProgramme(const QString& streamId, const GuideReader::Programme& p, qint64 start, qint64 shift)
{
    return GuideProgramme{streamId, utc(start + shift), utc(p.stop + shift), p.title, p.description};
}

} // namespace

GuideStore::GuideStore(QString folder, Preferences* preferences, const NetworkContext* network, QObject* parent)
    : GuideData(parent), m_folder(std::move(folder)), m_preferences(preferences), m_network(network)
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/guide");
    QDir().mkpath(m_folder);
    m_staleCheck.setInterval(kStaleCheckMs);
    connect(&m_staleCheck, &QTimer::timeout, this, &GuideStore::refreshIfStale);
}

GuideStore::~GuideStore()
{
    // Deleted while the store's members still exist; as a child it would otherwise go only in
    // ~QObject, after them.
    delete m_download;
}

// Seconds added to stored times for display: the user's corrections plus the source's own shift,
// which counts as 0 once the source is gone. With +60 for the playlist, -15 for the channel and 60
// from the source: 45 * 60 + 3600 = 6300.
qint64 GuideStore::shift(const QString& streamId) const
{
    const std::shared_ptr<CatalogSource> source = m_client.lock();
    return m_offsets.shiftSeconds(streamId) + (source ? qint64(source->guideShiftMinutes(streamId)) * 60 : 0);
}

// The id is percent-encoded so that any character in it stays within one file name: "a/b" becomes
// "a%2Fb" and not a folder.
QString GuideStore::pathFor(const QString& playlistId) const
{
    return m_folder + QStringLiteral("/guide-") + QString::fromLatin1(QUrl::toPercentEncoding(playlistId))
           + QStringLiteral(".sqlite");
}

// ---- reading -----------------------------------------------------------------------------

bool GuideStore::hasChannel(const QString& streamId) const
{
    return m_reader && m_rows.contains(streamId);
}

QList<GuideProgramme> GuideStore::programmes(const QString& streamId, const QDateTime& from, const QDateTime& to) const
{
    QList<GuideProgramme> out;
    const auto row = m_rows.constFind(streamId);
    if (!m_reader || row == m_rows.cend() || !(from < to))
        return out;
    // The window asked for is in shown time, the file in stored time, so the shift is taken off
    // here and added back in toProgramme(). With a shift of 3600, 20:00 to 22:00 is read as 19:00
    // to 21:00.
    const qint64 offset = shift(streamId);
    const qint64 begin = from.toSecsSinceEpoch() - offset;
    const qint64 end = to.toSecsSinceEpoch() - offset;
    QList<GuideReader::Programme> stored;
    try {
        stored = m_reader->programmes(row.value(), begin, end);
    } catch (const SqliteError& e) {
        qCWarning(lcGuide) << "reading the guide failed:" << e.what();
        return out;
    }
    // By start: one that overlaps the one before it starts when that one ends.
    qint64 previousEnd = std::numeric_limits<qint64>::min();
    for (const GuideReader::Programme& p : stored) {
        // For 10:00-11:00, 10:15-10:45 and 10:30-11:30, the second is wholly covered and dropped,
        // and the third becomes 11:00-11:30.
        const qint64 start = std::max(p.start, previousEnd);
        if (start >= p.stop)
            continue;
        previousEnd = p.stop;
        // The reader also returns programmes from before the window, as their ends decide where
        // later ones start. They are left out only here, after previousEnd has taken them into
        // account.
        if (p.stop > begin && start < end)
            out.append(toProgramme(streamId, p, start, offset));
    }
    return out;
}

QList<GuideProgramme> GuideStore::search(const QString& query, int limit) const
{
    QList<GuideProgramme> out;
    if (!m_reader || limit <= 0 || m_streamOfRow.isEmpty())
        return out;
    QList<GuideReader::Programme> found;
    try {
        const qint64 now = m_clock ? m_clock().toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
        // Channels without a stream are refused inside the reader's search, so they do not use up
        // the limit.
        found = m_reader->search(query, now, limit,
                                 [this](qint64 channel) { return m_streamOfRow.contains(channel); });
    } catch (const SqliteError& e) {
        qCWarning(lcGuide) << "searching the guide failed:" << e.what();
        return out;
    }
    out.reserve(found.size());
    for (const GuideReader::Programme& p : found) {
        const QString streamId = m_streamOfRow.value(p.channel);
        // The shift is looked up for each result, since it differs from channel to channel.
        out.append(toProgramme(streamId, p, p.start, shift(streamId)));
    }
    return out;
}

int GuideStore::channelOffsetMinutes(const QString& streamId) const
{
    return m_offsets.channelMinutes(streamId);
}

void GuideStore::setChannelOffsetMinutes(const QString& streamId, int minutes)
{
    // The value is rounded first, so a change smaller than the step may leave everything as it was
    // and send no signal.
    if (m_offsets.setChannelMinutes(streamId, minutes))
        emit guideChanged();
}

void GuideStore::setPlaylistOffsetMinutes(int minutes)
{
    if (m_offsets.setPlaylistMinutes(minutes))
        emit guideChanged();
}

// Invalid when no guide is open or its file has no import time; refreshIfStale() then treats the
// guide as due.
QDateTime GuideStore::importedAt() const
{
    return m_reader && m_reader->importedAt() > 0 ? utc(m_reader->importedAt()) : QDateTime();
}

// ---- the guide in use --------------------------------------------------------------------

void GuideStore::setPlaylist(const QString& playlistId)
{
    // The same playlist is taken up again when it has no open reader, which gives its file another
    // try.
    if (playlistId == m_playlistId && (m_reader || playlistId.isEmpty()))
        return;
    // Worked out before the id and the reader are replaced below.
    const bool changed = m_playlistId != playlistId || m_reader;
    m_playlistId = playlistId;
    m_offsets = playlistId.isEmpty() ? GuideOffsets() : GuideOffsets(m_preferences, playlistId);
    m_catalog.clear();
    m_rows.clear();
    m_streamOfRow.clear();
    m_reader.reset();
    m_nextReader.reset();
    // A matching still running for the previous playlist finds another number when it ends and
    // drops its result.
    ++m_generation;
    if (m_download && m_downloadPlaylist != playlistId) {
        // Another playlist's fetch: it ends here, its file stays as it was.
        delete m_download;
        m_download = nullptr;
        qCInfo(lcGuide) << "guide fetch stopped: another playlist is in use";
    }
    // A failure of the previous playlist must not hold back the first fetch of this one.
    m_last = LastResult();
    if (!playlistId.isEmpty()) {
        // The part file is removed only when no download is left: one still running for this
        // playlist is writing to it.
        const QString path = pathFor(playlistId);
        // What a killed import left behind.
        if (!m_download)
            QFile::remove(path + GuideImporter::partSuffix());
        open(path);
    }
    if (changed)
        emit guideChanged();
    emit statusChanged();
}

void GuideStore::open(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    try {
        m_reader = GuideReader::open(path);
    } catch (const SqliteError& e) {
        // A damaged or older file: it is replaced by the next fetch.
        qCWarning(lcGuide) << "the stored guide cannot be read:" << e.what();
        m_reader.reset();
    }
    // After setPlaylist() the catalogue is empty, so no matching starts here; it does once
    // setCatalogChannels() brings the list.
    rematch();
}

void GuideStore::setCatalogChannels(QList<ChannelMatcher::CatalogChannel> channels)
{
    m_catalog = std::move(channels);
    rematch();
}

// Links catalogue streams to guide rows anew, after a change of catalogue or of file. The maps and
// the reader in use stay as they are until the background result arrives, so reads go on
// meanwhile.
void GuideStore::rematch()
{
    const int generation = ++m_generation;
    // With no catalogue there is nothing to match, so the new file is taken into use at once.
    if (m_nextReader && m_catalog.isEmpty()) {
        m_reader = std::move(m_nextReader);
        emit guideChanged();
        return;
    }
    if ((!m_reader && !m_nextReader) || m_catalog.isEmpty()) {
        // The signal is sent only if there were links to lose.
        if (!m_rows.isEmpty()) {
            m_rows.clear();
            m_streamOfRow.clear();
            emit guideChanged();
        }
        return;
    }
    // The guide's channels are read and matched on the background pool, over a connection of
    // its own to the same file.
    const QString path = pathFor(m_playlistId);
    auto* watcher = new QFutureWatcher<ChannelMatcher::Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Rows belong to one file and one catalogue; an outdated result would tie streams to the
        // wrong channels. The watcher is already set to be deleted, so this return leaks nothing.
        if (generation != m_generation)
            return;
        ChannelMatcher::Result result = watcher->result();
        // The reader and the rows change in the same call, since row numbers mean something only
        // in the file they were read from.
        if (m_nextReader)
            m_reader = std::move(m_nextReader);
        m_rows = std::move(result.rows);
        m_streamOfRow.clear();
        // Several streams may share a row. The first in the catalogue's order stands for it in
        // searches: if streams 11 and 12 both have row 3, a search reports 11, while programmes()
        // answers for both. Walking the catalogue, not the hash, keeps that choice stable.
        for (const ChannelMatcher::CatalogChannel& c : std::as_const(m_catalog)) {
            const auto row = m_rows.constFind(c.streamId);
            if (row != m_rows.cend() && !m_streamOfRow.contains(row.value()))
                m_streamOfRow.insert(row.value(), c.streamId);
        }
        qCInfo(lcGuide).nospace() << "guide channels matched: " << m_rows.size() << " of " << m_catalog.size()
                                  << " (by guide id " << result.byId << ", by name " << result.byName
                                  << ", by normalised name " << result.byNormalisedName << ")";
        emit guideChanged();
        emit statusChanged();
    });
    // The task gets copies of the path and the catalogue and touches no member, as a reader serves
    // one thread at a time. If the file cannot be read, the empty result leaves every stream
    // without a guide.
    watcher->setFuture(runInBackground([path, catalog = m_catalog]() {
        try {
            const std::unique_ptr<GuideReader> reader = GuideReader::open(path);
            return ChannelMatcher::match(reader->channels(), catalog);
        } catch (const SqliteError& e) {
            qCWarning(lcGuide) << "reading the guide's channels failed:" << e.what();
            return ChannelMatcher::Result();
        }
    }));
}

// ---- fetching ----------------------------------------------------------------------------

void GuideStore::attach(AppState* state, Settings* settings)
{
    m_state = state;
    m_settings = settings;
    if (!state)
        return;
    connect(state->accountStore(), &AccountStore::currentChanged, this, &GuideStore::onCurrentChanged);
    m_staleCheck.start();
    // The signal tells only of later changes, so the account already in use is taken up here.
    onCurrentChanged();
}

void GuideStore::onCurrentChanged()
{
    if (!m_state)
        return;
    setPlaylist(m_state->currentId().value_or(QString()));
    const std::shared_ptr<CatalogSource>& api = m_state->source();
    if (!api || api == m_client.lock())
        return;
    m_client = api;
    // The catalogue's channel list (cached by the source: the Live screen asks for the same).
    const QString playlist = m_playlistId;
    // The list may arrive after the user has moved to another playlist; the id captured here
    // tells, and the list is then ignored.
    runFor(this, api->liveStreams(), [this, playlist](const QList<LiveStream>& streams) {
        if (playlist != m_playlistId)
            return;
        QList<ChannelMatcher::CatalogChannel> channels;
        channels.reserve(streams.size());
        for (const LiveStream& s : streams)
            channels.append({s.id(), s.name(), s.epgChannelId()});
        setCatalogChannels(std::move(channels));
        // A source that reads its list first (M3U) knows its guide's address only now.
        refreshIfStale();
    });
    // A source that already knows its address need not wait for the list. If this starts a
    // download, the call made when the list arrives finds m_download set and does nothing.
    refreshIfStale();
}

void GuideStore::refreshIfStale()
{
    if (!m_state || !m_state->source() || m_state->source()->guideAddress().isEmpty() || m_download
        || m_playlistId.isEmpty())
        return;
    // With a limit of 24 hours, a guide imported 23 hours ago (82800 s, under 86400) is kept.
    const int maxAgeHours = m_settings ? m_settings->guideMaxAgeHours() : Settings::kDefaultGuideMaxAgeHours;
    const QDateTime imported = importedAt();
    if (imported.isValid() && imported.secsTo(QDateTime::currentDateTimeUtc()) < qint64(maxAgeHours) * 3600)
        return;
    // A fetch that failed in this run is not repeated before the next check.
    if (m_last.known && !m_last.ok && m_last.when.secsTo(QDateTime::currentDateTimeUtc()) < kStaleCheckMs / 1000)
        return;
    refresh();
}

// Fetches whatever the guide's age or the last failure; those checks belong to refreshIfStale().
void GuideStore::refresh()
{
    if (!m_state || !m_state->source() || m_playlistId.isEmpty())
        return;
    const QString address = m_state->source()->guideAddress();
    if (!address.isEmpty())
        startImport(QUrl(address));
}

void GuideStore::importFrom(const QUrl& url)
{
    startImport(url);
}

void GuideStore::startImport(const QUrl& url)
{
    // One download at a time: a request made while one runs is dropped, not queued.
    if (m_playlistId.isEmpty() || m_download)
        return;
    GuideImporter::Options options;
    options.language = m_settings ? m_settings->language() : QStringLiteral("en");
    options.now = QDateTime::currentSecsSinceEpoch();
    // Remembered apart from m_playlistId, which may change during the download; setPlaylist()
    // compares the two to decide whether to stop it.
    m_downloadPlaylist = m_playlistId;
    m_bytes = 0;
    m_programmes = 0;
    m_download = new GuideDownload(m_network, url, pathFor(m_playlistId), options, this);
    connect(m_download, &GuideDownload::progress, this, [this](qint64 bytes, qint64 programmes) {
        m_bytes = bytes;
        m_programmes = programmes;
        emit statusChanged();
    });
    // Connected before start(), so that no result is missed however early it comes.
    connect(m_download, &GuideDownload::finished, this, &GuideStore::onImportFinished);
    qCInfo(lcGuide) << "guide fetch started";
    m_download->start();
    emit statusChanged();
}

void GuideStore::onImportFinished(const GuideDownload::Result& result)
{
    // Cleared before any signal goes out, so that a listener may start another fetch. The object
    // is emitting the signal handled here, hence deleteLater() and not delete.
    GuideDownload* download = std::exchange(m_download, nullptr);
    download->deleteLater();
    m_bytes = result.bytes;
    m_programmes = result.programmes;
    m_last.known = true;
    m_last.ok = result.ok;
    m_last.failure = result.failure;
    m_last.httpStatus = result.httpStatus;
    m_last.detail = result.error;
    // refreshIfStale() counts its wait after a failure from this moment.
    m_last.when = QDateTime::currentDateTimeUtc();
    m_last.programmes = result.programmes;
    m_last.channels = result.channels;
    if (!result.ok) {
        qCWarning(lcGuide).noquote() << "guide fetch failed, the stored guide is kept:" << result.error;
        emit statusChanged();
        return;
    }
    qCInfo(lcGuide).nospace() << "guide stored: " << result.programmes << " programmes on " << result.channels
                              << " channels, " << result.bytes << " bytes received";
    if (m_downloadPlaylist == m_playlistId) {
        // The new file is in place. The old one stays in use (its reader keeps it open) until
        // the new one's channels are matched; then both change at once.
        try {
            m_nextReader = GuideReader::open(pathFor(m_playlistId));
        } catch (const SqliteError& e) {
            qCWarning(lcGuide) << "the new guide cannot be read:" << e.what();
        }
        rematch();
    }
    emit statusChanged();
}
