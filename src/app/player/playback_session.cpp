#include "player/playback_session.h"

#include "player/session_announcer.h"
#include "services/app_state.h"
#include "services/catalog_source.h"
#include "services/guide/guide_data.h"
#include "services/xtream_api.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

// QT_LOGGING_RULES="corvel.playback.debug=true" logs where each item starts to play and where
// it ends (by its index in the list, never by its address: that carries the credentials).
Q_LOGGING_CATEGORY(lcPlayback, "corvel.playback", QtInfoMsg)

constexpr auto kProgressBeyondFailure = 1s;
// A movie or episode whose playback ends closer than this to its length has really ended
// (containers round their length, and the last frame starts before it).
constexpr auto kEndTolerance = 5s;

// Keeps the failover probe and the reopen after it alive while the session may go away.
QCoro::Task<> probeThenReopen(QPointer<PlaybackSession> session, std::shared_ptr<XtreamApi> api,
                              std::function<void()> reopen)
{
    if (api)
        co_await api->probe();
    if (session)
        reopen();
}

// Resolves an archive address, then opens it, unless the session has moved on meanwhile.
// The source is kept alive by `keep` while the answer is awaited.
QCoro::Task<> resolveThenOpen(QPointer<PlaybackSession> session, CatalogSource* source,
                              std::shared_ptr<CatalogSource> keep, StreamRef ref,
                              std::function<bool()> current, std::function<void(QString, QString)> open)
{
    (void)keep;
    QString address;
    QString failure;
    try {
        address = co_await source->resolveArchive(ref);
    } catch (const XtreamException& e) {
        qCInfo(lcPlayback, "archive address not resolved: %s", e.what());
        address.clear();
        failure = e.kind();
    } catch (const std::exception& e) {
        qCInfo(lcPlayback, "archive address not resolved: %s", e.what());
        address.clear();
    } catch (...) {
        address.clear();
    }
    if (session && current())
        open(address, failure);
}

PlaybackSession::EngineFactory& defaultEngineFactory()
{
    static PlaybackSession::EngineFactory factory;
    return factory;
}

// Stores a position read earlier, on a later turn of the event loop.
void saveLater(AppState* appState, const QString& key, std::chrono::milliseconds position,
               std::chrono::milliseconds duration)
{
    QPointer<AppState> state(appState);
    QTimer::singleShot(0, appState, [state, key, position, duration] {
        if (state)
            state->saveProgress(key, position, duration);
    });
}

} // namespace

void PlaybackSession::setDefaultEngineFactory(EngineFactory factory)
{
    defaultEngineFactory() = std::move(factory);
}

PlaybackSession::PlaybackSession(QList<PlayItem> items, int index, bool live, std::optional<Duration> start,
                                 Options options, QObject* parent)
    : QObject(parent)
    , m_items(std::move(items))
    , m_live(live)
    , m_start(start)
    , m_options(std::move(options))
{
    Q_ASSERT(!m_items.isEmpty());
    if (m_items.isEmpty())
        m_items.append(PlayItem{});
    m_index = std::clamp(index, 0, int(m_items.size()) - 1);

    m_saveTimer = makeTimer(false);
    m_stallTimer = makeTimer(true);
    m_retryTimer = makeTimer(true);
    // A reconnection waits its whole delay: a coarse timer may end up to 5 % early.
    m_retryTimer->setTimerType(Qt::PreciseTimer);
    m_infoTimer = makeTimer(false);
    m_ringTimer = makeTimer(true);
    m_pictureGrace = makeTimer(true);
    connect(m_ringTimer, &QTimer::timeout, this, [this] {
        if (!m_disposed)
            emit stateChanged();
    });
    connect(m_pictureGrace, &QTimer::timeout, this, [this] { onPictureShown(); });
    connect(m_saveTimer, &QTimer::timeout, this, [this] { storeProgress(); });
    connect(m_stallTimer, &QTimer::timeout, this, [this] { onFailure(); });
    connect(m_infoTimer, &QTimer::timeout, this, [this] { pollInfo(); });
    connect(m_retryTimer, &QTimer::timeout, this, [this] { onRetryDue(); });
    takeItemTimeline();
}

PlaybackSession::~PlaybackSession()
{
    dispose();
}

QTimer* PlaybackSession::makeTimer(bool singleShot)
{
    auto* timer = new QTimer(this);
    timer->setSingleShot(singleShot);
    return timer;
}

bool PlaybackSession::waiting() const
{
    if (m_awaitingPicture)
        return !m_ringTimer->isActive();
    return m_engine && m_engine->buffering();
}

bool PlaybackSession::hasTrackChoices() const
{
    if (!m_engine)
        return false;
    return m_engine->audioTracks().size() >= 2 || !m_engine->subtitleTracks().isEmpty();
}

std::optional<PlaybackSession::Duration> PlaybackSession::retryDelay() const
{
    if (!m_retryTimer->isActive())
        return std::nullopt;
    return Duration(m_retryTimer->interval());
}

std::optional<PlaybackSession::Duration> PlaybackSession::stallDelay() const
{
    if (!m_stallTimer->isActive())
        return std::nullopt;
    return Duration(m_stallTimer->interval());
}

// ---------------------------------------------------------------------------------------
// Start and end

bool PlaybackSession::createEngine()
{
    if (m_engineCreated || m_disposed)
        return bool(m_engine);
    m_engineCreated = true;
    SessionAnnouncer::instance()->announce(this);

    // The outside player belongs to other platforms: everything plays here.
    m_external = false;
    const EngineOptions& engineOptions = m_options.engine;
    if (m_options.engineFactory)
        m_engine = m_options.engineFactory(engineOptions, m_live);
    else if (defaultEngineFactory())
        m_engine = defaultEngineFactory()(engineOptions, m_live);
    else
        m_engine = PlaybackEngine::create(engineOptions, m_live, m_options.awakeLock);
    if (!m_engine) {
        m_failed = true;
        emit stateChanged();
        return false;
    }
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::errorOccurred, this, [this] { onFailure(); }));
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::changed, this, [this] { onEngineChange(); }));
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::inputEnded, this, [this] { onStreamEnd(false); }));
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::ended, this, [this] { onStreamEnd(true); }));
    m_subs.append(connect(m_engine.get(), &PlaybackEngine::pictureShown, this, [this] { onPictureShown(); }));
    return true;
}

void PlaybackSession::begin()
{
    if (!m_engine || m_disposed)
        return;
    m_saveTimer->start(m_options.timings.saveEvery);
    if (m_timeline.spansProgramme()) {
        // An archive programme starts where asked, else where it was left.
        std::optional<Duration> at = m_start;
        if (!at && m_options.state) {
            if (const std::optional<Progress> saved = m_options.state->progressOf(item().progressKey);
                saved && saved->isInProgress())
                at = saved->position();
        }
        if (at)
            m_timeline.setOpenedAt(m_timeline.origin().addMSecs(at->count()));
        openStream();
        return;
    }
    openStream(m_start);
}

void PlaybackSession::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    for (QTimer* timer : {m_saveTimer, m_retryTimer, m_stallTimer, m_infoTimer, m_ringTimer, m_pictureGrace})
        timer->stop();
    // Read now from the engine that is still alive; stored once the views have gone.
    if (m_engine) {
        const QString key = item().progressKey;
        if (!key.isEmpty() && m_options.state)
            saveLater(m_options.state, key, position(), length());
    }
    for (const QMetaObject::Connection& c : std::as_const(m_subs))
        disconnect(c);
    m_subs.clear();
    if (m_engine)
        m_engine->dispose();
    emit finished();
}

// ---------------------------------------------------------------------------------------
// Playback

void PlaybackSession::openStream(std::optional<Duration> start, bool isRetry)
{
    if (m_disposed || !m_engine)
        return;
    m_retryTimer->stop();
    m_failed = false;
    m_failureKey.clear();
    if (!isRetry) {
        m_attempts = 0;
        m_reconnecting = false;
        m_resumeAt = start.value_or(Duration{0});
    } else {
        // The reopened stream counts its position from where it starts; progress past
        // the failure is measured from there (a live channel starts again at zero).
        m_failedAt = start.value_or(Duration{0});
    }
    m_started = false;
    // Until the picture comes, the views keep the item's name up; the ring joins it when
    // the wait goes on.
    m_awaitingPicture = true;
    m_ringTimer->start(m_options.timings.ringAfter);
    m_pictureGrace->stop();
    // Each open gets its own stall watchdog: the next change event starts it when the
    // engine buffers (an earlier item's or attempt's watchdog does not carry over).
    m_stallTimer->stop();
    m_wasBuffering = false;
    m_streamEnded = false;

    // A catalogue stream opens at its address on the server in use now; an address given as
    // it is was formed on one of the playlist's servers and moves onto that one.
    const std::shared_ptr<CatalogSource> current = m_options.state ? m_options.state->source() : nullptr;
    const std::shared_ptr<XtreamApi> api = m_options.state ? m_options.state->api() : nullptr;
    CatalogSource* source = m_options.source ? m_options.source : current.get();
    const QString url = item().url;
    const quint64 generation = ++m_openGeneration;
    const bool quiet = std::exchange(m_quietOpen, false);
    if (m_timeline.active() && item().ref && source) {
        // The archive from where the timeline's open starts; the address may take a request
        // (the form the server answers with), so the engine opens once it is known.
        StreamRef ref = *item().ref;
        ref.archiveStart = m_timeline.openedAt();
        ref.archiveMinutes = m_timeline.minutesFrom(ref.archiveStart, now());
        QPointer<PlaybackSession> self(this);
        resolveThenOpen(
            self, source, current, ref, [self, generation] { return self && !self->m_disposed && self->m_openGeneration == generation; },
            [self](const QString& address, const QString& failure) {
                // The server answers neither address form: retrying cannot help, and the
                // viewer is told why.
                if (failure == XtreamException::ArchiveUnavailable) {
                    self->failNow(failure);
                    return;
                }
                if (address.isEmpty()) {
                    self->onFailure();
                    return;
                }
                self->m_engine->open(address, std::nullopt, self->headersOf(self->item()));
            });
        if (m_disposed)
            return;
        emit stateChanged();
        emit activity();
        return;
    }
    QString address = url;
    if (item().ref) {
        StreamRef ref = *item().ref;
        ref.archiveStart = QDateTime();
        ref.archiveMinutes = 0;
        address = source ? source->resolve(ref) : QString();
    } else if (api && !PlaybackEngine::isLocalFile(url)) {
        address = api->rebase(url);
    }
    const std::optional<SavedItem> saved = item().saved;
    if (m_route && !address.isEmpty() && !PlaybackEngine::isLocalFile(address))
        address = m_route(address);
    m_engine->open(address, start, headersOf(item()));
    if (m_disposed)
        return;
    if (!isRetry && !quiet && saved && m_options.state)
        m_options.state->addRecent(*saved);
    emit stateChanged();
    emit activity();
}

StreamHeaders PlaybackSession::headersOf(const PlayItem& item) const
{
    if (!item.ref)
        return {};
    const std::shared_ptr<CatalogSource> current = m_options.state ? m_options.state->source() : nullptr;
    const CatalogSource* source = m_options.source ? m_options.source : current.get();
    return source ? source->requestHeaders(*item.ref) : StreamHeaders();
}

void PlaybackSession::onEngineChange()
{
    if (m_disposed || !m_engine)
        return;
    const bool buffering = m_engine->buffering();
    if (buffering != m_wasBuffering) {
        m_wasBuffering = buffering;
        m_stallTimer->stop();
        if (buffering)
            m_stallTimer->start(m_started ? m_options.timings.stallAfterStart : m_options.timings.stallBeforeStart);
    }
    const Duration position = m_engine->position();
    if (!buffering && position > Duration{0}) {
        if (!m_started) {
            matchFrameRate();
            m_started = true;
            if (m_awaitingPicture)
                m_pictureGrace->start(m_options.timings.pictureGrace);
            qCDebug(lcPlayback, "playing item %d from %lld ms", m_index, qlonglong(position.count()));
        }
        m_resumeAt = position;
        // What is still buffered after the stream ended plays on without ending anything.
        if ((m_failed || m_reconnecting) && !m_streamEnded && position > m_failedAt + kProgressBeyondFailure) {
            m_retryTimer->stop();
            m_failed = false;
            m_failureKey.clear();
            m_reconnecting = false;
            m_attempts = 0;
        }
    }
    emit stateChanged();
}

void PlaybackSession::failNow(const QString& reason)
{
    if (m_disposed || m_failed)
        return;
    m_stallTimer->stop();
    m_retryTimer->stop();
    m_reconnecting = false;
    m_failed = true;
    m_failureKey = reason;
    m_awaitingPicture = false;
    m_ringTimer->stop();
    m_pictureGrace->stop();
    emit stateChanged();
}

void PlaybackSession::onFailure()
{
    if (m_disposed || m_failed || !m_engine)
        return;
    m_stallTimer->stop();
    // Paused live TV resumes from the archive: what its connection does meanwhile is moot.
    if (m_livePausedAt.isValid())
        return;
    m_failedAt = m_engine->position();
    if (m_attempts < 5) {
        m_retryRestart = restartAt();
        // The archive reconnects at the programme position reached: a new open from there.
        if (m_timeline.active() && !m_awaitingPicture)
            m_timeline.setOpenedAt(m_timeline.playingAt(m_engine->position()));
        m_reconnecting = true;
        m_retryTimer->stop();
        m_retryTimer->start(m_options.timings.retryStep * (2 * m_attempts + 2));
    } else {
        m_reconnecting = false;
        m_failed = true;
        m_awaitingPicture = false;
        m_ringTimer->stop();
        m_pictureGrace->stop();
    }
    emit stateChanged();
}

void PlaybackSession::onRetryDue()
{
    if (m_disposed || !m_reconnecting)
        return;
    ++m_attempts;
    const std::optional<Duration> restart = m_retryRestart;
    QPointer<PlaybackSession> self(this);
    // The probe may move the playlist to a backup server; the reopen then goes through
    // rebase onto it. It never fails.
    probeThenReopen(self, m_options.state ? m_options.state->api() : nullptr, [self, restart] {
        if (self && !self->m_disposed && self->m_reconnecting)
            self->openStream(restart, true);
    });
}

void PlaybackSession::onPictureShown()
{
    if (m_disposed || !m_awaitingPicture)
        return;
    m_awaitingPicture = false;
    m_ringTimer->stop();
    m_pictureGrace->stop();
    emit pictureShown();
    emit stateChanged();
}

void PlaybackSession::onStreamEnd(bool playbackEnded)
{
    if (m_disposed || !m_engine || m_streamEnded)
        return;
    if (m_livePausedAt.isValid())
        return;
    if (m_timeline.active()) {
        const Duration at = m_engine->position();
        if (m_timeline.reachedEnd(at, now())) {
            m_streamEnded = true;
            if (m_timeline.behindLive(at, now()) <= ArchiveTimeline::kLiveTolerance)
                backToLive();
            else
                advanceProgramme();
            return;
        }
        // An archive answer is a file: its input ends once read, which ends nothing.
        if (!playbackEnded)
            return;
    } else if (!m_live) {
        // A file's input ends normally once it is read; only where playback stops counts.
        if (!playbackEnded)
            return;
        const Duration duration = m_engine->duration();
        if (duration <= Duration{0} || m_engine->position() + kEndTolerance >= duration) {
            qCDebug(lcPlayback, "item %d ended at %lld ms", m_index, qlonglong(m_engine->position().count()));
            emit itemEnded();
            return;  // the real end: the last frame stays
        }
    }
    m_streamEnded = true;
    onFailure();
}

std::optional<PlaybackSession::Duration> PlaybackSession::restartAt() const
{
    if (m_live)
        return std::nullopt;
    if (m_engine && m_engine->position() > Duration{0})
        return m_engine->position();
    if (m_resumeAt > Duration{0})
        return m_resumeAt;
    return std::nullopt;
}

void PlaybackSession::retryNow()
{
    openStream(restartAt());
}

void PlaybackSession::requestClose()
{
    if (!m_disposed)
        emit closeWanted();
}

void PlaybackSession::matchFrameRate()
{
    // Display refresh-rate matching belongs to other platforms: the display mode stays as
    // it is, whatever the setting holds.
    (void)m_options.frameRate;
}

void PlaybackSession::storeProgress()
{
    const QString key = item().progressKey;
    if (key.isEmpty() || !m_engine || !m_options.state)
        return;
    m_options.state->saveProgress(key, position(), length());
}

void PlaybackSession::reopen()
{
    if (m_disposed || !m_engine)
        return;
    m_quietOpen = true;
    openStream(m_live ? std::nullopt : restartAt());
}

void PlaybackSession::stepItem(int delta)
{
    const int count = int(m_items.size());
    if (count <= 1 || m_disposed)
        return;
    playIndex(((m_index + delta) % count + count) % count);
}

void PlaybackSession::playIndex(int index)
{
    if (m_disposed || index < 0 || index >= m_items.size() || index == m_index)
        return;
    storeProgress();
    // The channel left plays live when it comes back.
    if (m_items[m_index].ref && m_items[m_index].ref->isArchive()) {
        m_items[m_index].ref->archiveStart = QDateTime();
        m_items[m_index].ref->archiveMinutes = 0;
        m_items[m_index].progressKey.clear();
    }
    m_previousIndex = m_index;
    m_index = index;
    takeItemTimeline();
    openStream();
}

namespace {

// Whether two items play the same stream (an archive programme is another one).
bool sameStream(const PlayItem& a, const PlayItem& b)
{
    if (a.ref && b.ref)
        return !a.ref->isArchive() && !b.ref->isArchive() && a.ref->kind == b.ref->kind && a.ref->id == b.ref->id;
    return !a.ref && !b.ref && !a.url.isEmpty() && a.url == b.url;
}

int indexOfStream(const QList<PlayItem>& items, const PlayItem& item)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (sameStream(items.at(i), item))
            return int(i);
    }
    return -1;
}

}  // namespace

void PlaybackSession::replacePlayList(QList<PlayItem> items, int index)
{
    if (m_disposed || index < 0 || index >= items.size())
        return;
    const PlayItem& current = m_items.at(m_index);
    if (sameStream(current, items.at(index))) {
        // The channel on screen is in the new list: it plays on, the list changes under it.
        const PlayItem* left = m_previousIndex >= 0 && m_previousIndex < m_items.size() ? &m_items.at(m_previousIndex) : nullptr;
        const int previous = left ? indexOfStream(items, *left) : -1;
        // Keep what the open item carries now (an archive programme, its resume key).
        items[index] = current;
        m_items = std::move(items);
        m_index = index;
        m_previousIndex = previous == index ? -1 : previous;
        emit playListChanged();
        emit stateChanged();
        return;
    }
    storeProgress();
    PlayItem left = current;
    if (left.ref && left.ref->isArchive()) {
        left.ref->archiveStart = QDateTime();
        left.ref->archiveMinutes = 0;
        left.progressKey.clear();
    }
    const int previous = indexOfStream(items, left);
    m_items = std::move(items);
    m_previousIndex = previous == index ? -1 : previous;
    m_index = index;
    emit playListChanged();
    takeItemTimeline();
    openStream();
}

bool PlaybackSession::recall()
{
    if (m_previousIndex < 0 || m_previousIndex >= m_items.size() || m_disposed)
        return false;
    playIndex(m_previousIndex);
    return true;
}

void PlaybackSession::seekBySeconds(int seconds)
{
    seekBy(Duration(qint64(seconds) * 1000));
}

void PlaybackSession::seekBy(Duration delta)
{
    if (!m_engine || m_disposed)
        return;
    if (m_timeline.active() || m_livePausedAt.isValid()) {
        seekTo(position() + delta);
        return;
    }
    Duration target = m_engine->position() + delta;
    if (target < Duration{0})
        target = Duration{0};
    const Duration duration = m_engine->duration();
    if (duration > Duration{0} && target > duration)
        target = duration;
    m_engine->seek(target);
    emit activity();
}

void PlaybackSession::seekTo(Duration position)
{
    if (m_disposed)
        return;
    if (m_livePausedAt.isValid() && m_engine) {
        // Paused live TV resumes at the point chosen between the pause and now.
        ArchiveTimeline shifted = ArchiveTimeline::shifted(m_livePausedAt);
        const Duration last = shifted.length(now());
        shifted.setOpenedAt(m_livePausedAt.addMSecs(std::clamp(position, Duration{0}, last).count()));
        m_timeline = shifted;
        m_livePausedAt = QDateTime();
        m_quietOpen = true;
        openStream();
        emit activity();
        return;
    }
    if (m_timeline.active() && m_engine) {
        const ArchiveTimeline::Seek seek = m_timeline.seekTo(position, m_awaitingPicture ? Duration{0} : m_engine->duration(), now());
        if (!seek.reopen) {
            m_engine->seek(seek.engineTarget);
        } else {
            // Outside what this open holds: the archive from the new start.
            m_timeline.setOpenedAt(seek.reopenAt);
            m_quietOpen = true;
            openStream();
        }
        emit activity();
        return;
    }
    if (m_engine)
        m_engine->seek(position);
    emit activity();
}

void PlaybackSession::playOrPause()
{
    if (m_disposed)
        return;
    if (m_livePausedAt.isValid()) {
        // Resumes where live TV was paused, from the archive.
        m_timeline = ArchiveTimeline::shifted(m_livePausedAt);
        m_livePausedAt = QDateTime();
        m_quietOpen = true;
        openStream();
        return;
    }
    if (m_engine && !m_timeline.active() && hasArchive() && m_engine->playing() && !m_awaitingPicture) {
        m_livePausedAt = now();
        m_retryTimer->stop();
        m_stallTimer->stop();
        m_reconnecting = false;
        m_failed = false;
        m_failureKey.clear();
        m_engine->playOrPause();
        emit stateChanged();
        emit activity();
        return;
    }
    if (m_engine)
        m_engine->playOrPause();
    emit activity();
}

// ---------------------------------------------------------------------------------------
// The archive

QDateTime PlaybackSession::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc();
}

void PlaybackSession::takeItemTimeline()
{
    m_livePausedAt = QDateTime();
    PlayItem& current = m_items[m_index];
    if (!current.ref || !current.ref->isArchive()) {
        m_timeline = ArchiveTimeline();
        return;
    }
    const QDateTime start = current.programmeStart.isValid() ? current.programmeStart : current.ref->archiveStart;
    const QDateTime end = current.programmeEnd.isValid()
                              ? current.programmeEnd
                              : current.ref->archiveStart.addSecs(qint64(current.ref->archiveMinutes) * 60);
    m_timeline = ArchiveTimeline::programme(start, end);
    m_timeline.setOpenedAt(current.ref->archiveStart.toUTC());
    // Resume positions are kept per programme; the channel's own entries stay live ones.
    current.progressKey = ArchiveTimeline::progressKey(current.ref->id, m_timeline.origin());
}

bool PlaybackSession::hasArchive() const
{
    return m_live && item().ref && item().archiveDays > 0;
}

PlaybackSession::Duration PlaybackSession::position() const
{
    if (m_livePausedAt.isValid())
        return Duration{0};
    const Duration engine = m_engine && !m_awaitingPicture ? m_engine->position() : Duration{0};
    if (m_timeline.active())
        return m_timeline.position(engine);
    return m_engine ? m_engine->position() : Duration{0};
}

PlaybackSession::Duration PlaybackSession::length() const
{
    if (m_livePausedAt.isValid())
        return Duration(std::max<qint64>(0, m_livePausedAt.msecsTo(now())));
    if (m_timeline.active())
        return m_timeline.length(now());
    return m_engine ? m_engine->duration() : Duration{0};
}

QDateTime PlaybackSession::playingAt() const
{
    if (m_livePausedAt.isValid())
        return m_livePausedAt;
    if (!m_timeline.active())
        return QDateTime();
    return m_timeline.playingAt(m_engine && !m_awaitingPicture ? m_engine->position() : Duration{0});
}

std::optional<PlaybackSession::Duration> PlaybackSession::behindLive() const
{
    const QDateTime at = playingAt();
    if (!at.isValid())
        return std::nullopt;
    return Duration(std::max<qint64>(0, at.msecsTo(now())));
}

void PlaybackSession::playProgramme(const GuideProgramme& programme)
{
    if (m_disposed || !m_live || !item().ref || !programme.start.isValid())
        return;
    storeProgress();
    PlayItem& current = m_items[m_index];
    current.ref->archiveStart = programme.start.toUTC();
    current.ref->archiveMinutes = int((programme.start.secsTo(programme.end) + 59) / 60);
    current.programmeStart = programme.start.toUTC();
    current.programmeEnd = programme.end.toUTC();
    takeItemTimeline();
    m_quietOpen = true;
    openStream();
}

bool PlaybackSession::startOver()
{
    if (m_disposed || !hasArchive() || !m_options.guide)
        return false;
    const QDateTime at = now();
    const QString channel = item().epgId.isEmpty() ? item().ref->id : item().epgId;
    for (const GuideProgramme& p : m_options.guide->programmes(channel, at, at.addSecs(1))) {
        if (p.isOn(at)) {
            playProgramme(p);
            return true;
        }
    }
    return false;
}

void PlaybackSession::advanceProgramme()
{
    const QDateTime end = m_timeline.programmeEnd();
    const QString channel = item().epgId.isEmpty() ? (item().ref ? item().ref->id : QString()) : item().epgId;
    // The programme that follows; one that has not started yet is live TV.
    const auto playNext = [this, end](const QList<GuideProgramme>& programmes) {
        for (const GuideProgramme& p : programmes) {
            if (p.start <= end && p.end > end && p.start < now()) {
                qCDebug(lcPlayback, "item %d: the next programme from the archive", m_index);
                playProgramme(p);
                return;
            }
        }
        backToLive();
    };
    if (!m_timeline.spansProgramme() || channel.isEmpty()) {
        backToLive();
        return;
    }
    if (m_options.guide && m_options.guide->hasChannel(channel)) {
        playNext(m_options.guide->programmes(channel, end, end.addSecs(60)));
        return;
    }
    // Without a stored guide for the channel, the server's own listing of its past programmes.
    const std::shared_ptr<CatalogSource> current = m_options.state ? m_options.state->source() : nullptr;
    CatalogSource* source = m_options.source ? m_options.source : current.get();
    if (!source) {
        backToLive();
        return;
    }
    const int index = m_index;
    QPointer<PlaybackSession> self(this);
    QCoro::connect(source->archiveProgrammes(channel), this,
                   [self, index, current, playNext](const QList<GuideProgramme>& programmes) {
                       if (self && !self->m_disposed && self->m_index == index)
                           playNext(programmes);
                   });
}

void PlaybackSession::backToLive()
{
    if (m_disposed || (!m_timeline.active() && !m_livePausedAt.isValid()))
        return;
    storeProgress();
    PlayItem& current = m_items[m_index];
    if (current.ref && current.ref->isArchive()) {
        current.ref->archiveStart = QDateTime();
        current.ref->archiveMinutes = 0;
        current.progressKey.clear();
        current.programmeStart = QDateTime();
        current.programmeEnd = QDateTime();
    }
    m_timeline = ArchiveTimeline();
    m_livePausedAt = QDateTime();
    m_quietOpen = true;
    openStream();
}

// ---------------------------------------------------------------------------------------
// Stream information

void PlaybackSession::setInfoPolling(bool on)
{
    m_infoTimer->stop();
    ++m_infoGeneration;
    m_infoPolling = on && !m_disposed;
    if (!m_infoPolling)
        return;
    pollInfo();
    m_infoTimer->start(m_options.timings.infoPoll);
}

void PlaybackSession::pollInfo()
{
    if (!m_engine || !m_infoPolling)
        return;
    auto poll = [](QPointer<PlaybackSession> self, PlaybackEngine* engine, quint64 generation) -> QCoro::Task<> {
        QVariantMap info;
        try {
            info = co_await engine->streamInfo();
        } catch (...) {
            info.clear();
        }
        if (!self || self->m_disposed || !self->m_infoPolling || self->m_infoGeneration != generation)
            co_return;
        self->m_info = info;
        emit self->infoChanged();
    };
    poll(QPointer<PlaybackSession>(this), m_engine.get(), m_infoGeneration);
}
