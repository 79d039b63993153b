// The programme guide in the real shell: fetched in the background once the playlist is
// signed in (from xmltv.php on its server, with its credentials), its channels matched to the
// catalogue's, and the Settings card that shows its state, moves its times and refreshes it,
// by keyboard, in both languages; a refused refresh keeps the stored guide and says so.
#include "app_run.h"
#include "http_server.h"
#include "ui_harness.h"

#include "l10n.h"
#include "screens/settings/chip_row.h"
#include "screens/settings/guide_card.h"
#include "screens/settings/settings_screen.h"
#include "services/guide/guide_store.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/focus_tile.h"

#include <QDateTime>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <zlib.h>

using namespace apptest;

namespace {

// Compresses in a single deflate call, which is enough because the output buffer is sized for the
// worst case before the call.
QByteArray gzip(const QByteArray& data)
{
    // compressBound allows for the small zlib wrapper; the 64 extra bytes leave room for the
    // larger gzip header and trailer.
    QByteArray out(int(compressBound(uLong(data.size())) + 64), '\0');
    z_stream z = {};
    // 15 is the largest window, and adding 16 makes zlib write a gzip wrapper instead of its own,
    // which is what the application/gzip reply needs.
    deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // zlib declares next_in without const by default, hence the cast; deflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really written, otherwise the padding zeros would follow the
    // gzip trailer.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Converts to UTC before formatting, so the fixed +0000 suffix is true whatever zone the argument
// carries.
QString stamp(const QDateTime& t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(" +0000");
}

// Three hours of programmes around now on two channels.
QByteArray guideAroundNow()
{
    // Integer division drops the minutes and seconds: 7300 s becomes 2 * 3600 = 7200 s, the start
    // of the current hour.
    const QDateTime hour = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() / 3600 * 3600, Qt::UTC);
    QByteArray xml = "<tv><channel id=\"news.en\"><display-name>World News</display-name></channel>"
                     "<channel id=\"film.en\"><display-name>Film One HD</display-name></channel>";
    // At 10:25 UTC this gives 09:00-10:00, 10:00-11:00 and 11:00-12:00 on both channels. Each stop
    // is the next start, so one instant falls in one programme, and the one running now is titled
    // "hour 0".
    for (int i = -1; i < 2; ++i) {
        for (const char* channel : {"news.en", "film.en"}) {
            xml += "<programme start=\"" + stamp(hour.addSecs(i * 3600)).toLatin1() + "\" stop=\""
                   + stamp(hour.addSecs((i + 1) * 3600)).toLatin1() + "\" channel=\"" + channel + "\"><title>"
                   + channel + " hour " + QByteArray::number(i) + "</title></programme>";
        }
    }
    return xml + "</tv>";
}

} // namespace

// Each test calls start(), which builds the server, stored playlist, services and window anew,
// then waits for the guide that the store fetches by itself. The server's handlers read
// m_guideStatus and append to m_guideQueries, so a test can change the next reply and count the
// requests. cleanup() takes everything down again between tests and between data rows.
class TestGuideSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<Install> m_install;
    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<GuideStore> m_guide;
    std::unique_ptr<QWidget> m_window;
    // Read at each guide request, not when the route is set up, so a test can change it after
    // start().
    int m_guideStatus = 200;
    // Raw query strings of the guide requests in order of arrival, refused ones included.
    QList<QString> m_guideQueries;

    // The program's start-up order over a playlist on the test server: state, guide, root.
    bool start(const QString& language)
    {
        // The server comes first because the stored playlist needs its address.
        m_server = std::make_unique<TestHttpServer>();
        m_server->route("/player_api.php", [](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpServer::Response::json(
                    R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000"},"server_info":{"url":"x"}})");
            if (action == "get_live_streams")
                return TestHttpServer::Response::json(
                    R"([{"stream_id":1,"name":"World News","epg_channel_id":"news.en","category_id":"1"},
                        {"stream_id":2,"name":"FILM ONE","epg_channel_id":null,"category_id":"1"},
                        {"stream_id":3,"name":"Quiet","epg_channel_id":"","category_id":"1"}])");
            return TestHttpServer::Response::json("[]");
        });
        m_server->route("/xmltv.php", [this](const TestHttpServer::Request& r) {
            // Recorded before the status is looked at, so a request answered with 403 still
            // counts.
            m_guideQueries.append(QString::fromUtf8(r.rawQuery));
            if (m_guideStatus != 200)
                return TestHttpServer::Response::withStatus(m_guideStatus, "no");
            // The guide is built for each request, so its hours surround the moment of the fetch.
            return TestHttpServer::Response::text(gzip(guideAroundNow()), "application/gzip");
        });
        m_install = std::make_unique<Install>();
        m_install->storePlaylists({Account(QStringLiteral("1"), QStringLiteral("List 1"), m_server->baseUrl(),
                                           QStringLiteral("user"), QStringLiteral("s3cret"))},
                                  "1");
        // Written before Settings loads from the same preferences, so the shell is built in the
        // language under test.
        m_install->prefs.setString(QStringLiteral("language"), language);
        m_cache = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<Settings>();
        m_settings->load(&m_install->prefs);
        m_state = std::make_unique<AppState>(&m_install->prefs, &m_install->credentials, &m_install->device);
        // Waits for the stored playlist to be loaded before the guide store is attached to the
        // state.
        awaitTask(m_state->load());
        m_guide = std::make_unique<GuideStore>(m_cache->path(), &m_install->prefs, nullptr);
        m_guide->attach(m_state.get(), m_settings.get());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 760);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the shell a child of m_window, which then deletes it. The shell gets
        // plain pointers to the services, so they have to outlive the window.
        layout->addWidget(new CorvelPlayerApp(m_settings.get(), m_state.get(),
                                              PlatformServices{&m_install->prefs, &m_install->credentials,
                                                               &m_install->device},
                                              m_window.get(), nullptr, m_guide.get()));
        return uitest::showActive(*m_window);
    }

    // Goes through the home screen as the program does. Returns null when home is not on top of
    // the navigator or the card is not found, so callers check the result before using it.
    GuideCard* openCard()
    {
        auto* root = m_window->findChild<CorvelPlayerApp*>();
        auto* home = qobject_cast<HomeScreen*>(root->navigator()->top());
        if (!home)
            return nullptr;
        home->go(QStringLiteral("settings"));
        // Lets pending events run before the settings screen is looked up.
        QTest::qWait(0);
        auto* screen = m_window->findChild<SettingsScreen*>();
        return screen ? qobject_cast<GuideCard*>(screen->card(QStringLiteral("guide"))) : nullptr;
    }

private slots:
    void cleanup()
    {
        // The order matters: the window holds pointers to the guide, state, settings and install,
        // and the guide to the state, settings and preferences, so each user goes before what it
        // uses. The cache directory is replaced by the next start(), when the old store is already
        // gone.
        m_window.reset();
        m_guide.reset();
        m_state.reset();
        m_settings.reset();
        m_install.reset();
        m_server.reset();
        m_guideQueries.clear();
        // The same test object runs every data row; without this the 403 left by the English row
        // would also refuse the Arabic row's first fetch.
        m_guideStatus = 200;
    }

    void fetchedAfterSignIn()
    {
        QVERIFY(start(QStringLiteral("en")));
        // Fetched at once (no guide stored yet) with the playlist's credentials, and matched:
        // by the guide id, by the name with its quality suffix left out; a channel without
        // guide data keeps the short programme call.
        QTRY_VERIFY_WITH_TIMEOUT(m_guide->hasChannel("1") && m_guide->hasChannel("2"), 15000);
        QCOMPARE(m_guideQueries.size(), 1);
        QCOMPARE(m_guideQueries.first(), QStringLiteral("username=user&password=s3cret"));
        QVERIFY(!m_guide->hasChannel("3"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // A one-second window from now picks only the running programme. Stream 2 has no guide id,
        // so getting film.en here proves the match of "FILM ONE" with "Film One HD".
        const QList<GuideProgramme> on = m_guide->programmes("2", now, now.addSecs(1));
        QCOMPARE(on.size(), 1);
        QCOMPARE(on.first().title, QStringLiteral("film.en hour 0"));
        QVERIFY(on.first().isOn(now));
        // Fresh: another check does not fetch again.
        m_guide->refreshIfStale();
        // Gives an unwanted second request time to reach the server before the count is checked.
        QTest::qWait(200);
        QCOMPARE(m_guideQueries.size(), 1);
    }

    void cardByKeyboard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }

    void cardByKeyboard()
    {
        QFETCH(QString, language);
        QVERIFY(start(language));
        QTRY_VERIFY_WITH_TIMEOUT(m_guide->hasChannel("1"), 15000);
        GuideCard* card = openCard();
        QVERIFY(card);
        QVERIFY(card->isVisible());
        QCOMPARE(card->title()->text(), Tr::tr(language, QStringLiteral("guideSection")));
        // Two of the three streams have guide data: 1 by its id and 2 by its name.
        QTRY_VERIFY(card->statusText().contains(Tr::tr(language, QStringLiteral("guideMatched")).arg(2)));
        QCOMPARE(card->offsetText(), QStringLiteral("0"));

        // The correction by keyboard: a step later twice, a step earlier once.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Start of the running programme while the correction is still 0, kept as the base for the
        // shifted check below.
        const QDateTime before = m_guide->programmes("1", now, now.addSecs(1)).first().start;
        card->laterButton()->setFocus();
        uitest::key(Qt::Key_Return);
        uitest::key(Qt::Key_Return);
        card->earlierButton()->setFocus();
        uitest::key(Qt::Key_Return);
        // Each press moves the times by 15 minutes: 0, 15, 30, then back to 15.
        QCOMPARE(m_guide->playlistOffsetMinutes(), 15);
        QVERIFY(card->offsetText().contains(QStringLiteral("+0:15")));
        // 900 s are the 15 minutes. A programme that began at 10:00 now begins at 10:15, and the
        // second asked for is its first. Without the shift, the programme found there would still
        // start at 10:00 and the comparison would fail.
        const QList<GuideProgramme> shifted = m_guide->programmes("1", before.addSecs(900), before.addSecs(901));
        QCOMPARE(shifted.first().start, before.addSecs(900));
        // Stored for the playlist.
        QVERIFY(m_install->prefs.getString(QStringLiteral("guideOffsets_1")).value_or(QString()).contains("15"));

        // The age chips write the setting.
        card->ageChips()->chip(QStringLiteral("24"))->setFocus();
        // The chip has only been focused so far; Return is what selects it and writes the setting.
        uitest::key(Qt::Key_Return);
        QCOMPARE(m_settings->guideMaxAgeHours(), 24);

        // A refused refresh: the stored guide stays, the card says why in the interface language.
        m_guideStatus = 403;
        card->refreshButton()->setFocus();
        QCOMPARE(uitest::focusedName(), QStringLiteral("guideRefreshRow"));
        uitest::key(Qt::Key_Return);
        // The button keeps the focus while the fetch runs and after it.
        QCOMPARE(uitest::focusedName(), QStringLiteral("guideRefreshRow"));
        // The first request was the one at start-up, the second is this refresh.
        QTRY_COMPARE(m_guideQueries.size(), 2);
        // The query is recorded when the request arrives, before the store has handled the reply,
        // so the end of the import is awaited separately.
        QTRY_VERIFY(!m_guide->isImporting());
        QCOMPARE(uitest::focusedName(), QStringLiteral("guideRefreshRow"));
        // The reason is built first, with the status 403 put into it, and then placed inside the
        // general failure sentence.
        const QString failed = Tr::tr(language, QStringLiteral("guideFailed"))
                                   .arg(Tr::tr(language, QStringLiteral("guideFailRefused")).arg(403));
        QTRY_VERIFY2(card->statusText().contains(failed), qPrintable(card->statusText()));
        QVERIFY(m_guide->hasChannel("1"));
        // Only the count is checked, because the 15-minute shift is still in force: at 10:05 the
        // running programme is now "hour -1", moved to 09:15-10:15.
        QCOMPARE(m_guide->programmes("1", now, now.addSecs(1)).size(), 1);
    }
};

QTEST_MAIN(TestGuideSettings)
#include "tst_guide_settings.moc"
