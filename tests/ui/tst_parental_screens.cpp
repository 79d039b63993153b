// The parental lock as the user meets it: the PIN page (digits from the keyboard and from the
// pad, Delete, Cancel and Escape, centred, in both directions), Live asking before a closed
// category's channels and before playing a closed channel (once per run, a wrong PIN keeps
// it closed), L locking a channel, "All" and Search leaving closed channels out until the PIN
// is entered, and the Settings card setting, changing and removing the PIN.
#include "http_server.h"
#include "signed_in.h"
#include "ui_harness.h"

#include "l10n.h"
#include "screens/live_screen.h"
#include "screens/navigator.h"
#include "screens/parental/pin_dialog.h"
#include "screens/search_screen.h"
#include "screens/settings/pin_card.h"
#include "services/app_state.h"
#include "services/parental_lock.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/category_list.h"
#include "widgets/browse/category_view.h"
#include "widgets/browse/channel_list_view.h"
#include "widgets/input/focus_tile.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

const char kCategories[] = R"([
  {"category_id":"1","category_name":"News"},
  {"category_id":"3","category_name":"Adult XXX"}])";

const char kStreams[] = R"([
  {"stream_id":101,"name":"BBC News","category_id":"1"},
  {"stream_id":102,"name":"CNN","category_id":"1"},
  {"stream_id":301,"name":"Hot News","category_id":"3"}])";

QStringList idsOf(const QList<LiveStream>& channels)
{
    QStringList ids;
    for (const LiveStream& c : channels)
        ids.append(c.id());
    return ids;
}

// The PIN page on top, once it is there.
PinDialog* openPinPage()
{
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* page = qobject_cast<PinDialog*>(w); page && page->isVisible() && !page->accepted())
            return page;
    }
    return nullptr;
}

void typePin(const QString& digits)
{
    for (QChar c : digits)
        uitest::key(Qt::Key_0 + (c.unicode() - u'0'));
}

} // namespace

class TestParentalScreens : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    std::unique_ptr<Navigator> m_navigator;

    AppContext context()
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        c.navigator = m_navigator.get();
        return c;
    }

    ParentalLock* lock() { return m_state->parentalLock(); }

    // A PIN set in an earlier run: closed now.
    void pinSetEarlier(const QString& pin)
    {
        QCOMPARE(lock()->setPin(QString(), pin), ParentalLock::Result::Accepted);
        lock()->close();
    }

    LiveScreen* openLive()
    {
        auto* screen = new LiveScreen(context());
        m_navigator->push(screen);
        [&] { QTRY_VERIFY(screen->categories().has_value()); }();
        [&] { QTRY_VERIFY(screen->channelPane()->state() != AsyncView::State::Loading); }();
        return screen;
    }

private slots:
    void initTestCase()
    {
        m_server.route("/player_api.php", [](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            if (action == "get_live_categories")
                return TestHttpServer::Response::json(kCategories);
            if (action == "get_live_streams") {
                const QString category = r.queryValue("category_id");
                if (category.isEmpty())
                    return TestHttpServer::Response::json(kStreams);
                if (category == "3")
                    return TestHttpServer::Response::json(R"([{"stream_id":301,"name":"Hot News","category_id":"3"}])");
                return TestHttpServer::Response::json(
                    R"([{"stream_id":101,"name":"BBC News","category_id":"1"},{"stream_id":102,"name":"CNN","category_id":"1"}])");
            }
            if (action == "get_vod_categories" || action == "get_series_categories" || action == "get_vod_streams"
                || action == "get_series")
                return TestHttpServer::Response::json("[]");
            if (action == "get_short_epg")
                return TestHttpServer::Response::json(R"({"epg_listings":[]})");
            return TestHttpServer::Response::withStatus(404);
        });
    }

    void init()
    {
        signIn(m_server.baseUrl(), {}, quickTimeouts());
        // The adult category is shown (the user chose to see every category).
        m_state->setHidden("live", {Category("1", "News"), Category("3", "Adult XXX")}, {});
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(1280, 760);
        m_navigator->push(new QWidget);
        m_navigator->show();
        m_navigator->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_navigator.get()));
    }

    void cleanup()
    {
        m_navigator.reset();
        reset();
    }

    void pinPageKeys_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void pinPageKeys()
    {
        QFETCH(QString, language);
        QStringList checked;
        auto* page = new PinDialog(language, Tr::tr(language, "pinEnter"), [&](const QString& pin) {
            checked.append(pin);
            return pin == QLatin1String("2468") ? QString() : Tr::tr(language, "pinWrong");
        });
        m_navigator->push(page);
        QSignalSpy finished(page, &PinDialog::finished);
        QCOMPARE(page->layoutDirection(), language == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(page->title(), Tr::tr(language, "pinEnter"));
        QTRY_COMPARE(QApplication::focusWidget(), page->padKey("1"));
        // The card sits in the middle of the window.
        const QWidget* card = page->findChild<QWidget*>("pinCard");
        QVERIFY(qAbs(card->geometry().center().x() - page->width() / 2) <= 2);
        QVERIFY(qAbs(card->geometry().center().y() - page->height() / 2) <= 2);

        // Keyboard digits, then Backspace takes one back.
        typePin("13");
        QCOMPARE(page->typed(), QStringLiteral("13"));
        uitest::key(Qt::Key_Backspace);
        QCOMPARE(page->typed(), QStringLiteral("1"));
        // The pad's keys by the remote: arrows reach them, Enter activates.
        page->padKey("5")->setFocus();
        uitest::key(Qt::Key_Return);
        page->padKey("delete")->setFocus();
        uitest::key(Qt::Key_Return);
        QCOMPARE(page->typed(), QStringLiteral("1"));
        page->padKey("9")->setFocus();
        uitest::key(Qt::Key_Return);
        // The fourth digit hands the PIN over; a wrong one clears the dots and says so.
        typePin("99");
        QCOMPARE(checked, QStringList({"1999"}));
        QCOMPARE(page->typed(), QString());
        QCOMPARE(page->message(), Tr::tr(language, "pinWrong"));
        QCOMPARE(finished.size(), 0);
        // Keypad digits count too.
        for (int k : {Qt::Key_2, Qt::Key_4, Qt::Key_6, Qt::Key_8})
            uitest::key(k, Qt::KeypadModifier);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(page->acceptedPin(), std::optional<QString>(QStringLiteral("2468")));
        QTRY_COMPARE(m_navigator->depth(), 1);
    }

    void pinPageCancels_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << "escape";
        QTest::newRow("back") << "back";
        QTest::newRow("cancel key") << "cancel";
    }

    void pinPageCancels()
    {
        QFETCH(QString, how);
        auto* page = new PinDialog("en", "PIN", [](const QString&) { return QString(); });
        m_navigator->push(page);
        QSignalSpy finished(page, &PinDialog::finished);
        QTRY_VERIFY(page->padKey("1")->hasFocus());
        typePin("12");
        if (how == "escape") {
            uitest::key(Qt::Key_Escape);
        } else if (how == "back") {
            QVERIFY(m_navigator->handleBack());
        } else {
            page->padKey("cancel")->setFocus();
            uitest::key(Qt::Key_Return);
        }
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!page->acceptedPin());
        QTRY_COMPARE(m_navigator->depth(), 1);
    }

    // A closed category asks for the PIN before its channels show; a wrong PIN keeps it
    // closed, the right one opens it, and for the rest of the run nothing asks again.
    void liveAsksBeforeAClosedCategory()
    {
        pinSetEarlier("1357");
        LiveScreen* live = openLive();
        // The first selection skips the closed category; "All" leaves its channel out.
        QCOMPARE(live->selectedCategory(), QStringLiteral("1"));
        live->selectCategory("all");
        QTRY_COMPARE(idsOf(live->channels()), QStringList({"101", "102"}));

        live->selectCategory("3");
        PinDialog* page = nullptr;
        QTRY_VERIFY((page = openPinPage()));
        QCOMPARE(page->title(), Tr::tr("en", "pinEnter"));
        QCOMPARE(live->selectedCategory(), QStringLiteral("all"));
        typePin("0000");
        QCOMPARE(page->message(), Tr::tr("en", "pinWrong"));
        QVERIFY(!lock()->isOpen());
        QCOMPARE(live->selectedCategory(), QStringLiteral("all"));
        typePin("1357");
        QTRY_COMPARE(live->selectedCategory(), QStringLiteral("3"));
        QTRY_COMPARE(idsOf(live->channels()), QStringList({"301"}));
        QVERIFY(lock()->isOpen());

        // Open for the run: "All" has the channel now, and nothing asks again.
        live->selectCategory("all");
        QTRY_COMPARE(idsOf(live->channels()), QStringList({"101", "102", "301"}));
        live->selectCategory("3");
        QCOMPARE(live->selectedCategory(), QStringLiteral("3"));
        QVERIFY(!openPinPage());
    }

    void cancellingKeepsTheCategoryClosed()
    {
        pinSetEarlier("1357");
        LiveScreen* live = openLive();
        live->selectCategory("3");
        QTRY_VERIFY(openPinPage());
        uitest::key(Qt::Key_Escape);
        QTRY_VERIFY(!openPinPage());
        QCOMPARE(live->selectedCategory(), QStringLiteral("1"));
        QVERIFY(!lock()->isOpen());
    }

    // L on a channel locks it (without a PIN, to be closed once one is set); playing it
    // then asks, and a locked channel is left out of the play list of its neighbours.
    void lockedChannelAsksBeforePlaying()
    {
        LiveScreen* live = openLive();
        ChannelListView* list = live->channelList();
        QList<QList<LiveStream>> played;
        connect(live, &LiveScreen::playRequested, this, [&](QList<LiveStream> channels, int) { played.append(channels); });
        list->setFocus();
        QTRY_COMPARE(idsOf(list->channels()), QStringList({"101", "102"}));
        uitest::key(Qt::Key_Down);
        uitest::key(Qt::Key_L);
        QTRY_VERIFY(lock()->isChannelLocked("102"));
        QVERIFY(m_navigator->currentMessage().contains("CNN"));
        pinSetEarlier("2468");

        // The neighbour plays without it.
        live->playChannel(live->channels(), 0);
        QCOMPARE(played.size(), 1);
        QCOMPARE(idsOf(played.first()), QStringList({"101"}));
        // The locked one asks first.
        live->playChannel(live->channels(), 1);
        QTRY_VERIFY(openPinPage());
        QCOMPARE(played.size(), 1);
        typePin("2468");
        QTRY_COMPARE(played.size(), 2);
        QCOMPARE(idsOf(played.last()), QStringList({"101", "102"}));

        // Unlocking with the lock open asks nothing.
        list->setFocus();
        list->setCurrentRow(1);
        uitest::key(Qt::Key_L);
        QTRY_VERIFY(!lock()->isChannelLocked("102"));
        QVERIFY(!openPinPage());
    }

    void searchLeavesClosedChannelsOut()
    {
        pinSetEarlier("1357");
        SearchScreen search(context());
        search.resize(1280, 760);
        search.show();
        search.onChanged("news");
        QTRY_VERIFY(search.results().has_value());
        QCOMPARE(idsOf(search.results()->channels), QStringList({"101"}));
        QCOMPARE(lock()->enter("1357"), ParentalLock::Result::Accepted);
        QTRY_VERIFY(search.results().has_value() && search.results()->channels.size() == 2);
        QCOMPARE(idsOf(search.results()->channels), QStringList({"101", "301"}));
    }

    // Set, change (asks for the current PIN; a wrong one is refused) and remove.
    void settingsCardSetsChangesAndRemoves()
    {
        auto* page = new QWidget;
        auto* card = new PinCard(context(), page);
        card->retranslate("en");
        card->resize(500, 300);
        m_navigator->push(page);
        QCOMPARE(card->stateText(), Tr::tr("en", "pinStateOff"));
        QVERIFY(card->removeButton()->isHidden());

        card->setButton()->activate();
        PinDialog* step = nullptr;
        QTRY_VERIFY((step = openPinPage()));
        QCOMPARE(step->title(), Tr::tr("en", "pinNew"));
        typePin("1111");
        QTRY_VERIFY((step = openPinPage()) && step->title() == Tr::tr("en", "pinAgain"));
        typePin("1111");
        QTRY_COMPARE(card->stateText(), Tr::tr("en", "pinStateOn"));
        QVERIFY(lock()->hasPin());
        QVERIFY(!m_prefs.getString("parentalPin")->contains("1111"));
        QVERIFY(!card->removeButton()->isHidden());

        // Change: the current PIN first.
        const QString firstHash = *m_prefs.getString("parentalPin");
        card->setButton()->activate();
        QTRY_VERIFY((step = openPinPage()) && step->title() == Tr::tr("en", "pinCurrent"));
        typePin("2222");
        QCOMPARE(step->message(), Tr::tr("en", "pinWrong"));
        typePin("1111");
        QTRY_VERIFY((step = openPinPage()) && step->title() == Tr::tr("en", "pinNew"));
        typePin("3333");
        QTRY_VERIFY((step = openPinPage()) && step->title() == Tr::tr("en", "pinAgain"));
        // A second PIN that differs starts again.
        typePin("3334");
        QTRY_VERIFY((step = openPinPage()) && step->title() == Tr::tr("en", "pinNew"));
        typePin("3333");
        QTRY_VERIFY((step = openPinPage()) && step->title() == Tr::tr("en", "pinAgain"));
        typePin("3333");
        QTRY_VERIFY(*m_prefs.getString("parentalPin") != firstHash);
        QVERIFY(!openPinPage());
        lock()->close();
        QCOMPARE(lock()->enter("1111"), ParentalLock::Result::Wrong);
        QCOMPARE(lock()->enter("3333"), ParentalLock::Result::Accepted);

        // Remove: asks for it too.
        card->removeButton()->activate();
        QTRY_VERIFY((step = openPinPage()) && step->title() == Tr::tr("en", "pinCurrent"));
        typePin("3333");
        QTRY_COMPARE(card->stateText(), Tr::tr("en", "pinStateOff"));
        QVERIFY(!lock()->hasPin());
        QVERIFY(card->removeButton()->isHidden());
    }
};

QTEST_MAIN(TestParentalScreens)
#include "tst_parental_screens.moc"
