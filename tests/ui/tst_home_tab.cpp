// The home tab: the greeting's noon boundary and "{name}", the newest titles of the two
// lists, the chips, and the rows read from AppState (Continue watching with the progress of
// movies and of episodes), and the provider's notice card, against a loopback Xtream server and
// a loopback panel.
#include "await_task.h"
#include "http_server.h"
#include "signed_in.h"

#include "config.h"
#include "l10n.h"
#include "screens/home_tab.h"
#include "screens/library/movie_detail_screen.h"
#include "screens/library/series_detail_screen.h"
#include "services/app_state.h"
#include "services/panel_api.h"
#include "services/parental_lock.h"
#include "services/settings.h"
#include "widgets/browse/channel_card.h"
#include "widgets/browse/poster_card.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/controls/progress_bar.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Runs the home tab against one loopback server that answers both as the Xtream service and as the
// panel. The routes are installed once; init() signs in before each test, and cleanup() resets the
// session and clears the panel settings after it. A test builds a HomeTab from context(), changes
// m_state, and reads the result back from the tab's rows, chips, banner and notice card. Some
// tests fill m_state before the tab exists and others while it is shown, so both the first build
// and the live updates are exercised. Where a check follows a change without a QTRY macro, the tab
// has to react within the call itself.
class TestHomeTab : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    // What the panel answers to every action.
    QByteArray m_panelAnswer = "{}";

    // The context borrows raw pointers from m_settings and m_state, so a tab built from it must be
    // gone before cleanup() calls reset(). The tests keep this rule by making the tab a local
    // variable.
    AppContext context()
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        return c;
    }

private slots:
    void initTestCase()
    {
        // A request without an action is the account check and gets an active account. An action
        // not handled here gets a 404, so a new call made by the home tab needs a branch of its
        // own.
        m_server.route("/player_api.php", [](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_vod_categories")
                return TestHttpServer::Response::json(R"([{"category_id":"1","category_name":"Films"},)"
                                                      R"({"category_id":"6","category_name":"XXX Adult"}])");
            if (action == "get_series_categories")
                return TestHttpServer::Response::json(R"([{"category_id":"2","category_name":"Drama"}])");
            // The newest movie sits in an adult category, hidden while the user never chose.
            if (action == "get_vod_streams")
                return TestHttpServer::Response::json(R"([{"stream_id":1,"name":"Old","added":"100","category_id":"1"},)"
                                                      R"({"stream_id":2,"name":"Newer","added":"300","category_id":"1"},)"
                                                      R"({"stream_id":3,"name":"Hot","added":"999","category_id":"6"}])");
            // The times of the visible titles are 100 and 300 for the movies and 400 for the
            // series, so "Newest Show" leads the recently added row and the banner. If the adult
            // filter let movie 3 with its 999 through, it would take that place and the row would
            // hold four titles.
            if (action == "get_series")
                return TestHttpServer::Response::json(
                    R"([{"series_id":9,"name":"Newest Show","last_modified":"400","category_id":"2"}])");
            return TestHttpServer::Response::withStatus(404);
        });
        // The handler captures this and reads m_panelAnswer when a request arrives, not when the
        // route is installed. A test can therefore change the answer between two loads without
        // touching the route.
        m_server.route("/api.php", [this](const TestHttpServer::Request&) {
            return TestHttpServer::Response::json(m_panelAnswer);
        });
    }

    void init()
    {
        // The user name matters to the tests: pageFollowsAppState() compares the tab's subtitle
        // with one built for "sam".
        signIn(m_server.baseUrl(), {.username = QStringLiteral("sam")});
    }

    void cleanup()
    {
        reset();
        // The panel configuration is not held by this object, so without this line the address set
        // by the notice tests would still apply in the tests after them. m_panelAnswer is not put
        // back here; a test that loads the panel sets it first.
        Config::setPanel({}, QString());
    }

    // The notice follows the panel's answer in place: shown, changed, gone.
    void noticeCardFollowsThePanel_data()
    {
        // The column holds raw JSON that is pasted in as the value of "notice", so it can be an
        // object, a string with its quotes, or null. In the expected columns an empty title or
        // text means that this label is hidden.
        QTest::addColumn<QByteArray>("notice");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("title and text") << QByteArray(R"({"title":"Maintenance","text":"Tonight from 2 to 3"})") << true
                                        << "Maintenance" << "Tonight from 2 to 3";
        QTest::newRow("text only") << QByteArray(R"({"title":"","text":"New channels added"})") << true << QString()
                                   << "New channels added";
        QTest::newRow("title only") << QByteArray(R"({"title":"Happy holidays"})") << true << "Happy holidays"
                                    << QString();
        // An object alone is not enough to show the card: with both parts empty there is nothing
        // to say, and it stays hidden just as for a string or null.
        QTest::newRow("both empty") << QByteArray(R"({"title":"","text":""})") << false << QString() << QString();
        QTest::newRow("not an object") << QByteArray(R"("Maintenance")") << false << QString() << QString();
        QTest::newRow("none") << QByteArray("null") << false << QString() << QString();
    }

    // Each row starts from a card that already shows the "Before" notice. The rows that expect no
    // card thus prove that a visible one is taken away, and the others that old words are
    // replaced.
    void noticeCardFollowsThePanel()
    {
        QFETCH(QByteArray, notice);
        QFETCH(bool, shown);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Config::setPanel({m_server.baseUrl()}, QStringLiteral("test-key"));

        HomeTab tab(context());
        tab.resize(1280, 800);
        // isVisible() is false for a child of a window that is not shown, so the tab has to be
        // shown before the visibility checks below mean anything.
        tab.show();
        QWidget* card = tab.noticeCard();
        QVERIFY(card);
        QVERIFY(!card->isVisible());

        m_panelAnswer = R"({"notice":{"title":"Before","text":"Earlier notice"}})";
        // The card is checked straight after the awaited load, with no further waiting, so it has
        // to be up to date by the time the load finishes.
        awaitTask(m_state->loadPanelInfo());
        QVERIFY(card->isVisible());
        QCOMPARE(card->findChild<QLabel*>("noticeTitle")->text(), QStringLiteral("Before"));

        // For the row "title only" this gives {"notice":{"title":"Happy holidays"}}, an answer
        // with no "text" key at all. A missing part has to behave like an empty one.
        m_panelAnswer = R"({"notice":)" + notice + "}";
        awaitTask(m_state->loadPanelInfo());
        QCOMPARE(card->isVisible(), shown);
        if (!shown)
            return;
        auto* titleLabel = card->findChild<QLabel*>("noticeTitle");
        auto* textLabel = card->findChild<ClampedLabel*>("noticeText");
        // The two labels are hidden independently, so a notice with one part leaves no visible
        // empty label for the other. The text is compared only when there is one, since what a
        // hidden label contains does not matter.
        QCOMPARE(titleLabel->isVisible(), !title.isEmpty());
        QCOMPARE(textLabel->isVisible(), !text.isEmpty());
        if (!title.isEmpty())
            QCOMPARE(titleLabel->text(), title);
        if (!text.isEmpty())
            QCOMPARE(textLabel->text(), text);
        // The card is information only: nothing in it takes the focus.
        for (QWidget* w : card->findChildren<QWidget*>())
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    }

    // A long notice is cut to two lines that end in an ellipsis; the whole text is kept.
    void longNoticeShowsTwoLines()
    {
        Config::setPanel({m_server.baseUrl()}, QStringLiteral("test-key"));
        QString longText;
        // Builds "word1 word2 ... word80", 550 characters once the last space is trimmed, which is
        // far more than two lines hold at a width of 1000. The numbered words let the test see
        // that the start of the text is kept.
        for (int i = 1; i <= 80; ++i)
            longText += QStringLiteral("word%1 ").arg(i);
        longText = longText.trimmed();
        m_panelAnswer = QJsonDocument(QJsonObject{{"notice", QJsonObject{{"title", "News"}, {"text", longText}}}})
                            .toJson(QJsonDocument::Compact);
        // Here the panel is loaded before the tab is made, the reverse of the order in
        // noticeCardFollowsThePanel(). The tab has to take a notice that is already in AppState,
        // and not just react to later changes.
        awaitTask(m_state->loadPanelInfo());

        HomeTab tab(context());
        tab.resize(1000, 800);
        tab.show();
        auto* textLabel = tab.noticeCard()->findChild<ClampedLabel*>("noticeText");
        QVERIFY(textLabel);
        // One line break means two lines. The label can only break its text once the layout has
        // given it a width, hence the waiting compare. text() is the cut form on display, while
        // fullText() keeps what was set.
        QTRY_COMPARE(textLabel->text().count(QLatin1Char('\n')), 1);
        QCOMPARE(textLabel->fullText(), longText);
        QVERIFY2(textLabel->text().endsWith(QChar(0x2026)), qPrintable(textLabel->text()));
        QVERIFY(textLabel->text().startsWith(QStringLiteral("word1 word2")));
        // Both lines fit in the height the label was given.
        QTRY_VERIFY(textLabel->height() >= 2 * textLabel->fontMetrics().lineSpacing());

        // Room for everything: one line, the whole text.
        tab.resize(30000, 800);
        // After widening, the label has to work from the full text again and not from the cut one,
        // or the ellipsis and the line break would remain.
        QTRY_COMPARE(textLabel->text(), longText);
    }

    void greeting_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("providerTitle");
        QTest::addColumn<QString>("expected");
        // The last second before noon is still morning and 12:00 sharp is already evening, so noon
        // belongs to the evening. Midnight, below, starts the morning again.
        QTest::newRow("11:59") << "en" << QTime(11, 59, 59) << "" << "Good morning";
        QTest::newRow("12:00") << "en" << QTime(12, 0) << "" << "Good evening";
        QTest::newRow("midnight") << "en" << QTime(0, 0) << "" << "Good morning";
        // The expected words are looked up in the translation table, so this row checks the choice
        // of language and greeting and does not depend on the Arabic wording.
        QTest::newRow("arabic evening") << "ar" << QTime(18, 0) << "" << Tr::tr("ar", "goodEvening");
        // A title from the provider replaces the greeting by time of day, and each "{name}" in it
        // is filled in, not just the first.
        QTest::newRow("name twice") << "en" << QTime(9, 0) << "Hi {name}, {name}!" << "Hi sam, sam!";
    }

    void greeting()
    {
        QFETCH(QString, lang);
        QFETCH(QTime, now);
        QFETCH(QString, providerTitle);
        QFETCH(QString, expected);
        // The time is an argument, so the result does not depend on the clock of the machine that
        // runs the test.
        QCOMPARE(greetingTitle(lang, now, providerTitle, "sam"), expected);
    }

    void subtitleCarriesTheVersion()
    {
        // The version is written out in both expected strings, so they have to change together
        // with the version the app reports. With no provider text the default question is used;
        // with one, "{name}" is filled in and the version still follows.
        QCOMPARE(greetingSubtitle("en", QString(), "sam"), QStringLiteral("What would you like to watch today?  ·  v1.0.3"));
        QCOMPARE(greetingSubtitle("en", "For {name}", "sam"), QStringLiteral("For sam  ·  v1.0.3"));
    }

    void newestTitlesMixBothLists()
    {
        const QList<VodStream> movies{VodStream("1", "a", "", "", std::nullopt, 100, "mp4"),
                                      VodStream("2", "b", "", "", std::nullopt, 300, "mp4")};
        const QList<Series> series{Series("9", "s", "", "", "", std::nullopt, 400)};
        // Sorted by time the three titles are the series with 400, movie 2 with 300 and movie 1
        // with 100. The limit of 2 is applied after the lists are merged, so movie 1 drops out; a
        // limit applied to each list would keep it.
        const QList<AddedTitle> newest = newestTitles(movies, series, 2);
        QCOMPARE(newest.size(), 2);
        QVERIFY(std::holds_alternative<Series>(newest[0]));
        QCOMPARE(std::get<VodStream>(newest[1]).id(), QStringLiteral("2"));
        QVERIFY(newestTitles({}, {}, 20).isEmpty());
    }

    void pageFollowsAppState()
    {
        HomeTab tab(context());
        QWidget* opened = nullptr;
        // The receiver of openRequested owns the screen it is handed. The lambda frees the
        // previous screen before keeping the new one, and the last one is freed at the end of the
        // test.
        QObject::connect(&tab, &HomeTab::openRequested, [&](QWidget* screen) {
            delete opened;
            opened = screen;
        });
        tab.resize(1280, 800);
        tab.show();
        QCOMPARE(tab.subtitleText(), greetingSubtitle("en", QString(), "sam"));
        QStringList chips;
        for (FocusTile* chip : tab.chips())
            chips.append(chip->findChild<QLabel*>("chipLabel")->text());
        // The extra parentheses are needed: the preprocessor would otherwise split the braced list
        // at its commas into separate macro arguments.
        QCOMPARE(chips, (QStringList{"Live", "Movies", "Series", "Favorites (0)"}));
        // A row with nothing in it is not built at all, so row() returns null for it and not an
        // empty widget.
        QVERIFY(!tab.row("lastChannels"));
        QVERIFY(!tab.row("continueWatching"));

        // Recents and positions show at once: a movie by its own key, a series by its episode's.
        const VodStream film("2", "Newer", "", "1", std::nullopt, 300, "mp4");
        const Series show("9", "Newest Show", "", "", "1", std::nullopt, 400);
        const Episode episode("e7", "Pilot", 1, "mp4", "", "", "");
        // The film goes in first and the series second. Continue watching lists the latest first,
        // so the series becomes cards[0] and the film cards[1].
        m_state->addRecent(SavedItem::movie(film));
        m_state->addRecent(SavedItem::series(show, episode, 1));
        m_state->saveProgress("movie:2", 30min, 120min);
        // The position of a series is stored under its episode, "episode:e7", and not under the
        // series id 9. 10 of 40 minutes gives 0.25, the same as 30 of 120 for the film.
        m_state->saveProgress("episode:e7", 10min, 40min);
        m_state->toggleFavorite(SavedItem::movie(film));
        // The row is looked up only after the last change, because a change of the recents can
        // replace the row widget and leave an earlier pointer stale.
        QWidget* row = tab.row("continueWatching");
        QVERIFY(row);
        const QList<PosterCard*> cards = row->findChildren<PosterCard*>();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->title(), QStringLiteral("Newest Show"));
        QCOMPARE(cards[0]->progressBar()->fraction(), 0.25);
        QCOMPARE(cards[1]->progressBar()->fraction(), 0.25);
        QCOMPARE(tab.chips().last()->findChild<QLabel*>("chipLabel")->text(), QStringLiteral("Favorites (1)"));

        // A continue-watching poster opens the title's detail page.
        cards[0]->activate();
        QVERIFY(qobject_cast<SeriesDetailScreen*>(opened));

        // The recently added titles arrive after the delay; the newest visible one is featured.
        QVERIFY(!tab.recentlyAdded());
        // The wait is the tab's own delay plus five seconds for the requests, so the test keeps
        // working if the delay constant is changed.
        QTRY_VERIFY_WITH_TIMEOUT(tab.recentlyAdded().has_value(), HomeTab::kAddedDelayMs + 5000);
        // Three titles: movies 1 and 2 and the series. Movie 3 is in the hidden adult category.
        QCOMPARE(tab.recentlyAdded()->size(), 3);
        QCOMPARE(tab.row("recentlyAdded")->findChildren<PosterCard*>().first()->title(), QStringLiteral("Newest Show"));
        tab.banner()->activate();
        QVERIFY(qobject_cast<SeriesDetailScreen*>(opened));
        delete opened;
    }

    // Home's Continue watching is the sections' own: a film shows there only while its
    // position is in progress, with its bar.
    void continueWatchingAgreesWithTheSections_data()
    {
        // The position is in seconds of a film of 120 minutes. -1 stands for a film that was
        // opened but never had a position saved.
        QTest::addColumn<qint64>("watchedS");
        QTest::addColumn<bool>("listed");
        QTest::newRow("half way") << qint64(60 * 60) << true;
        QTest::newRow("just started") << qint64(10) << false;
        // 119 of 120 minutes is over 99 percent, which counts as watched to the end and not as in
        // progress.
        QTest::newRow("near the end") << qint64(119 * 60) << false;
        QTest::newRow("never saved") << qint64(-1) << false;
    }

    void continueWatchingAgreesWithTheSections()
    {
        QFETCH(qint64, watchedS);
        QFETCH(bool, listed);
        HomeTab tab(context());
        tab.resize(1280, 800);
        tab.show();
        const VodStream film("2", "Newer", "", "1", std::nullopt, 300, "mp4");
        m_state->addRecent(SavedItem::movie(film));
        if (watchedS >= 0) {
            // The film is made resumable first and then gets the position under test. "just
            // started" and "near the end" therefore check that a film already listed leaves the
            // row, not merely that it never enters.
            m_state->saveProgress("movie:2", 30min, 120min); // an earlier, resumable position
            m_state->saveProgress("movie:2", std::chrono::seconds(watchedS), 120min);
        }
        // AppState's own list is checked first, then the row on Home, so a failure tells whether
        // the rule or its display is at fault.
        QCOMPARE(m_state->continueWatching("movie").size(), listed ? 1 : 0);
        QWidget* row = tab.row("continueWatching");
        QCOMPARE(row != nullptr, listed);
        if (listed) {
            const QList<PosterCard*> cards = row->findChildren<PosterCard*>();
            QCOMPARE(cards.size(), 1);
            QVERIFY(cards[0]->progressBar());
            QCOMPARE(cards[0]->progressBar()->fraction(), 0.5);
            // The card was created while the tab was already shown, so its bar becomes visible and
            // gets a width only when the layout has run.
            QTRY_VERIFY(cards[0]->progressBar()->isVisible());
            QVERIFY(cards[0]->progressBar()->width() > 0);
        }
    }

    // Home is made again only for what it shows: a position saved while it is open (every
    // few seconds behind the player) moves the bar of the card in place and rebuilds nothing;
    // a title leaving Continue watching, a channel watched or a favourite change what they show.
    void changesRebuildOnlyWhatTheyShow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rowsRemade");
        QTest::addColumn<bool>("chipsRemade");
        QTest::addColumn<double>("fraction"); // the film's bar under Continue watching; < 0: not listed
        QTest::addColumn<QString>("favorites");
        QTest::newRow("position moves on") << "position" << false << false << 0.5 << "Favorites (0)";
        QTest::newRow("film seen to the end") << "finished" << true << false << -1.0 << "Favorites (0)";
        QTest::newRow("favourite added") << "favourite" << false << true << 0.25 << "Favorites (1)";
        // A watched channel belongs to Last channels, yet the Continue watching row is made again
        // as well, because the rows are rebuilt together. The film's bar keeps its 0.25.
        QTest::newRow("channel watched") << "channel" << true << false << 0.25 << "Favorites (0)";
    }

    void changesRebuildOnlyWhatTheyShow()
    {
        QFETCH(QString, change);
        QFETCH(bool, rowsRemade);
        QFETCH(bool, chipsRemade);
        QFETCH(double, fraction);
        QFETCH(QString, favorites);
        const VodStream film("2", "Newer", "", "1", std::nullopt, 300, "mp4");
        m_state->addRecent(SavedItem::movie(film));
        m_state->saveProgress("movie:2", 30min, 120min);
        // The tab is built after the film and its position are stored, so the row, card and chips
        // remembered below are those from before the change under test.
        HomeTab tab(context());
        tab.resize(1280, 800);
        tab.show();
        QWidget* row = tab.row("continueWatching");
        QVERIFY(row);
        PosterCard* card = row->findChild<PosterCard*>();
        QCOMPARE(card->progressBar()->fraction(), 0.25);
        const QList<FocusTile*> chips = tab.chips();
        QSignalSpy rendered(&tab, &HomeTab::rendered);

        if (change == "position")
            m_state->saveProgress("movie:2", 60min, 120min);
        else if (change == "finished")
            m_state->saveProgress("movie:2", 119min, 120min);
        else if (change == "favourite")
            m_state->toggleFavorite(SavedItem::movie(film));
        else
            m_state->addRecent(SavedItem::live(LiveStream::fromJson(Json::parse(R"({"stream_id":9,"name":"Nine"})"))));

        // The signal must stay silent in all four cases, including those where rows or chips are
        // remade: such a change replaces a part of the page without rendering the whole of it.
        QCOMPARE(rendered.count(), 0);
        // Rebuilding is detected by comparing widget pointers. In the "finished" case row()
        // returns null because the film was the only title, and this also counts as remade.
        QCOMPARE(tab.row("continueWatching") != row, rowsRemade);
        QCOMPARE(tab.chips() != chips, chipsRemade);
        QCOMPARE(tab.chips().last()->findChild<QLabel*>("chipLabel")->text(), favorites);
        QWidget* now = tab.row("continueWatching");
        QCOMPARE(now != nullptr, fraction >= 0);
        if (now) {
            PosterCard* shown = now->findChild<PosterCard*>();
            // When the rows are kept, the very same card has to carry the new fraction: saving 60
            // of 120 minutes moves its bar from 0.25 to 0.5.
            QCOMPARE(shown == card, !rowsRemade);
            QCOMPARE(shown->progressBar()->fraction(), fraction);
        }
        if (change == "channel")
            QVERIFY(tab.row("lastChannels"));
    }

    // While the parental lock is closed, a closed favourite is not counted on the Favorites
    // chip and a closed title is not in Continue watching; entering the PIN brings both back.
    void lockLeavesClosedItemsOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("adult live category") << "live" << "adult";
        QTest::newRow("locked channel") << "live" << "channel";
        QTest::newRow("locked movie category") << "movie" << "category";
    }

    void lockLeavesClosedItemsOut()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        ParentalLock* lock = m_state->parentalLock();
        // In the "adult" case nothing is locked by hand, so the lock has to recognise category 3
        // from the names it is given here.
        lock->noteCategories("live", {Category("1", "News"), Category("3", "Adult XXX")});
        if (why == "channel")
            lock->setChannelLocked("301", true);
        else if (why == "category")
            lock->setCategoryLocked("movie", "5", true);
        QCOMPARE(lock->setPin(QString(), "1357"), ParentalLock::Result::Accepted);
        // The PIN is set before the lock is closed, and the tab is built after both, so its first
        // build already has to leave the closed items out.
        lock->close();

        const VodStream openFilm("2", "Open", "", "1", std::nullopt, 300, "mp4");
        // An open favourite is always present, so the chip reads 1 with the lock closed and 2 with
        // it open. A count of 0 would point to a different mistake.
        m_state->toggleFavorite(SavedItem::movie(openFilm));
        // The locked channel sits in the open category 1, so only the lock on the channel itself
        // can hide it. The other two cases are closed through their category, 3 or 5.
        const QString category = why == "adult" ? "3" : why == "category" ? "5" : "1";
        QString closedKey;
        if (kind == "live") {
            const LiveStream channel = LiveStream::fromJson(
                Json::parse(QStringLiteral(R"({"stream_id":301,"name":"Hot","category_id":"%1"})").arg(category).toUtf8()));
            m_state->toggleFavorite(SavedItem::live(channel));
        } else {
            const VodStream film("9", "Late", "", category, std::nullopt, 300, "mp4");
            m_state->toggleFavorite(SavedItem::movie(film));
            m_state->addRecent(SavedItem::movie(film));
            m_state->saveProgress("movie:9", 30min, 120min);
            // This is the object name of the film's card: "continue_" followed by the key of its
            // position. It stays empty for the live cases, where there is no poster to look for.
            closedKey = "continue_movie:9";
        }

        HomeTab tab(context());
        tab.resize(1280, 800);
        tab.show();
        // The chips are fetched anew on each call, since a change in the number of favourites
        // replaces them.
        const auto chipText = [&tab] { return tab.chips().last()->findChild<QLabel*>("chipLabel")->text(); };
        QCOMPARE(chipText(), QStringLiteral("Favorites (1)"));
        if (!closedKey.isEmpty())
            QVERIFY(!tab.findChild<QWidget*>(closedKey));

        QCOMPARE(lock->enter("1357"), ParentalLock::Result::Accepted);
        QTRY_COMPARE(chipText(), QStringLiteral("Favorites (2)"));
        if (!closedKey.isEmpty())
            QTRY_VERIFY(tab.findChild<QWidget*>(closedKey));

        // Closed again (as at the next start): left out again.
        lock->close();
        QTRY_COMPARE(chipText(), QStringLiteral("Favorites (1)"));
    }

    // Shrunk to the smallest window and made large again, the rows are laid out afresh:
    // Last channels' cards take their full width and the names fit again.
    void rowsFollowTheWindowSize()
    {
        HomeTab tab(context());
        tab.resize(960, 560);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // The recently added titles are in: nothing else makes the page again.
        QTRY_VERIFY_WITH_TIMEOUT(tab.recentlyAdded().has_value(), HomeTab::kAddedDelayMs + 5000);
        const QString name = QStringLiteral("Channel Nine News");
        m_state->addRecent(SavedItem::live(LiveStream::fromJson(Json::parse(R"({"stream_id":9,"name":"Channel Nine News"})"))));
        // The card is looked up on each call because a new window size lays the rows out afresh,
        // and a stored pointer could refer to a card that no longer exists.
        auto card = [&tab] { return tab.row("lastChannels")->findChild<ChannelCard*>(); };
        QTRY_COMPARE(card()->width(), 130);
        tab.resize(1366, 800);
        QTRY_COMPARE(card()->width(), 190);
        QTRY_COMPARE(card()->height(), 170);
        QLabel* label = nullptr;
        // The label is found by its tooltip, which holds the full name, because its text may be
        // shortened on the narrow card.
        for (QLabel* l : card()->findChildren<QLabel*>()) {
            if (l->toolTip() == name)
                label = l;
        }
        QVERIFY(label);
        QTRY_COMPARE(label->text(), name);
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        // The banner's height follows the window's too.
        QTRY_COMPARE(tab.banner()->height(), 256);
        tab.resize(960, 560);
        QTRY_COMPARE(card()->width(), 130);
        QTRY_COMPARE(tab.banner()->height(), 179);
    }

    // A title longer than the card ends in an ellipsis within the card, whatever its width.
    void posterTitleFitsItsCard()
    {
        PosterCard card(QStringLiteral("The Remarkably Long Title Of A Film (2002)"), QString(), 7.5, [] {});
        // The fixed size keeps the card from growing to fit its title, so the label has to shorten
        // it. title() must still return the whole text.
        card.setFixedSize(150, 250);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto* label = card.findChild<ClampedLabel*>();
        QVERIFY(label);
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width());
        QCOMPARE(card.title(), QStringLiteral("The Remarkably Long Title Of A Film (2002)"));
    }

    // Down from the chips walks the rows tile by tile, in both directions of reading.
    void keyboardWalksTheRows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void keyboardWalksTheRows()
    {
        QFETCH(QString, language);
        m_settings->setLanguage(language);
        const VodStream film("2", "Newer", "", "1", std::nullopt, 300, "mp4");
        // With this film in progress there are two rows below the chips, Continue watching and
        // Recently added, which the walk needs.
        m_state->addRecent(SavedItem::movie(film));
        m_state->saveProgress("movie:2", 30min, 120min);
        HomeTab tab(context());
        tab.setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // Declared after the tab, so it is destroyed before the tab it works on.
        RemoteKeys keys(&tab);
        tab.resize(1280, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // The walk starts only once the second row is there; otherwise Down from Continue watching
        // would have nowhere to go.
        QTRY_VERIFY_WITH_TIMEOUT(tab.row("recentlyAdded"), HomeTab::kAddedDelayMs + 5000);
        // With no focused widget the cast gives null and the check is simply false. The focus has
        // to be on a poster inside the named row, not just somewhere in it.
        const auto inRow = [&tab](const char* id) {
            QWidget* focus = QApplication::focusWidget();
            return qobject_cast<PosterCard*>(focus) && tab.row(QString::fromLatin1(id))->isAncestorOf(focus);
        };
        tab.chips().first()->setFocus();
        QTRY_VERIFY(tab.chips().first()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // The message names the class of the widget that holds the focus, which shows where the
        // key led when the walk fails.
        QTRY_VERIFY2(inRow("continueWatching"), QApplication::focusWidget()->metaObject()->className());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTRY_VERIFY2(inRow("recentlyAdded"), QApplication::focusWidget()->metaObject()->className());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTRY_VERIFY2(inRow("continueWatching"), QApplication::focusWidget()->metaObject()->className());
    }
};

// Supplies main() with a QApplication. The moc output is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestHomeTab)
#include "tst_home_tab.moc"
