// Drive-through in panel mode: the real corvel-player, configured for a provider panel by its
// configuration file, on an X display of its own, against two local providers over loopback.
// The first one is also the panel. Nobody types anything into the sign-in screen: the panel
// assigns a playlist to the device's MAC and the program signs in by itself; a channel plays;
// then the panel moves the playlist to the second provider (a backup host) and the program
// follows at its next periodic check, so the next channel comes from there.
#include "e2e_harness.h"
#include "e2e_picture.h"
#include "prerequisite.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace e2e;

namespace {

const QString kPanelKey = QStringLiteral("drive-through-panel-key");
// The periodic assignment check, as the configuration file sets it (a minute by default),
// and how long a loaded machine may take to follow it.
constexpr int kSyncIntervalS = 5;
constexpr int kSyncLimitMs = 60'000;

QList<QJsonObject> panelRequests(const Provider& provider, const QString& action)
{
    QList<QJsonObject> out;
    for (const QJsonObject& r : provider.requests())
        if (r.value(QStringLiteral("path")).toString() == QLatin1String("/api.php")
            && r.value(QStringLiteral("action")).toString() == action)
            out.append(r);
    return out;
}

// Changes the provider's panel while it runs (POST /__panel with a JSON document); true when
// the panel took it.
bool changePanel(const Provider& provider, const QJsonObject& change)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(provider.port()));
    if (!socket.waitForConnected(5000))
        return false;
    const QByteArray body = QJsonDocument(change).toJson(QJsonDocument::Compact);
    socket.write("POST /__panel HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.startsWith("HTTP/1.0 200") || answer.startsWith("HTTP/1.1 200");
}

// One playlist of reseller 1 on host 1, as the panel assigns it.
QJsonObject assignedPlaylist(const QString& server)
{
    return {{QStringLiteral("id"), 7},           {QStringLiteral("title"), QStringLiteral("Living room")},
            {QStringLiteral("server"), server},  {QStringLiteral("username"), QStringLiteral("demo")},
            {QStringLiteral("password"), QStringLiteral("demo")}, {QStringLiteral("dns_id"), 1},
            {QStringLiteral("rid"), 1},          {QStringLiteral("backups"), QJsonArray()}};
}

QJsonObject assignTo(const QString& mac, const QString& server)
{
    return {{QStringLiteral("assign"), QJsonObject{{mac, QJsonArray{assignedPlaylist(server)}}}},
            {QStringLiteral("resellers"),
             QJsonObject{{QStringLiteral("1"),
                          QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                      {QStringLiteral("hosts"),
                                       QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                                              {QStringLiteral("url"), server},
                                                              {QStringLiteral("backups"), QJsonArray()}}}}}}}}};
}

// The stored playlists, each as its JSON object.
QJsonArray accounts(const Profile& profile) { return profile.jsonText(QStringLiteral("accounts")).toArray(); }

QString storedServer(const Profile& profile, const QString& id)
{
    for (const QJsonValue& a : accounts(profile))
        if (a[QStringLiteral("id")].toString() == id)
            return a[QStringLiteral("server")].toString();
    return {};
}

} // namespace

class TestPanelDriveThrough : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void signsInByItselfOnceAssigned();
    void playsAChannel();
    void followsTheMoveToABackupHost();

private:
    void dumpOnFailure();

    Harness m_harness;
    XDisplay m_display;
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<Provider> m_home;
    std::unique_ptr<Provider> m_backup;
    std::unique_ptr<Player> m_player;
    QString m_mac;
    QString m_playlistId;
    QString m_streamId;
};

void TestPanelDriveThrough::initTestCase()
{
    const QString missing = m_harness.missingTools();
    if (!missing.isEmpty())
        CORVEL_MISSING(missing);
    QString error;
    QVERIFY2(Harness::setUp(m_display, false, &error), qPrintable(error));
}

void TestPanelDriveThrough::cleanupTestCase()
{
    m_player.reset();
    m_home.reset();
    m_backup.reset();
    m_display.stop();
}

void TestPanelDriveThrough::cleanup()
{
    if (QTest::currentTestFailed())
        dumpOnFailure();
}

void TestPanelDriveThrough::dumpOnFailure()
{
    Harness::dumpFailure(m_display, QStringLiteral("panel-") + QString::fromLatin1(QTest::currentTestFunction()),
                         {m_home.get(), m_backup.get()}, {m_player.get()});
}

void TestPanelDriveThrough::signsInByItselfOnceAssigned()
{
    QString error;
    m_profile = std::make_unique<Profile>(QStringLiteral("panel"));
    m_home = std::make_unique<Provider>(QStringLiteral("home"), m_profile->root(), m_harness.mediaDir());
    m_backup = std::make_unique<Provider>(QStringLiteral("backup"), m_profile->root(), m_harness.mediaDir());
    QVERIFY2(m_home->start({QStringLiteral("--panel-key"), kPanelKey}, &error), qPrintable(error));
    QVERIFY2(m_backup->start({}, &error), qPrintable(error));

    // The provider ships the player configured for its panel: the configuration file.
    const QString confPath = m_profile->path("config") + QStringLiteral("/corvel-player/panel.conf");
    QVERIFY(QDir().mkpath(QFileInfo(confPath).absolutePath()));
    QFile conf(confPath);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("# the local panel\nurls = " + m_home->base().toUtf8() + "\nkey = " + kPanelKey.toUtf8()
               + "\nsync_interval_s = " + QByteArray::number(kSyncIntervalS) + "\n");
    conf.close();
    // English, left to right (the direct-mode drive-through covers the default Arabic).
    QVERIFY(m_profile->setText(QStringLiteral("language"), QStringLiteral("en")));

    m_player = std::make_unique<Player>(*m_profile, m_display);
    QVERIFY2(m_player->start(&error), qPrintable(error));
    QVERIFY2(m_player->waitForWindow(30000, &error), qPrintable(error));
    QVERIFY2(m_player->waitForFocus(QStringLiteral("loginScreen")), qPrintable(m_player->lastError()));

    // The sign-in screen asks the panel for this device's playlists: nothing is assigned yet.
    QTRY_VERIFY2_WITH_TIMEOUT(!panelRequests(*m_home, QStringLiteral("device")).isEmpty(),
                              "the program never asked the panel for its playlists", 30000);
    const QJsonObject device = panelRequests(*m_home, QStringLiteral("device")).first();
    QCOMPARE(device.value(QStringLiteral("status")).toInt(), 200);
    m_mac = device[QStringLiteral("query")][QStringLiteral("mac")].toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^([0-9a-f]{2}:){4}[0-9a-f]{2}$")).match(m_mac).hasMatch(),
             qPrintable(m_mac));
    // The application key never reaches the log in the clear; the panel accepted it.
    QCOMPARE(device[QStringLiteral("query")][QStringLiteral("k")].toString(), QStringLiteral("***"));
    QVERIFY(accounts(*m_profile).isEmpty());

    // The provider assigns a playlist to that MAC; the program signs in to it by itself.
    QVERIFY(changePanel(*m_home, assignTo(m_mac, m_home->base())));
    m_playlistId = QStringLiteral("panel-7");
    QTRY_COMPARE_WITH_TIMEOUT(m_profile->text(QStringLiteral("currentAccount")), m_playlistId, 60000);
    const QJsonArray stored = accounts(*m_profile);
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first()[QStringLiteral("server")].toString(), m_home->base());
    QCOMPARE(stored.first()[QStringLiteral("name")].toString(), QStringLiteral("Living room"));
    QCOMPARE(stored.first()[QStringLiteral("fromPanel")].toBool(), true);
    // The sign-in went to the playlist's Xtream server with its credentials.
    bool authenticated = false;
    for (const QJsonObject& r : m_home->requests())
        authenticated = authenticated
            || (r.value(QStringLiteral("path")).toString() == QLatin1String("/player_api.php")
                && r.value(QStringLiteral("action")).toString().isEmpty() && r.value(QStringLiteral("auth")).toBool());
    QVERIFY(authenticated);
    // The home shell replaces the sign-in screen.
    QVERIFY2(m_player->waitForFocus(QStringLiteral("tab_home")), qPrintable(m_player->lastError()));
}

void TestPanelDriveThrough::playsAChannel()
{
    QVERIFY2(m_player && m_player->isRunning() && !m_playlistId.isEmpty(),
             "needs the player signed in by signsInByItselfOnceAssigned");

    // Home tab → Live; up into the category column, on to the channel list, Enter plays.
    QVERIFY2(m_player->keys({m_profile->forwardKey()}) && m_player->waitForFocus(QStringLiteral("tab_live"))
                 && m_player->keys({QStringLiteral("Return")}),
             qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(hasListAnswer(*m_home, QStringLiteral("get_live_streams")),
                              "the Live section never asked for its channels", 30000);
    QVERIFY2(m_player->keys({QStringLiteral("Up")}) && m_player->waitForFocus(QStringLiteral("categoryPane"))
                 && m_player->keys({m_profile->forwardKey()}) && m_player->waitForFocus(QStringLiteral("channelList"))
                 && m_player->keys({QStringLiteral("Return")}),
             qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!liveRequests(*m_home).isEmpty(), "no /live/ stream request reached the home host",
                              30000);
    const QJsonObject stream = liveRequests(*m_home).first();
    QCOMPARE(stream.value(QStringLiteral("auth")).toBool(), true);
    QString seen;
    QVERIFY2(waitForMovingPicture(m_display, *m_player, 30000, &seen), qPrintable(seen));
    m_streamId = livePath().match(stream.value(QStringLiteral("path")).toString()).captured(1);
    QVERIFY(liveRequests(*m_backup).isEmpty());

    QVERIFY2(m_player->waitForFocus(QStringLiteral("player")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->keys({QStringLiteral("Escape")}), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->waitForFocus(QStringLiteral("channelList")), qPrintable(m_player->lastError()));
}

void TestPanelDriveThrough::followsTheMoveToABackupHost()
{
    QVERIFY2(m_player && m_player->isRunning() && !m_streamId.isEmpty(),
             "needs the player of playsAChannel, back on the channel list");

    // The provider moves the playlist (and its reseller's host) to the backup. Nobody touches
    // the player: its periodic check takes the new address into the stored playlist.
    QVERIFY(changePanel(*m_home, assignTo(m_mac, m_backup->base())));
    QTRY_COMPARE_WITH_TIMEOUT(storedServer(*m_profile, m_playlistId), m_backup->base(), kSyncLimitMs);
    QCOMPARE(accounts(*m_profile).size(), 1);
    QCOMPARE(m_profile->text(QStringLiteral("currentAccount")), m_playlistId);
    QVERIFY(m_player->isRunning());

    // The same channel again now streams from the backup host, signed in as before.
    const qsizetype homeStreams = liveRequests(*m_home).size();
    QVERIFY2(m_player->waitForFocus(QStringLiteral("channelList")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->keys({QStringLiteral("Return")}), qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!liveRequests(*m_backup).isEmpty(), "the channel was never asked of the backup host",
                              30000);
    const QJsonObject stream = liveRequests(*m_backup).first();
    QCOMPARE(livePath().match(stream.value(QStringLiteral("path")).toString()).captured(1), m_streamId);
    QCOMPARE(stream.value(QStringLiteral("auth")).toBool(), true);
    QString seen;
    QVERIFY2(waitForMovingPicture(m_display, *m_player, 30000, &seen), qPrintable(seen));
    QCOMPARE(liveRequests(*m_home).size(), homeStreams);
    QVERIFY2(m_player->waitForFocus(QStringLiteral("player")), qPrintable(m_player->lastError()));
    QVERIFY(m_player->isRunning());
}

QTEST_GUILESS_MAIN(TestPanelDriveThrough)
#include "tst_panel_drive_through.moc"
