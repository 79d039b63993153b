// The matches screen: the UTC+3 clock, grouping by league in the interface language, what
// each state of the service shows, the rows' status, score and minute, and a refresh that
// fails keeping the last list. A scripted panel on loopback.
#include "ui_harness.h"
#include "await_task.h"
#include "fake_device_info.h"
#include "http_server.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "config.h"
#include "screens/matches_screen.h"
#include "screens/navigator.h"
#include "services/app_state.h"
#include "services/panel_api.h"
#include "services/settings.h"
#include "widgets/input/focus_tile.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using Response = TestHttpServer::Response;

namespace {

// One matches screen in a window, fed by a scripted server. A test sets answer and status, then
// calls open(); both are read again at each request, so changing them later changes what the next
// refresh gets.
struct Fixture
{
    TestHttpServer panel;
    QByteArray answer = "{}";
    int status = 200;
    MemoryPreferences prefs;
    MemoryCredentialStore credentials;
    FakeDeviceInfo device{QStringLiteral("machine-matches")};
    Settings settings;
    AppState state{&prefs, &credentials, &device};
    QWidget window;
    Navigator* nav = nullptr;

    explicit Fixture(const QString& language = QStringLiteral("en"))
    {
        // The handler keeps a pointer to this object, so a Fixture has to stay where it was built.
        panel.route(QStringLiteral("/api.php"), [this](const TestHttpServer::Request&) { return Response::json(answer, status); });
        // The panel address is global to the process, so each Fixture points it at its own server,
        // before any screen can ask for matches.
        Config::setPanel({panel.baseUrl()}, QStringLiteral("key"));
        // Written before the settings load, which is when the language is read.
        prefs.setString(QStringLiteral("language"), language);
        settings.load(&prefs);
        awaitTask(state.load());
        window.resize(1100, 700);
        auto* layout = new QVBoxLayout(&window);
        nav = new Navigator(&window);
        layout->addWidget(nav);
    }
    MatchesScreen* open()
    {
        // The screen runs without platform services and without a router, which the tests here do
        // not need.
        auto* screen = new MatchesScreen(AppContext{&settings, &state, {}, nav, nullptr});
        nav->push(screen);
        return screen;
    }
};

// "(none)" tells a missing label from one that is there but empty, and spares the tests a null
// check for each cell.
QString labelIn(QWidget* row, const char* name)
{
    auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(none)");
}

// Fills only the two league names, which is all that the grouping test compares.
MatchItem match(const char* league, const char* leagueEn)
{
    MatchItem item;
    item.league = QString::fromUtf8(league);
    item.leagueEn = QString::fromUtf8(leagueEn);
    return item;
}

} // namespace

class TestMatchesScreen : public QObject
{
    Q_OBJECT

private slots:
    // The panel setting outlives the last Fixture, whose server is gone by now, so it is cleared.
    void cleanupTestCase() { Config::setPanel({}, QString()); }

    void clock_data()
    {
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        // 18:00 UTC plus three hours is 21:00, shown as 9:00 PM.
        QTest::newRow("evening") << "2025-05-01T18:00:00Z" << "en" << "9:00 PM";
        QTest::newRow("evening, Arabic") << "2025-05-01T18:00:00Z" << "ar" << QString::fromUtf8("9:00 م");
        // 21:00 plus three hours is 24:00, which is midnight of the next day and has to read 12:00
        // and not 0:00.
        QTest::newRow("past midnight") << "2025-05-01T21:00:00Z" << "en" << "12:00 AM";
        // 09:05 plus three hours is 12:05, still written with 12 but already PM.
        QTest::newRow("noon") << "2025-05-01T09:05:00Z" << "en" << "12:05 PM";
        QTest::newRow("morning, Arabic") << "2025-05-01T05:30:00Z" << "ar" << QString::fromUtf8("8:30 ص");
    }
    void clock()
    {
        QFETCH(QString, utc);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        // The Z at the end makes the parsed time a UTC one, so the result does not hang on the
        // time zone of the machine.
        QCOMPARE(MatchesScreen::clock(QDateTime::fromString(utc, Qt::ISODate), language), shown);
    }

    void groupedByFirstOccurrence()
    {
        // The third match joins the first group although another league stands between them: two
        // groups, the first with two matches. The league without an English name keeps its Arabic
        // one in English.
        const QList<MatchItem> matches{match("أ", "A"), match("ب", ""), match("أ", "A")};
        const auto english = MatchesScreen::grouped(matches, QStringLiteral("en"));
        QCOMPARE(english.size(), 2);
        QCOMPARE(english.at(0).first, QStringLiteral("A"));
        QCOMPARE(english.at(0).second.size(), 2);
        QCOMPARE(english.at(1).first, QString::fromUtf8("ب"));
        QCOMPARE(MatchesScreen::grouped(matches, QStringLiteral("ar")).at(0).first, QString::fromUtf8("أ"));
    }

    void serviceStates_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("on, nothing today") << QByteArray("{\"on\":true,\"matches\":[]}") << 200 << "empty"
                                           << "No top matches on this day";
        // A list without the "on" field counts as switched off, even though it holds a match.
        QTest::newRow("on missing") << QByteArray("{\"matches\":[{}]}") << 200 << "off"
                                    << "The matches service is off right now";
        // The error field wins over both "on" and the list that comes with it.
        QTest::newRow("error with a list") << QByteArray("{\"on\":true,\"error\":true,\"matches\":[{}]}") << 200
                                           << "error" << "Could not load the matches now, try again shortly";
        QTest::newRow("no answer") << QByteArray("<html>") << 503 << "error"
                                   << "Could not load the matches now, try again shortly";
    }
    void serviceStates()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, state);
        QFETCH(QString, text);
        Fixture f;
        // The answer is scripted before open(), so that the first request already gets it.
        f.answer = answer;
        f.status = status;
        MatchesScreen* screen = f.open();
        // The answer can only arrive once the event loop turns, so right after opening the state
        // is still "loading".
        QCOMPARE(screen->state(), QStringLiteral("loading"));
        QTRY_COMPARE(screen->state(), state);
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("matchesMessage"))->text(), text);
        // The screen asks again every 60 seconds in each of these states, so it can recover from
        // an error or an "off" by itself.
        QCOMPARE(screen->refreshTimer()->interval(), 60000);
    }

    void rowsAndRefresh()
    {
        Fixture f;
        // 1746122400 is 18:00 UTC on 1 May 2025, hence the 9:00 PM expected below. The first match
        // has an empty English home name, and the note has spaces around it, to test the fallback
        // and the trimming.
        f.answer = "{\"on\":true,\"updated\":1746122400,\"matches\":["
                   "{\"league\":\"د\",\"league_en\":\"League\",\"home\":\"أ\",\"home_en\":\"\",\"away\":\"ب\",\"away_en\":\"Bees\","
                   "\"live\":true,\"min\":67,\"st\":\"2H\",\"hg\":2,\"ag\":1},"
                   "{\"league\":\"ه\",\"league_en\":\"Cup\",\"home\":\"C\",\"away\":\"D\",\"live\":true,\"min\":45,"
                   "\"st\":\"HT\",\"status_en\":\"Half time\",\"hg\":0,\"ag\":0,\"note\":\" beIN 2 \"},"
                   "{\"league\":\"د\",\"league_en\":\"League\",\"home\":\"E\",\"away\":\"F\",\"st\":\"NS\",\"ts\":1746122400}]}";
        MatchesScreen* screen = f.open();
        QVERIFY(uitest::showActive(f.window));
        QTRY_COMPARE(screen->state(), QStringLiteral("list"));
        const QList<FocusTile*> rows = screen->rows();
        // Grouping changes the order: row 1 is the third match of the answer and row 2 is the
        // second.
        QCOMPARE(rows.size(), 3);
        // League first: both "League" matches, then the cup.
        QCOMPARE(labelIn(rows[0], "matchStatus"), QString::fromUtf8("● 67'"));
        QCOMPARE(labelIn(rows[0], "matchHome"), QString::fromUtf8("أ"));
        QCOMPARE(labelIn(rows[0], "matchAway"), QStringLiteral("Bees"));
        QCOMPARE(labelIn(rows[0], "matchScore"), QStringLiteral("2  -  1"));
        // A match that has not started shows its kick-off time as the status and a bare dash for
        // the score.
        QCOMPARE(labelIn(rows[1], "matchStatus"), QStringLiteral("9:00 PM"));
        QCOMPARE(labelIn(rows[1], "matchScore"), QStringLiteral("-"));
        // At half time the status text takes the place of the minute, though the answer gives 45.
        QCOMPARE(labelIn(rows[2], "matchStatus"), QString::fromUtf8("● Half time"));
        QCOMPARE(labelIn(rows[2], "matchNote"), QStringLiteral("beIN 2"));
        QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("matchesUpdated"))->text(), QStringLiteral("Updated 9:00 PM"));
        QVERIFY(rows[0]->hasFocus());

        // A refresh without an answer keeps the list.
        f.status = 503;
        // Only the status code has changed; the body is still the full list, so it is the 503 that
        // makes this refresh a failure.
        QSignalSpy loaded(screen, &MatchesScreen::loaded);
        // Restarting the screen's own timer with 10 ms brings on the regular refresh without
        // waiting a minute.
        screen->refreshTimer()->start(10);
        QVERIFY(loaded.wait());
        QCOMPARE(screen->state(), QStringLiteral("list"));
        // The rows are asked for again instead of using the list from above, whose widgets a
        // refresh could have replaced.
        QCOMPARE(screen->rows().size(), 3);
    }
};

QTEST_MAIN(TestMatchesScreen)
#include "tst_matches_screen.moc"
