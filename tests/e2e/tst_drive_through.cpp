// Drive-through: the real corvel-player, on an X display of its own, driven by real key events
// (xdotool through XTEST) against the local fake provider over loopback. Every process the test
// starts (Xvfb, providers, the player, the demo sign-in) is stopped by its own pid.
//
// Steps share one player: sign in by keyboard, open Live and play a channel, find a movie by
// typing, leave it and resume it from Home, then watch two episodes of a series in a row.
// Failover and the download of a movie run in profiles of their own.
#include "e2e_harness.h"
#include "e2e_picture.h"
#include "prerequisite.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace e2e;

namespace {

const QString kUserAgent = QStringLiteral("CorvelPlayer/1.0");

QString streamIdOf(const QJsonObject& request)
{
    return livePath().match(request.value(QStringLiteral("path")).toString()).captured(1);
}

// "/movie/<user>/***/<id>.<ext>" and "/series/<user>/***/<episode id>.<ext>".
const QRegularExpression kMoviePath(QStringLiteral("^/movie/demo/\\*\\*\\*/(\\d+)\\.\\w+$"));
const QRegularExpression kEpisodePath(QStringLiteral("^/series/demo/\\*\\*\\*/(\\d+)\\.\\w+$"));
// What the program logs when an item of the player's list starts to play and when it ends.
const QRegularExpression kPlaying(QStringLiteral("playing item (\\d+) from (\\d+) ms"));
const QRegularExpression kEnded(QStringLiteral("item (\\d+) ended at (\\d+) ms"));

// The ids of the streams asked for under that path, in order.
QStringList requestedIds(const Provider& provider, const QRegularExpression& path)
{
    QStringList ids;
    for (const QJsonObject& r : provider.requests()) {
        const QRegularExpressionMatch m = path.match(r.value(QStringLiteral("path")).toString());
        if (m.hasMatch())
            ids.append(m.captured(1));
    }
    return ids;
}

// The stored resume position of a title, in ms; -1 when none is stored.
qint64 storedPosition(const Profile& profile, const QString& playlistId, const QString& key)
{
    const QJsonObject positions = profile.jsonText(QStringLiteral("progress_") + playlistId).toObject();
    return positions.contains(key) ? qint64(positions.value(key)[QStringLiteral("p")].toDouble()) : -1;
}

// The stored recent item of that kind, or an empty object.
QJsonObject recentOfKind(const Profile& profile, const QString& playlistId, const QString& kind)
{
    for (const QJsonValue& item : profile.jsonText(QStringLiteral("recent_") + playlistId).toArray())
        if (item.toObject().value(QStringLiteral("kind")).toString() == kind)
            return item.toObject();
    return {};
}

// Presses the key until the focus is on, or inside, the named widget (at most `presses` times).
bool pressUntil(Player& player, const QString& key, const QString& name, int presses)
{
    for (int i = 0; i <= presses; ++i) {
        if (player.waitForFocus(name, i == 0 ? 500 : 3000))
            return true;
        if (i < presses && !player.keys({key}))
            return false;
    }
    return false;
}

// The live items of the stored recents of a playlist.
QList<QJsonObject> liveRecents(const Profile& profile, const QString& playlistId)
{
    QList<QJsonObject> out;
    const QJsonArray items = profile.jsonText(QStringLiteral("recent_") + playlistId).toArray();
    for (const QJsonValue& item : items)
        if (item.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("live"))
            out.append(item.toObject());
    return out;
}

bool anyKeyNamed(const QJsonValue& value, const QString& name)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0 || anyKeyNamed(it.value(), name))
                return true;
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            if (anyKeyNamed(v, name))
                return true;
    }
    return false;
}

// The program ended when Escape closed the player screen: what it said last.
QString endedOnLeaving(const Player& player)
{
    return QStringLiteral("corvel-player ended when Escape closed the player screen (%1); its last output: %2")
        .arg(player.exitDescription(), player.outputTail(2).simplified());
}

} // namespace

class TestDriveThrough : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void signInByKeyboard();
    void playLiveChannelByKeyboard();
    void liveCutReconnectsByItself();
    void resumeMovieFromHome();
    void twoEpisodesInARow();
    void failoverToBackupServer();
    void downloadMovieByKeyboard();

private:
    // Tab bar → Live; true once the provider has answered the live channel list.
    bool openLive(Player& player, const Profile& profile, const Provider& provider);
    // From the Live tab into the channel list, Enter on its first channel.
    bool playFocusedListFirst(Player& player, const Profile& profile);
    void dumpOnFailure();

    Harness m_harness;
    XDisplay m_display;

    // The signed-in session of the first two steps.
    std::unique_ptr<Profile> m_profile;
    std::unique_ptr<Provider> m_provider;
    std::unique_ptr<Player> m_player;
    QString m_playlistId;

    // The failover session.
    std::unique_ptr<Profile> m_failoverProfile;
    std::unique_ptr<Provider> m_primary;
    std::unique_ptr<Provider> m_backup;
    std::unique_ptr<Player> m_failoverPlayer;

    // The download session.
    std::unique_ptr<Profile> m_downloadProfile;
    std::unique_ptr<Provider> m_downloadProvider;
    std::unique_ptr<Player> m_downloadPlayer;
};

void TestDriveThrough::initTestCase()
{
    const QString missing = m_harness.missingTools();
    if (!missing.isEmpty())
        CORVEL_MISSING(missing);
    QString error;
    QVERIFY2(Harness::setUp(m_display, true, &error), qPrintable(error));
}

void TestDriveThrough::cleanupTestCase()
{
    m_downloadPlayer.reset();
    m_downloadProvider.reset();
    m_failoverPlayer.reset();
    m_primary.reset();
    m_backup.reset();
    m_player.reset();
    m_provider.reset();
    m_display.stop();
}

void TestDriveThrough::cleanup()
{
    if (QTest::currentTestFailed())
        dumpOnFailure();
}

void TestDriveThrough::dumpOnFailure()
{
    Harness::dumpFailure(m_display, QString::fromLatin1(QTest::currentTestFunction()),
                         {m_provider.get(), m_primary.get(), m_backup.get(), m_downloadProvider.get()},
                         {m_player.get(), m_failoverPlayer.get(), m_downloadPlayer.get()});
}

void TestDriveThrough::signInByKeyboard()
{
    QString error;
    m_profile = std::make_unique<Profile>(QStringLiteral("signin"));
    m_provider = std::make_unique<Provider>(QStringLiteral("provider"), m_profile->root(), m_harness.mediaDir());
    QVERIFY2(m_provider->start({}, &error), qPrintable(error));

    m_player = std::make_unique<Player>(*m_profile, m_display);
    QVERIFY2(m_player->start(&error), qPrintable(error));
    QVERIFY2(m_player->waitForWindow(30000, &error), qPrintable(error));
    // The login screen puts the focus into the server field when it is first shown.
    QVERIFY2(m_player->waitForFocus(QStringLiteral("serverField")), qPrintable(m_player->lastError()));

    QVERIFY2(m_player->type(m_provider->base()), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->keys({QStringLiteral("Tab")}), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->waitForFocus(QStringLiteral("usernameField")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->type(QStringLiteral("demo")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->keys({QStringLiteral("Tab")}), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->waitForFocus(QStringLiteral("passwordField")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->type(QStringLiteral("demo")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->keys({QStringLiteral("Return")}), qPrintable(m_player->lastError()));

    // The sign-in reached the server with the program's own agent and the right credentials.
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            for (const QJsonObject& r : m_provider->requests())
                if (r.value(QStringLiteral("path")).toString() == QLatin1String("/player_api.php")
                    && r.value(QStringLiteral("action")).toString().isEmpty()
                    && r.value(QStringLiteral("auth")).toBool())
                    return true;
            return false;
        }(),
        "no accepted sign-in request reached the provider", 20000);
    for (const QJsonObject& r : m_provider->requests())
        QCOMPARE(r.value(QStringLiteral("user_agent")).toString(), kUserAgent);

    // The playlist is stored and current; its password is not in the preferences file.
    QTRY_VERIFY_WITH_TIMEOUT(!m_profile->jsonText(QStringLiteral("accounts")).toArray().isEmpty(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_profile->text(QStringLiteral("currentAccount")).isEmpty(), 5000);
    const QJsonArray accounts = m_profile->jsonText(QStringLiteral("accounts")).toArray();
    QCOMPARE(accounts.size(), 1);
    const QJsonObject account = accounts.first().toObject();
    m_playlistId = account.value(QStringLiteral("id")).toString();
    QCOMPARE(m_profile->text(QStringLiteral("currentAccount")), m_playlistId);
    QCOMPARE(account.value(QStringLiteral("server")).toString(), m_provider->base());
    QCOMPARE(account.value(QStringLiteral("username")).toString(), QStringLiteral("demo"));
    // No name typed: the playlist is named after the username.
    QCOMPARE(account.value(QStringLiteral("name")).toString(), QStringLiteral("demo"));
    QVERIFY2(!anyKeyNamed(m_profile->preferences(), QStringLiteral("password")), "a password is in preferences.json");
    for (const QString& key : m_profile->preferences().keys())
        QVERIFY2(!anyKeyNamed(m_profile->jsonText(key), QStringLiteral("password")),
                 qPrintable(QStringLiteral("a password is stored under ") + key));

    // Without a session bus the password is kept in the private file of the data folder.
    const QFileInfo secrets(m_profile->credentialFile());
    QVERIFY2(secrets.exists(), qPrintable(secrets.filePath()));
    QCOMPARE(secrets.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

bool TestDriveThrough::openLive(Player& player, const Profile& profile, const Provider& provider)
{
    // Focus starts on the Home tab of the shell that replaces the sign-in screen; Live is the
    // next tab in reading order (to the left in Arabic).
    if (!player.waitForFocus(QStringLiteral("tab_home")) || !player.keys({profile.forwardKey()})
        || !player.waitForFocus(QStringLiteral("tab_live")) || !player.keys({QStringLiteral("Return")}))
        return false;
    return waitUntil([&] { return hasListAnswer(provider, QStringLiteral("get_live_streams")); }, 30000);
}

bool TestDriveThrough::playFocusedListFirst(Player& player, const Profile& profile)
{
    // From the Live tab up into the category column (on the start side), on to the channel
    // list next to it; Enter plays the focused channel.
    return player.keys({QStringLiteral("Up")}) && player.waitForFocus(QStringLiteral("categoryPane"))
        && player.keys({profile.forwardKey()}) && player.waitForFocus(QStringLiteral("channelList"))
        && player.keys({QStringLiteral("Return")});
}

void TestDriveThrough::playLiveChannelByKeyboard()
{
    if (!m_player || m_playlistId.isEmpty())
        QFAIL("needs the signed-in player of signInByKeyboard, which did not get that far");

    QVERIFY(m_player->isRunning());

    QVERIFY2(openLive(*m_player, *m_profile, *m_provider),
             qPrintable(QStringLiteral("the Live section never asked for its channels (keys Left, Return from the "
                                       "Home tab, in Arabic): ")
                        + m_player->lastError()));
    QVERIFY2(playFocusedListFirst(*m_player, *m_profile), qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!liveRequests(*m_provider).isEmpty(), "no /live/ stream request reached the provider",
                              30000);
    const QJsonObject stream = liveRequests(*m_provider).first();
    QCOMPARE(stream.value(QStringLiteral("user_agent")).toString(), kUserAgent);
    QCOMPARE(stream.value(QStringLiteral("auth")).toBool(), true);
    QString seen;
    QVERIFY2(waitForMovingPicture(m_display, *m_player, 30000, &seen), qPrintable(seen));
    const QString streamId = streamIdOf(stream);

    // Escape leaves the player; the channel has been recorded in the live recents.
    QVERIFY2(m_player->waitForFocus(QStringLiteral("player")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->keys({QStringLiteral("Escape")}), qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!liveRecents(*m_profile, m_playlistId).isEmpty(),
                              qPrintable(QStringLiteral("no live item under recent_") + m_playlistId
                                         + QStringLiteral("; player ") + m_player->exitDescription()),
                              15000);
    const QJsonObject recent = liveRecents(*m_profile, m_playlistId).first();
    QCOMPARE(recent.value(QStringLiteral("id")).toString(), streamId);
    QVERIFY(!recent.value(QStringLiteral("name")).toString().isEmpty());
    // A crash on leaving the player is a failure, never a skip.
    QVERIFY2(m_player->isRunning(), qPrintable(endedOnLeaving(*m_player)));

    // Back on the list with the focus where it was: Enter plays the same channel again.
    QVERIFY2(m_player->waitForFocus(QStringLiteral("channelList")),
             qPrintable(m_player->isRunning() ? m_player->lastError() : endedOnLeaving(*m_player)));
    const qsizetype before = liveRequests(*m_provider).size();
    QVERIFY2(m_player->keys({QStringLiteral("Return")}), qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(liveRequests(*m_provider).size() > before,
                              "after Escape, Return on the channel list played nothing", 20000);
    QCOMPARE(streamIdOf(liveRequests(*m_provider).last()), streamId);
    QVERIFY2(m_player->waitForFocus(QStringLiteral("player")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->keys({QStringLiteral("Escape")}), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->waitForFocus(QStringLiteral("channelList")),
             qPrintable(m_player->isRunning() ? m_player->lastError() : endedOnLeaving(*m_player)));
    QVERIFY2(m_player->isRunning(), qPrintable(endedOnLeaving(*m_player)));

    // F on the row makes the channel a favourite, F again undoes it; the row keeps the focus.
    const auto favourite = [&] {
        const QJsonArray items = m_profile->jsonText(QStringLiteral("favorites_") + m_playlistId).toArray();
        for (const QJsonValue& item : items)
            if (item.toObject().value(QStringLiteral("id")).toString() == streamId)
                return true;
        return false;
    };
    QVERIFY2(m_player->keys({QStringLiteral("f")}), qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(favourite(), "F on the channel row stored no favourite", 15000);
    QVERIFY2(m_player->keys({QStringLiteral("f")}) && m_player->waitForFocus(QStringLiteral("channelList")),
             qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!favourite(), "F again kept the favourite", 15000);

    // Back in the search field takes away the text first, then returns to the list; only Back
    // from the list leaves the section (the next step).
    QVERIFY2(pressUntil(*m_player, QStringLiteral("Up"), QStringLiteral("search"), 12)
                 && m_player->type(QStringLiteral("news")) && m_player->keys({QStringLiteral("Escape")})
                 && m_player->waitForFocus(QStringLiteral("search")) && m_player->keys({QStringLiteral("Escape")})
                 && m_player->waitForFocus(QStringLiteral("channelList")),
             qPrintable(m_player->lastError() + QStringLiteral(" focus: ") + m_player->focusPath()));
}

void TestDriveThrough::liveCutReconnectsByItself()
{
    QVERIFY2(m_player && m_player->isRunning() && !m_playlistId.isEmpty(),
             "needs the player of playLiveChannelByKeyboard, back on the channel list");

    // The same channel again; then the server closes its connection while staying up.
    const qsizetype before = liveRequests(*m_provider).size();
    QVERIFY2(m_player->keys({QStringLiteral("Return")}), qPrintable(m_player->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(liveRequests(*m_provider).size() > before, "Return on the channel list played nothing",
                              20000);
    const QString streamId = streamIdOf(liveRequests(*m_provider).last());
    const qsizetype playing = liveRequests(*m_provider).size();
    QVERIFY2(m_provider->control(QStringLiteral("cut=1")), "the provider did not take the cut");

    // Nobody touches the player: it asks for the channel again by itself, from its live point.
    QTRY_VERIFY2_WITH_TIMEOUT(liveRequests(*m_provider).size() > playing,
                              "after the server cut the stream, the player never asked for it again", 30000);
    const QJsonObject again = liveRequests(*m_provider).last();
    QCOMPARE(streamIdOf(again), streamId);
    const QString range = again.value(QStringLiteral("range")).toString();
    QVERIFY2(range.isEmpty() || range == QLatin1String("bytes=0-"), qPrintable(range));
    QVERIFY(m_player->isRunning());

    QVERIFY2(m_player->waitForFocus(QStringLiteral("player")), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->keys({QStringLiteral("Escape")}), qPrintable(m_player->lastError()));
    QVERIFY2(m_player->waitForFocus(QStringLiteral("channelList")),
             qPrintable(m_player->isRunning() ? m_player->lastError() : endedOnLeaving(*m_player)));
    QVERIFY2(m_player->isRunning(), qPrintable(endedOnLeaving(*m_player)));
}

void TestDriveThrough::resumeMovieFromHome()
{
    QVERIFY2(m_player && m_player->isRunning() && !m_playlistId.isEmpty(),
             "needs the player of the live steps, back on the channel list");
    Player& player = *m_player;
    const QString forward = m_profile->forwardKey();

    // Back leaves the Live section for Home; Movies is three tabs on (after Live and Guide).
    QVERIFY2(player.keys({QStringLiteral("Escape")}) && player.waitForFocus(QStringLiteral("tab_home"))
                 && player.keys({forward, forward, forward}) && player.waitForFocus(QStringLiteral("tab_movie"))
                 && player.keys({QStringLiteral("Return")}),
             qPrintable(player.lastError()));
    QVERIFY2(waitUntil([&] { return hasListAnswer(*m_provider, QStringLiteral("get_vod_streams")); }, 30000),
             "the Movies section never asked for its movies");

    // From the grid up to the header and on to its search field; what is typed filters the
    // grid, whose first poster opens the movie.
    QVERIFY2(player.waitForFocus(QStringLiteral("categoryPane")) && player.keys({forward})
                 && player.waitForFocus(QStringLiteral("posterGrid")) && player.keys({QStringLiteral("Up")})
                 && pressUntil(player, forward, QStringLiteral("search"), 2) && player.type(QStringLiteral("the"))
                 && player.keys({QStringLiteral("Down")}) && player.waitForFocus(QStringLiteral("posterGrid"))
                 && player.keys({QStringLiteral("Return")}) && player.waitForFocus(QStringLiteral("playButton"))
                 && player.keys({QStringLiteral("Return")}),
             qPrintable(player.lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!requestedIds(*m_provider, kMoviePath).isEmpty(),
                              "no /movie/ stream request reached the provider", 30000);
    const QString movieId = requestedIds(*m_provider, kMoviePath).last();
    QTRY_COMPARE_WITH_TIMEOUT(recentOfKind(*m_profile, m_playlistId, QStringLiteral("movie"))[QStringLiteral("id")].toString(),
                              movieId, 15000);
    const QString name = recentOfKind(*m_profile, m_playlistId, QStringLiteral("movie"))[QStringLiteral("name")].toString();
    QVERIFY2(name.contains(QStringLiteral("the"), Qt::CaseInsensitive), qPrintable(name));

    // The position is stored every 10 s of playing once past the first 15 s (a shorter start
    // is not worth resuming); the movie is left right after.
    const QString key = QStringLiteral("movie:") + movieId;
    QTRY_VERIFY2_WITH_TIMEOUT(storedPosition(*m_profile, m_playlistId, key) > 0,
                              "no resume position was stored while the movie played", 60000);
    QVERIFY2(player.waitForFocus(QStringLiteral("player")) && player.keys({QStringLiteral("Escape")}),
             qPrintable(player.lastError()));
    // Back on its page the main action is Resume, and it has the focus.
    QVERIFY2(player.waitForFocus(QStringLiteral("resumeButton")), qPrintable(player.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(storedPosition(*m_profile, m_playlistId, key) >= 15000, 5000);
    const qint64 left = storedPosition(*m_profile, m_playlistId, key);

    // Back to the grid, back to Home; up from the tab bar to the row in sight above it (Last
    // channels, with the channel played before, or Recently added once it has come), then on
    // to the movie under Continue watching, between the two.
    QVERIFY2(player.keys({QStringLiteral("Escape")}) && player.waitForFocus(QStringLiteral("posterGrid"))
                 && player.keys({QStringLiteral("Escape")}) && player.waitForFocus(QStringLiteral("tab_home"))
                 && pressUntil(player, QStringLiteral("Up"), QStringLiteral("homeTab"), 1),
             qPrintable(player.lastError()));
    const QString towardContinue =
        player.focusPath().contains(QStringLiteral("lastChannelsRow")) ? QStringLiteral("Down") : QStringLiteral("Up");
    QVERIFY2(pressUntil(player, towardContinue, QStringLiteral("continueWatchingRow"), 2)
                 && player.waitForFocus(QStringLiteral("continue_movie:") + movieId),
             qPrintable(player.lastError()));

    // Its page opens on Resume: the movie plays on from where it was left.
    const qsizetype played = player.outputMatches(kPlaying).size();
    QVERIFY2(player.keys({QStringLiteral("Return")}) && player.waitForFocus(QStringLiteral("resumeButton"))
                 && player.keys({QStringLiteral("Return")}),
             qPrintable(player.lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(player.outputMatches(kPlaying).size() > played, "the movie never played again", 30000);
    const qint64 from = player.outputMatches(kPlaying).last().captured(2).toLongLong();
    QVERIFY2(from >= left - 2000 && from <= left + 5000,
             qPrintable(QStringLiteral("left at %1 ms, played again from %2 ms").arg(left).arg(from)));
    QCOMPARE(requestedIds(*m_provider, kMoviePath).last(), movieId);

    QVERIFY2(player.waitForFocus(QStringLiteral("player")) && player.keys({QStringLiteral("Escape")})
                 && player.waitForFocus(QStringLiteral("movieDetailScreen")),
             qPrintable(player.isRunning() ? player.lastError() : endedOnLeaving(player)));
}

void TestDriveThrough::twoEpisodesInARow()
{
    QVERIFY2(m_player && m_player->isRunning() && !m_playlistId.isEmpty(),
             "needs the player of resumeMovieFromHome, on a movie's page opened from Home");
    Player& player = *m_player;
    const QString forward = m_profile->forwardKey();

    // Back to Home (on its tab, or on the row the page was opened from), down to the tab bar,
    // on to Series.
    QVERIFY2(player.keys({QStringLiteral("Escape")}) && player.waitForFocus(QStringLiteral("homeScreen"))
                 && pressUntil(player, QStringLiteral("Down"), QStringLiteral("tabBar"), 4)
                 && pressUntil(player, forward, QStringLiteral("tab_series"), 6) && player.keys({QStringLiteral("Return")}),
             qPrintable(player.lastError()));
    QVERIFY2(waitUntil([&] { return hasListAnswer(*m_provider, QStringLiteral("get_series")); }, 30000),
             "the Series section never asked for its series");

    // The first series; down from its actions to the season tiles, one of which is chosen, and
    // down again to that season's first episode.
    QVERIFY2(player.waitForFocus(QStringLiteral("categoryPane")) && player.keys({forward})
                 && player.waitForFocus(QStringLiteral("posterGrid")) && player.keys({QStringLiteral("Return")})
                 && player.waitForFocus(QStringLiteral("playButton")) && player.keys({QStringLiteral("Down")})
                 && player.waitForFocus(QStringLiteral("seasonTiles")) && player.keys({QStringLiteral("Return")})
                 && player.keys({QStringLiteral("Down")}) && player.waitForFocus(QStringLiteral("episodeRow")),
             qPrintable(player.lastError()));
    const QRegularExpressionMatch episode =
        QRegularExpression(QStringLiteral("/episode_(\\d+)/")).match(player.focusPath());
    QVERIFY2(episode.hasMatch(), qPrintable(player.focusPath()));
    const QString firstId = episode.captured(1);

    // The first episode plays to its end; its last picture stays until the next is asked for.
    const qsizetype played = player.outputMatches(kPlaying).size();
    const qsizetype ended = player.outputMatches(kEnded).size();
    QVERIFY2(player.keys({QStringLiteral("Return")}), qPrintable(player.lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(player.outputMatches(kPlaying).size() > played, "the episode never played", 30000);
    QCOMPARE(requestedIds(*m_provider, kEpisodePath).last(), firstId);
    const QString index = player.outputMatches(kPlaying).last().captured(1);
    QTRY_VERIFY2_WITH_TIMEOUT(player.outputMatches(kEnded).size() > ended, "the episode never ended", 60000);
    QCOMPARE(player.outputMatches(kEnded).last().captured(1), index);
    QCOMPARE(player.outputMatches(kPlaying).size(), played + 1);

    // The remote's next key plays the season's next episode.
    QVERIFY2(player.waitForFocus(QStringLiteral("player")) && player.keys({QStringLiteral("XF86AudioNext")}),
             qPrintable(player.lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(player.outputMatches(kPlaying).size() > played + 1,
                              "the next episode never played (a season of one episode?)", 30000);
    QCOMPARE(player.outputMatches(kPlaying).last().captured(1), QString::number(index.toInt() + 1));
    const QString secondId = requestedIds(*m_provider, kEpisodePath).last();
    QVERIFY2(secondId != firstId, qPrintable(secondId));
    QTRY_COMPARE_WITH_TIMEOUT(recentOfKind(*m_profile, m_playlistId, QStringLiteral("series"))[QStringLiteral("data")]
                                  .toObject()[QStringLiteral("episodeId")].toString(),
                              secondId, 15000);

    // Back on the series' page, whose main action now continues the episode left.
    QVERIFY2(player.waitForFocus(QStringLiteral("player")) && player.keys({QStringLiteral("Escape")})
                 && player.waitForFocus(QStringLiteral("seriesDetailScreen")),
             qPrintable(player.isRunning() ? player.lastError() : endedOnLeaving(player)));
}

void TestDriveThrough::failoverToBackupServer()
{

    // One player on the display at a time.
    m_player.reset();
    m_provider.reset();

    QString error;
    m_failoverProfile = std::make_unique<Profile>(QStringLiteral("failover"));
    m_primary = std::make_unique<Provider>(QStringLiteral("primary"), m_failoverProfile->root(), m_harness.mediaDir());
    m_backup = std::make_unique<Provider>(QStringLiteral("backup"), m_failoverProfile->root(), m_harness.mediaDir());
    QVERIFY2(m_primary->start({}, &error), qPrintable(error));
    QVERIFY2(m_backup->start({}, &error), qPrintable(error));

    QVERIFY2(m_harness.signIn(*m_failoverProfile, m_primary->base(), {m_backup->base()}, &error), qPrintable(error));
    QJsonArray accounts = m_failoverProfile->jsonText(QStringLiteral("accounts")).toArray();
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(accounts.first()[QStringLiteral("server")].toString(), m_primary->base());
    QCOMPARE(accounts.first()[QStringLiteral("backups")].toArray(), QJsonArray{m_backup->base()});
    // This session runs in English (left to right); the first one ran in the default Arabic.
    QVERIFY(m_failoverProfile->setText(QStringLiteral("language"), QStringLiteral("en")));

    m_failoverPlayer = std::make_unique<Player>(*m_failoverProfile, m_display);
    QVERIFY2(m_failoverPlayer->start(&error), qPrintable(error));
    QVERIFY2(m_failoverPlayer->waitForWindow(30000, &error), qPrintable(error));

    // The session starts on the home server: the live lists come from there.
    QVERIFY2(openLive(*m_failoverPlayer, *m_failoverProfile, *m_primary),
             qPrintable(QStringLiteral("the Live section never asked the home server for its channels (keys Right, "
                                       "Return from the Home tab): ")
                        + m_failoverPlayer->lastError()));
    QVERIFY(liveRequests(*m_backup).isEmpty());

    // The home server goes down; playing a channel now ends on the backup.
    QVERIFY2(m_primary->refuse(), "the primary provider still accepts connections");
    QVERIFY2(playFocusedListFirst(*m_failoverPlayer, *m_failoverProfile), qPrintable(m_failoverPlayer->lastError()));
    QTRY_VERIFY2_WITH_TIMEOUT(!liveRequests(*m_backup).isEmpty(), "the stream was never asked of the backup server",
                              45000);
    const QJsonObject stream = liveRequests(*m_backup).first();
    QCOMPARE(stream.value(QStringLiteral("user_agent")).toString(), kUserAgent);
    QString seen;
    QVERIFY2(waitForMovingPicture(m_display, *m_failoverPlayer, 30000, &seen), qPrintable(seen));
    QVERIFY(liveRequests(*m_primary).isEmpty());

    // The playlist now uses the backup and remembers its home server.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_failoverProfile->jsonText(QStringLiteral("accounts")).toArray().first()[QStringLiteral("server")].toString(),
        m_backup->base(), 15000);
    accounts = m_failoverProfile->jsonText(QStringLiteral("accounts")).toArray();
    QCOMPARE(accounts.first()[QStringLiteral("primary")].toString(), m_primary->base());
    QCOMPARE(accounts.first()[QStringLiteral("backups")].toArray(), QJsonArray{m_backup->base()});

    // The channel played from the backup is in the recents like any other.
    const QString playlistId = accounts.first()[QStringLiteral("id")].toString();
    QTRY_VERIFY_WITH_TIMEOUT(!liveRecents(*m_failoverProfile, playlistId).isEmpty(), 15000);
    QCOMPARE(liveRecents(*m_failoverProfile, playlistId).first()[QStringLiteral("id")].toString(), streamIdOf(stream));
    QVERIFY(m_failoverPlayer->isRunning());
}

void TestDriveThrough::downloadMovieByKeyboard()
{
    // One player on the display at a time.
    m_failoverPlayer.reset();
    m_primary.reset();
    m_backup.reset();

    QString error;
    m_downloadProfile = std::make_unique<Profile>(QStringLiteral("download"));
    m_downloadProvider = std::make_unique<Provider>(QStringLiteral("provider"), m_downloadProfile->root(),
                                                    m_harness.mediaDir());
    QVERIFY2(m_downloadProvider->start({}, &error), qPrintable(error));
    QVERIFY2(m_harness.signIn(*m_downloadProfile, m_downloadProvider->base(), {}, &error), qPrintable(error));
    QVERIFY(m_downloadProfile->setText(QStringLiteral("language"), QStringLiteral("en")));
    m_downloadPlayer = std::make_unique<Player>(*m_downloadProfile, m_display);
    Player& player = *m_downloadPlayer;
    QVERIFY2(player.start(&error), qPrintable(error));
    QVERIFY2(player.waitForWindow(30000, &error), qPrintable(error));

    // Home → Live → Guide → Movies on the tab bar; the section's first poster opens its detail
    // screen, whose third action is Download.
    QVERIFY2(player.waitForFocus(QStringLiteral("tab_home")) && player.keys({QStringLiteral("Right")})
                 && player.waitForFocus(QStringLiteral("tab_live")) && player.keys({QStringLiteral("Right")})
                 && player.waitForFocus(QStringLiteral("tab_guide")) && player.keys({QStringLiteral("Right")})
                 && player.waitForFocus(QStringLiteral("tab_movie")) && player.keys({QStringLiteral("Return")}),
             qPrintable(player.lastError()));
    QVERIFY2(waitUntil([&] { return hasListAnswer(*m_downloadProvider, QStringLiteral("get_vod_streams")); }, 30000),
             "the Movies section never asked for its movies");
    QVERIFY2(player.waitForFocus(QStringLiteral("categoryPane")) && player.keys({QStringLiteral("Right")})
                 && player.waitForFocus(QStringLiteral("posterGrid")) && player.keys({QStringLiteral("Return")})
                 && player.waitForFocus(QStringLiteral("playButton")) && player.keys({QStringLiteral("Right")})
                 && player.keys({QStringLiteral("Right")}) && player.waitForFocus(QStringLiteral("downloadButton"))
                 && player.keys({QStringLiteral("Return")}),
             qPrintable(player.lastError()));

    // The movie arrives over Range connections with the program's agent, byte for byte.
    const QDir downloads(m_downloadProfile->path("data") + QStringLiteral("/corvel-player/downloads"));
    QFile source(m_harness.mediaDir() + QStringLiteral("/movie.mkv"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray expected = source.readAll();
    QString downloaded;
    QTRY_VERIFY2_WITH_TIMEOUT(
        [&] {
            const QStringList files = downloads.entryList({QStringLiteral("*_movie_*.mkv")}, QDir::Files);
            if (files.size() != 1)
                return false;
            downloaded = downloads.filePath(files.first());
            return QFileInfo(downloaded).size() == expected.size();
        }(),
        qPrintable(QStringLiteral("no whole movie file appeared in ") + downloads.path()), 60000);
    QFile file(downloaded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY2(file.readAll() == expected, "the downloaded movie differs from the provider's file");
    int ranged = 0;
    for (const QJsonObject& r : m_downloadProvider->requests()) {
        if (!r.value(QStringLiteral("path")).toString().startsWith(QLatin1String("/movie/")))
            continue;
        QCOMPARE(r.value(QStringLiteral("user_agent")).toString(), kUserAgent);
        if (!r.value(QStringLiteral("range")).toString().isEmpty())
            ++ranged;
    }
    QVERIFY2(ranged >= 2, "the movie was not fetched over Range connections");
    QVERIFY(player.isRunning());
}

QTEST_GUILESS_MAIN(TestDriveThrough)
#include "tst_drive_through.moc"
