// The desktop's media controls over D-Bus (on a private session bus) against a player
// screen with the real engine playing generated pictures: the name is there only while a
// player is open, the properties follow playback and pausing, and PlayPause, Next and
// SetPosition sent over the bus act on the player.
#include "mpris_service.h"

#include "player/playback_engine.h"
#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "services/settings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace std::chrono_literals;

namespace {

// The names are spelled out here as a desktop client would use them, so a change on the service's
// side shows up as a failing call.
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.corvel-player");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Collects the PropertiesChanged signals the client sees.
class ChangeLog : public QObject
{
    Q_OBJECT

public:
    QList<QVariantMap> changes;

public slots:
    // The signal's first argument names the interface whose properties changed, and those of other
    // interfaces on the same object are dropped. The parameter types must match the SLOT() string
    // used when subscribing, as that connection is resolved at run time.
    void onChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface == kPlayer)
            changes.append(changed);
    }
};

} // namespace

// Client and service share this process and its main thread but hold separate connections to a
// private dbus-daemon, so each call really travels over the bus. A test attaches the service to a
// player's session, reads properties and sends calls as the client, then checks both the answers
// and the player. Playback and bus traffic are asynchronous, so most checks poll.
class TestMpris : public QObject
{
    Q_OBJECT

    QProcess m_daemon;
    QString m_address;
    QTemporaryDir m_dir;

    // Looks up the connection that initTestCase registered under this name; constructing the
    // object opens nothing new.
    QDBusConnection client() const { return QDBusConnection(QStringLiteral("mpris-client")); }

    // Reads one property through the standard Properties interface and unwraps the D-Bus variant
    // around the value. An error reply gives an invalid QVariant, so a polling check simply tries
    // again.
    QVariant property(const QString& interface, const QString& name) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("Get"));
        call << interface << name;
        // BlockWithGui keeps the event loop turning while the call waits. The service answers on
        // this same thread, so a plain blocking call would stop it from replying until the
        // timeout.
        const QDBusMessage reply = client().call(call, QDBus::BlockWithGui);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // A map inside a variant arrives still marshalled as a QDBusArgument and has to be streamed
    // out. If the property can't be read, the map is empty. Each call asks the service again, so
    // polling sees new values.
    QVariantMap metadata() const
    {
        const QVariant value = property(kPlayer, QStringLiteral("Metadata"));
        QVariantMap map;
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> map;
        return map;
    }

    // The item's length in whole seconds (the last frame ends a little before the round figure).
    int lengthSeconds() const { return int(qRound(metadata().value(QStringLiteral("mpris:length")).toLongLong() / 1e6)); }

    // True means that the service sent a normal reply, not that the player has acted yet; callers
    // check the effect separately. The arguments' QVariant types decide the D-Bus signature, so
    // they must match the method exactly.
    bool callPlayer(const QString& method, const QVariantList& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kPlayer, method);
        call.setArguments(arguments);
        return client().call(call, QDBus::BlockWithGui).type() == QDBusMessage::ReplyMessage;
    }

    // Asks the bus daemon who owns the name instead of asking the service, so it also works while
    // no service is registered.
    bool nameOnBus() const { return client().interface()->isServiceRegistered(kService).value(); }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QFAIL("needs the X display that the test command starts");
        QVERIFY(m_dir.isValid());
        // The environment is set before a test creates an engine, and the cache goes to a
        // directory that is removed with the test object.
        qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("CORVEL_MPV_AO", "null");
        // A private bus: never the user's session or its media widgets.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon (package dbus) is needed");
        // The daemon prints its address on standard output once it is ready, so waiting for that
        // line also waits for the bus. With --nofork it stays a child of this process, which lets
        // cleanupTestCase end it.
        QVERIFY(m_daemon.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // Two named connections make two peers on the bus: the tests call through the first, while
        // the service is built on the second.
        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("mpris-client")).isConnected());
        QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("mpris-service")).isConnected());
    }

    void cleanupTestCase()
    {
        // Both connections are closed while the daemon still runs, and work left in the global
        // thread pool gets up to 20 seconds to finish before the daemon is ended.
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-service"));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }

    void noBusRegistersNothing()
    {
        // No connection was registered under this name, so the object is a disconnected one.
        // Attaching a session to it must do no harm and leave the bus name empty.
        MprisService service(QDBusConnection(QStringLiteral("no-such-bus")));
        Settings settings;
        Navigator navigator;
        AppContext context;
        context.settings = &settings;
        context.navigator = &navigator;
        PlayItem item;
        item.title = QStringLiteral("A");
        item.url = QStringLiteral("av://lavfi:testsrc=size=160x120:rate=25:d=5");
        auto* player = new PlayerScreen(context, {item}, 0, false);
        navigator.push(player);
        service.attach(player->session());
        QVERIFY(service.busName().isEmpty());
    }

    void movieFollowsPlaybackAndAnswersCalls()
    {
        MprisService service(QDBusConnection(QStringLiteral("mpris-service")));
        // Declared after the service but captured by reference in its callback, so the flag is
        // only meaningful while this test function runs.
        bool raised = false;
        service.setRaise([&raised] { raised = true; });
        QVERIFY(!nameOnBus());

        ChangeLog log;
        // Subscribed before the service takes the name, so that no early change is missed; QtDBus
        // follows a well-known name to whoever owns it later.
        QVERIFY(client().connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"), &log,
                                 SLOT(onChanged(QString, QVariantMap, QStringList))));

        Settings settings;
        Navigator navigator;
        navigator.resize(640, 360);
        // A page below the player gives the navigator something to return to, which is why the
        // depth at the end is 1.
        navigator.push(new QWidget);

        // Two episodes of a series: Next moves to the second.
        QList<PlayItem> items;
        // The lengths differ, 40 + 10 = 50 seconds and 40 + 20 = 60, so the reported length alone
        // tells which episode is current.
        for (int i = 1; i <= 2; ++i) {
            PlayItem item;
            item.title = QStringLiteral("Episode %1").arg(i);
            item.url = QStringLiteral("av://lavfi:testsrc=size=160x120:rate=25:d=%1").arg(40 + i * 10);
            item.progressKey = QStringLiteral("episode:%1").arg(i);
            // The series title and cover set here are what the metadata must show as artist and
            // art address, while the title comes from the item itself.
            item.saved = SavedItem(QStringLiteral("series"), QStringLiteral("7"), QStringLiteral("The Series"),
                                   QStringLiteral("http://127.0.0.1:9/cover.jpg"), QJsonObject());
            items.append(item);
        }
        AppContext context;
        context.settings = &settings;
        context.navigator = &navigator;
        QPointer<PlayerScreen> player = new PlayerScreen(context, items, 0, false);
        navigator.push(player);
        // The window is shown with the picture in it, as the program shows the player.
        navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        // The name is expected on the bus as soon as attach() returns, so the next check does not
        // poll.
        service.attach(player->session());
        QVERIFY(nameOnBus());
        QTRY_VERIFY_WITH_TIMEOUT(player->session()->started(), 20000);

        QTRY_COMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
        QVariantMap data = metadata();
        QCOMPARE(data.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Episode 1"));
        QCOMPARE(data.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("The Series")});
        QCOMPARE(data.value(QStringLiteral("mpris:artUrl")).toString(), QStringLiteral("http://127.0.0.1:9/cover.jpg"));
        // Polled with fresh metadata rather than taken from the copy above, as the length may
        // become known only after playback has begun.
        QTRY_COMPARE(lengthSeconds(), 50);
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), true);
        QCOMPARE(property(kPlayer, QStringLiteral("CanSeek")).toBool(), true);
        QCOMPARE(property(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("corvel-player"));
        QTRY_VERIFY(property(kPlayer, QStringLiteral("Position")).toLongLong() > 0);

        // PlayPause over the bus pauses the real engine, and the desktop hears of it.
        QVERIFY(callPlayer(QStringLiteral("PlayPause")));
        QTRY_VERIFY(!player->session()->engine()->playing());
        QTRY_COMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        // The log holds each change separately, and a map without PlaybackStatus yields an empty
        // string that does not match. Looking through the whole log also finds a signal that came
        // before this check.
        QTRY_VERIFY(std::any_of(log.changes.cbegin(), log.changes.cend(), [](const QVariantMap& change) {
            return change.value(QStringLiteral("PlaybackStatus")).toString() == QLatin1String("Paused");
        }));
        // Two reads in a row must agree: a paused position stands still rather than running on
        // with the clock.
        const qlonglong pausedAt = property(kPlayer, QStringLiteral("Position")).toLongLong();
        QCOMPARE(property(kPlayer, QStringLiteral("Position")).toLongLong(), pausedAt);

        // SetPosition for the current item moves within it.
        const QDBusObjectPath track = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
        // SetPosition has to name the track it is meant for, so the identifier is taken from the
        // current metadata instead of being assumed.
        QVERIFY(!track.path().isEmpty());
        // Positions are 64-bit microseconds: 30'000'000 is 30 seconds, inside the 50-second
        // episode. The qlonglong is needed because a plain int would be sent as a 32-bit value and
        // not match the method.
        QVERIFY(callPlayer(QStringLiteral("SetPosition"), {QVariant::fromValue(track), qlonglong(30'000'000)}));
        // One second of slack allows for a seek that lands slightly before the requested point.
        QTRY_VERIFY(player->session()->engine()->position() >= 29s);
        // A position for another item is ignored.
        QVERIFY(callPlayer(QStringLiteral("SetPosition"),
                           {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/elsewhere"))), qlonglong(1'000'000)}));

        // Next goes to the next episode.
        QVERIFY(callPlayer(QStringLiteral("Play")));
        QVERIFY(callPlayer(QStringLiteral("Next")));
        // The index counts from 0, so 1 is the second episode; title, length and status must then
        // follow it.
        QTRY_COMPARE(player->session()->index(), 1);
        QTRY_COMPARE(metadata().value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Episode 2"));
        QTRY_COMPARE(lengthSeconds(), 60);
        QTRY_COMPARE(property(kPlayer, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));

        // Raise belongs to the root interface, so the message is built by hand: callPlayer()
        // addresses only the player interface.
        QDBusMessage raise = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.mpris.MediaPlayer2"),
                                                            QStringLiteral("Raise"));
        QCOMPARE(client().call(raise, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        // Can be checked without polling, as the handler runs in this process before its reply
        // reaches the client.
        QVERIFY(raised);

        // Stop leaves the player; the name goes with it.
        QVERIFY(callPlayer(QStringLiteral("Stop")));
        QTRY_VERIFY(!player);
        QTRY_VERIFY(!nameOnBus());
        QCOMPARE(navigator.depth(), 1);
    }

    void liveChannelCannotSeek()
    {
        MprisService service(QDBusConnection(QStringLiteral("mpris-service")));
        Settings settings;
        Navigator navigator;
        navigator.resize(640, 360);
        navigator.push(new QWidget);
        PlayItem channel;
        channel.title = QStringLiteral("News");
        // Without a duration the generated picture never ends, like a broadcast.
        channel.url = QStringLiteral("av://lavfi:testsrc=size=160x120:rate=25");
        channel.logo = QStringLiteral("http://127.0.0.1:9/logo.png");
        AppContext context;
        context.settings = &settings;
        context.navigator = &navigator;
        // The last argument is true here and false for the episodes: it marks the item as live,
        // which the checks on length and seeking below depend on.
        QPointer<PlayerScreen> player = new PlayerScreen(context, {channel}, 0, true);
        navigator.push(player);
        navigator.show();
        QVERIFY(QTest::qWaitForWindowExposed(&navigator));
        service.attach(player->session());
        QTRY_VERIFY_WITH_TIMEOUT(player->session()->started(), 20000);
        const QVariantMap data = metadata();
        QCOMPARE(data.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("News"));
        // A channel has no series cover, so its logo serves as the art.
        QCOMPARE(data.value(QStringLiteral("mpris:artUrl")).toString(), QStringLiteral("http://127.0.0.1:9/logo.png"));
        // The key must be absent altogether; a length of zero would not pass.
        QVERIFY(!data.contains(QStringLiteral("mpris:length")));
        QCOMPARE(property(kPlayer, QStringLiteral("CanSeek")).toBool(), false);
        // With a single item in the list there is nothing to move on to.
        QCOMPARE(property(kPlayer, QStringLiteral("CanGoNext")).toBool(), false);
        // The player is closed from its own side this time, not by Stop over the bus, and the name
        // must disappear just the same.
        player->requestClose();
        QTRY_VERIFY(!nameOnBus());
    }
};

// Builds a full QApplication, which the navigator and player widgets need, before the test object
// is created.
QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
