/*
 * Shows the current playback session to the desktop over D-Bus as an MPRIS player, and turns the
 * desktop's commands into calls on that session. attach() follows a session's signals, takes a
 * snapshot of its properties and claims a bus name; detach() undoes all of it, so the name is held
 * only while a session is attached. In between, each change goes through publishChanges(), which
 * compares the properties with the snapshot in m_published and sends only the differences. A
 * non-empty m_busName means that both object and name are registered.
 */
#include "mpris_service.h"

#include "mpris_player_adaptor.h"
#include "mpris_root_adaptor.h"

#include "player/playback_engine.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUrl>

namespace {

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");

// Within a movie, positions come and go in microseconds.
qlonglong toUs(std::chrono::milliseconds value)
{
    return qlonglong(value.count()) * 1000;
}

// The player's own Back rules may first close a dialog, the info panel or the overlay.
constexpr int kBackSteps = 4;

} // namespace

MprisService::MprisService(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    // QtDBus finds the adaptors as children of this object when it is registered with
    // ExportAdaptors; being children, they are also deleted with it.
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService()
{
    unregisterFromBus();
}

// A null or already attached session changes nothing. Another one replaces the current session,
// and if it is already disposed, nothing stays attached.
void MprisService::attach(PlaybackSession* session)
{
    if (!session || session == m_session)
        return;
    detach();
    if (session->disposed())
        return;
    m_session = session;
    // The engine may first appear, or be replaced, with a state change, so it is connected before
    // the new values are published.
    m_connections.append(connect(session, &PlaybackSession::stateChanged, this, [this] {
        connectEngine();
        publishChanges();
    }));
    m_connections.append(connect(session, &PlaybackSession::finished, this, &MprisService::detach));
    m_connections.append(connect(session, &QObject::destroyed, this, &MprisService::detach));
    connectEngine();
    // The snapshot comes before registration: clients read the full state themselves when the name
    // appears, and later signals carry only what differs from it.
    m_published = playerProperties();
    registerOnBus();
}

// Connections go first, so the old session can no longer call back. Forgetting the engine lets
// connectEngine() connect it afresh after the next attach().
void MprisService::detach()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_engineSeen = nullptr;
    m_session = nullptr;
    m_published.clear();
    unregisterFromBus();
}

// Called on each state change; m_engineSeen keeps one engine from being connected twice, which
// would publish twice per change.
void MprisService::connectEngine()
{
    PlaybackEngine* engine = m_session ? m_session->engine() : nullptr;
    if (!engine || engine == m_engineSeen)
        return;
    m_engineSeen = engine;
    m_connections.append(connect(engine, &PlaybackEngine::changed, this, &MprisService::publishChanges));
}

// The object is registered before the name, so a client that sees the name finds the object behind
// it. If both names are refused, the object is withdrawn and m_busName stays empty; playback goes
// on without the bus. With process id 4242 the second name ends in ".instance4242".
void MprisService::registerOnBus()
{
    if (!m_busName.isEmpty() || !m_bus.isConnected())
        return;
    if (!m_bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return;
    QString name = QString::fromLatin1(kBusName);
    if (!m_bus.registerService(name)) {
        // Another program of this id (another profile) has the plain name.
        name += QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
        if (!m_bus.registerService(name)) {
            m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
            return;
        }
    }
    m_busName = name;
}

void MprisService::unregisterFromBus()
{
    if (m_busName.isEmpty())
        return;
    m_bus.unregisterService(m_busName);
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
    m_busName.clear();
}

QString MprisService::playbackStatus() const
{
    if (!m_session || m_session->disposed() || !m_session->engine())
        return QStringLiteral("Stopped");
    if (m_session->failed())
        return QStringLiteral("Stopped");
    return m_session->engine()->playing() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

// The id follows the item's index: index 3 gives "/org/corvel_player/item/3". setPosition()
// compares against it.
QString MprisService::trackId() const
{
    if (!m_session)
        return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
    return QStringLiteral("/org/corvel_player/item/") + QString::number(m_session->index());
}

QVariantMap MprisService::metadata() const
{
    QVariantMap data;
    if (!m_session || m_session->disposed())
        return data;
    const PlayItem& item = m_session->item();
    data.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId())));
    data.insert(QStringLiteral("xesam:title"), item.title);
    QString picture = item.logo;
    if (item.saved) {
        if (picture.isEmpty())
            picture = item.saved->image();
        // An episode: its series' name, where the desktop shows the artist.
        if (item.saved->kind() == QLatin1String("series") && !item.saved->name().isEmpty()) {
            // MPRIS defines the artist as a list of strings, the album as a single string.
            data.insert(QStringLiteral("xesam:artist"), QStringList{item.saved->name()});
            data.insert(QStringLiteral("xesam:album"), item.saved->name());
        }
    }
    const QUrl pictureUrl(picture);
    // A plain file path has no scheme and is left out, as is any scheme other than these three.
    if (pictureUrl.isValid() && (pictureUrl.scheme() == QLatin1String("http") || pictureUrl.scheme() == QLatin1String("https")
                                 || pictureUrl.scheme() == QLatin1String("file")))
        data.insert(QStringLiteral("mpris:artUrl"), picture);
    // Live streams and items whose duration is not known yet carry no length.
    if (!m_session->live() && m_session->engine()) {
        const auto duration = m_session->engine()->duration();
        if (duration.count() > 0)
            data.insert(QStringLiteral("mpris:length"), toUs(duration));
    }
    return data;
}

qlonglong MprisService::positionUs() const
{
    if (!m_session || m_session->live() || !m_session->engine())
        return 0;
    return toUs(m_session->engine()->position());
}

// Looks at the number of items, not at the index, so it stays true on the last item.
bool MprisService::canGoNext() const
{
    return m_session && m_session->items().size() > 1;
}

bool MprisService::canSeek() const
{
    return m_session && !m_session->live() && m_session->engine() && m_session->engine()->duration().count() > 0;
}

// Position is not among them: MPRIS clients read it when they need it, and it is not announced
// through PropertiesChanged.
QVariantMap MprisService::playerProperties() const
{
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPlay()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

void MprisService::publishChanges()
{
    if (m_busName.isEmpty())
        return;
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        // After an item change that leaves the status alone, Metadata differs but PlaybackStatus
        // does not, so only the former is sent.
        if (m_published.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    m_published = now;
    if (changed.isEmpty())
        return;
    // QtDBus does not send PropertiesChanged for adaptor properties by itself, so the signal is
    // built here: interface, changed values, and an empty list of invalidated names.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

void MprisService::raise()
{
    if (m_raise)
        m_raise();
}

void MprisService::quit()
{
    if (m_quit)
        m_quit();
}

// Toggles only when not playing, so a repeated Play does not pause; pause() is the mirror image.
void MprisService::play()
{
    if (m_session && m_session->engine() && !m_session->engine()->playing())
        playPause();
}

void MprisService::pause()
{
    if (m_session && m_session->engine() && m_session->engine()->playing())
        playPause();
}

void MprisService::playPause()
{
    if (!m_session || !m_session->engine() || m_session->disposed())
        return;
    // As the player's play key does: the engine toggles, the overlay shows what happened.
    m_session->playOrPause();
}

void MprisService::stop()
{
    // A close request may end the session and delete it, hence the QPointer checked before each
    // further step.
    QPointer<PlaybackSession> session = m_session;
    for (int step = 0; step < kBackSteps && session && !session->disposed(); ++step)
        session->requestClose();
}

void MprisService::next()
{
    if (m_session)
        m_session->stepItem(1);
}

void MprisService::previous()
{
    if (m_session)
        m_session->stepItem(-1);
}

void MprisService::seek(qlonglong offsetUs)
{
    // The offset may be negative. Whole milliseconds are kept: 1500999 µs becomes 1500 ms.
    if (canSeek())
        m_session->seekBy(std::chrono::milliseconds(offsetUs / 1000));
}

void MprisService::setPosition(const QString& trackId, qlonglong positionUs)
{
    // A request made for an earlier item carries that item's id and is dropped. canSeek() also
    // guarantees the session and engine used below.
    if (!canSeek() || trackId != this->trackId() || positionUs < 0)
        return;
    const auto target = std::chrono::milliseconds(positionUs / 1000);
    // A target past the end is ignored rather than clamped: with a duration of 60000 ms, 60001000
    // µs does nothing, while 60000000 µs still seeks.
    if (target > m_session->engine()->duration())
        return;
    m_session->engine()->seek(target);
}
