// EpgCard against a loopback Xtream server: the now block, the listed entries and their
// count, the empty and failing guide, the ten-minute refresh and channel changes.
#include "http_server.h"

#include "services/xtream_api.h"
#include "widgets/browse/epg_card.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QLabel>
#include <QSet>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Times are offsets so that a test can place a programme around the present: -1800 to 1800 is one
// that is halfway through now.
struct Programme
{
    QString title;
    qint64 startOffset; // seconds from now
    qint64 endOffset;
};

// Builds the answer body in the form the client reads: Base64 titles and timestamps as decimal
// strings. With now = 1000, an offset of -60 becomes "940". The default for `now` is evaluated at
// each call, so a test that also computes expected times must pass its own value.
QByteArray listings(const QList<Programme>& programmes, qint64 now = QDateTime::currentSecsSinceEpoch())
{
    QJsonArray array;
    for (const Programme& p : programmes) {
        // Encoding the UTF-8 bytes keeps Arabic titles intact, and Base64 is plain ASCII, so
        // fromLatin1 loses nothing.
        array.append(QJsonObject{{"title", QString::fromLatin1(p.title.toUtf8().toBase64())},
                                 {"start_timestamp", QString::number(now + p.startOffset)},
                                 {"stop_timestamp", QString::number(now + p.endOffset)}});
    }
    return QJsonDocument(QJsonObject{{"epg_listings", array}}).toJson(QJsonDocument::Compact);
}

Account accountOn(const TestHttpServer& server)
{
    return Account("1", "Test", server.baseUrl(), "user", "pass", std::nullopt, false, std::nullopt, QString(), {});
}

// The card's source as the live screen makes it: the client's short guide, named by the client.
EpgCard::GuideSource sourceOf(const std::shared_ptr<XtreamApi>& api)
{
    // The lambda holds the shared pointer, so the client lives as long as the source does. The raw
    // pointer beside it serves as identity: two sources made from one client carry the same
    // pointer, and a second client gives a different one.
    return {[api](QString streamId, int limit) { return api->shortEpg(std::move(streamId), limit); }, api.get()};
}

} // namespace

// One server and one client serve all the tests. A test fills the guides first and then builds a
// card, because the card asks for its guide on construction.
class TestEpgCard : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    std::shared_ptr<XtreamApi> m_api;
    QHash<QString, QByteArray> m_guides; // stream id -> answer
    QSet<QString> m_held; // stream ids whose answer waits for release(id)

    int guideRequests(const QString& streamId) const
    {
        return m_server.requestCount("/player_api.php", "stream_id", streamId);
    }

private slots:
    void initTestCase()
    {
        // The handler reads the members when a request arrives, not when the route is set, so each
        // test can change the answers without routing again.
        m_server.route("/player_api.php", [this](const TestHttpServer::Request& r) {
            if (r.queryValue("action") != "get_short_epg")
                return TestHttpServer::Response::withStatus(404);
            const QString id = r.queryValue("stream_id");
            if (id == "broken")
                return TestHttpServer::Response::withStatus(500);
            // An id without a guide gets a valid but empty list, which is how "12" stands for a
            // channel with no listings.
            auto answer = TestHttpServer::Response::json(m_guides.value(id, "{\"epg_listings\":[]}"));
            // The stream id doubles as the hold's key, so waitForHeld, release and waitForSettled
            // take the same id.
            return m_held.contains(id) ? answer.heldBy(id) : answer;
        });
        m_api = std::make_shared<XtreamApi>(accountOn(m_server));
    }

    void init()
    {
        // Some tests compare request counts with fixed numbers, and "20" is used by more than one
        // test, so nothing may carry over.
        m_server.clearRequests();
        m_guides.clear();
        m_held.clear();
    }

    void runningProgrammeAndTheNextOnes()
    {
        // One reading of the clock feeds both the guide and the expected times; two readings could
        // fall in different minutes and make the HH:mm texts disagree.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The entries are out of order on purpose, so the card has to sort them by start. "Later
        // 4" is one more than the three asked for and must be left out.
        m_guides["10"] = listings({{"Ended", -7200, -3600},
                                   {"Later 3", 9000, 10800},
                                   {"Running", -1800, 1800},
                                   {"Later 1", 1800, 5400},
                                   {"Later 2", 5400, 9000},
                                   {"Later 4", 10800, 12600}},
                                  now);
        EpgCard card(sourceOf(m_api), "10", 3);
        // Checked before the event loop has run, so the answer cannot have been handled yet.
        QCOMPARE(card.state(), EpgCard::State::Loading);
        QTRY_COMPARE(card.state(), EpgCard::State::Entries);
        // The card asks for two more than it lists: 3 + 2 = 5.
        QCOMPARE(m_server.requests().last().queryValue("limit"), QStringLiteral("5"));
        QVERIFY(card.hasNowBlock());
        QCOMPARE(card.nowTitle(), QStringLiteral("Running"));
        // 1800 of 3600 seconds have passed, so progress is 0.5. The tolerance of 0.01 allows for
        // 36 seconds of test running time.
        QVERIFY(qAbs(card.nowProgress() - 0.5) < 0.01);
        // One running plus three upcoming, by start; the ended one never shows.
        QCOMPARE(card.listedTitles(), (QStringList{"Later 1", "Later 2", "Later 3"}));
        // Each upcoming one shows its own start, in local time, as hours and minutes.
        QCOMPARE(card.listedTimes(),
                 (QStringList{QDateTime::fromSecsSinceEpoch(now + 1800).toString(QStringLiteral("HH:mm")),
                              QDateTime::fromSecsSinceEpoch(now + 5400).toString(QStringLiteral("HH:mm")),
                              QDateTime::fromSecsSinceEpoch(now + 9000).toString(QStringLiteral("HH:mm"))}));
    }

    // Every line of the guide starts at the interface's side, whatever the language of the
    // programme: the rows do not change sides with their titles' scripts.
    void rowsKeepTheInterfaceSide_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("arabic interface") << true;
        QTest::newRow("english interface") << false;
    }

    void rowsKeepTheInterfaceSide()
    {
        QFETCH(bool, rtl);
        m_guides["20"] = listings({{QStringLiteral("نشرة الأخبار"), -600, 600},
                                   {"Evening News", 600, 1200},
                                   {QStringLiteral("وثائقي العالم"), 1200, 1800},
                                   {"World Cup 2026: Highlights", 1800, 2400}});
        EpgCard card(sourceOf(m_api), "20", 3);
        card.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        card.resize(420, 320);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTRY_COMPARE(card.state(), EpgCard::State::Entries);
        // Lets pending layout work finish, so that the labels have their final sizes before they
        // are measured.
        QApplication::processEvents();
        const QStringList titles{QStringLiteral("نشرة الأخبار"), "Evening News", QStringLiteral("وثائقي العالم"),
                                 "World Cup 2026: Highlights"};
        // Collects the labels that were really measured. Four titles and four times make the eight
        // required below; without that count the loop could pass by skipping everything.
        QStringList lines;
        for (QLabel* label : card.findChildren<QLabel*>()) {
            // The titles, and the times ("21:30", "21:00 - 22:00").
            static const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d"));
            // Titles are recognised by their tooltip, times by their text; other labels are left
            // out.
            if (!label->isVisible() || (!titles.contains(label->toolTip()) && !label->text().contains(time)))
                continue;
            QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // DrawChildren without DrawWindowBackground leaves the background transparent, so a
            // pixel with any alpha counts as ink.
            label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            // These starting values are outside the image on either side, so a label without ink
            // leaves `last` at -1 and is skipped.
            int first = image.width();
            int last = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 0) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            if (last < 0)
                continue;
            // Up to three blank columns are allowed at the starting side. For a label 200 wide,
            // right to left needs ink at column 196 or beyond, left to right at column 3 or
            // before.
            const bool atStart = rtl ? last >= label->width() - 4 : first <= 3;
            QVERIFY2(atStart, qPrintable(QStringLiteral("'%1': ink %2..%3 of %4").arg(label->text()).arg(first).arg(last)
                                             .arg(label->width())));
            lines.append(label->text());
        }
        // The titles of both scripts and the times were all looked at.
        QVERIFY2(lines.size() >= 8, qPrintable(lines.join(QStringLiteral(" | "))));
    }

    void futureFirstEntryHasNoNowBlock_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("desktop count") << 3 << QStringList{"A", "B", "C"};
        QTest::newRow("phone count") << 1 << QStringList{"A"};
    }

    void futureFirstEntryHasNoNowBlock()
    {
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        // The first entry starts in ten minutes, so nothing is running, and the list still stops
        // at `count`: "D" never appears, even with three.
        m_guides["11"] = listings({{"A", 600, 1200}, {"B", 1200, 1800}, {"C", 1800, 2400}, {"D", 2400, 3000}});
        EpgCard card(sourceOf(m_api), "11", count);
        QTRY_COMPARE(card.state(), EpgCard::State::Entries);
        QCOMPARE(m_server.requests().last().queryValue("limit"), QString::number(count + 2));
        QVERIFY(!card.hasNowBlock());
        QCOMPARE(card.listedTitles(), expected);
    }

    void emptyOrFailingGuide_data()
    {
        QTest::addColumn<QString>("streamId");
        QTest::newRow("no listings") << "12";
        QTest::newRow("server error") << "broken";
    }

    void emptyOrFailingGuide()
    {
        QFETCH(QString, streamId);
        EpgCard card(sourceOf(m_api), streamId, 3);
        card.setLanguage("en");
        // A server error ends in the same state and text as an empty list.
        QTRY_COMPARE(card.state(), EpgCard::State::Empty);
        QVERIFY(card.findChild<QLabel*>() != nullptr);
        bool shown = false;
        for (QLabel* label : card.findChildren<QLabel*>())
            shown = shown || label->text() == QStringLiteral("No TV guide for this channel");
        QVERIFY(shown);
    }

    void ticksRedrawAndRefreshEveryTenMinutes()
    {
        m_guides["13"] = listings({{"Running", -60, 600}, {"Next", 600, 1200}});
        EpgCard card(sourceOf(m_api), "13", 3);
        // Ten ticks of 60 seconds make the ten minutes between requests. The test calls refreshNow
        // itself instead of waiting for the timer.
        QCOMPARE(card.timer()->interval(), 60'000);
        QVERIFY(card.timer()->isActive());
        QTRY_COMPARE(card.state(), EpgCard::State::Entries);
        QCOMPARE(guideRequests("13"), 1);

        // The clock moves on: the tick redraws without asking the server.
        card.now = [] { return QDateTime::currentDateTime().addSecs(700); };
        card.refreshNow();
        QVERIFY(!card.hasNowBlock()); // "Running" has ended by the card's clock
        QCOMPARE(card.listedTitles().first(), QStringLiteral("Running"));
        // With the tick above these make nine, one short of the next request.
        for (int i = 0; i < 8; ++i)
            card.refreshNow();
        // An unwanted request would need time to reach the server, so the count is read only after
        // a pause.
        QTest::qWait(50);
        QCOMPARE(guideRequests("13"), 1);
        card.refreshNow(); // the tenth
        QTRY_COMPARE(guideRequests("13"), 2);
        QCOMPARE(card.tickCount(), 10);
    }

    void anotherChannelLoadsAtOnceAndStaleAnswersAreDropped()
    {
        m_guides["20"] = listings({{"Slow channel", -60, 600}});
        m_guides["21"] = listings({{"Fast channel", -60, 600}});
        m_held.insert("20");
        EpgCard card(sourceOf(m_api), "20", 3);
        // The old request must have reached the server before the channel changes, or there would
        // be no stale answer to drop.
        QVERIFY(m_server.waitForHeld("20"));
        card.setChannel(sourceOf(m_api), "21");
        QTRY_COMPARE(card.state(), EpgCard::State::Entries);
        QCOMPARE(card.nowTitle(), QStringLiteral("Fast channel"));
        m_server.release("20"); // the slow answer arrives now and is ignored
        // Without this wait the title could still be right merely because the slow answer had not
        // come in yet.
        QVERIFY(m_server.waitForSettled("20"));
        QCOMPARE(card.nowTitle(), QStringLiteral("Fast channel"));

        // The same channel again asks nothing.
        const int before = guideRequests("21");
        // This is a new GuideSource object, but with the same client pointer and stream id, so the
        // card must treat it as unchanged.
        card.setChannel(sourceOf(m_api), "21");
        QTest::qWait(30);
        QCOMPARE(guideRequests("21"), before);
    }

    void anotherSourceLoadsTheSameChannelAgain()
    {
        m_guides["22"] = listings({{"Running", -60, 600}});
        EpgCard card(sourceOf(m_api), "22", 3);
        QTRY_COMPARE(card.state(), EpgCard::State::Entries);
        QCOMPARE(guideRequests("22"), 1);
        // Same server, account details and stream id; only the client object differs, and that
        // alone must cause a reload.
        auto other = std::make_shared<XtreamApi>(accountOn(m_server));
        card.setChannel(sourceOf(other), "22");
        QCOMPARE(card.state(), EpgCard::State::Loading);
        QTRY_COMPARE(guideRequests("22"), 2);
        QTRY_COMPARE(card.state(), EpgCard::State::Entries);
    }

    void noSourceShowsNoEntries()
    {
        EpgCard card(EpgCard::GuideSource{}, "23", 3);
        // No wait is needed: without a function to call, the card is Empty as soon as it is built.
        QCOMPARE(card.state(), EpgCard::State::Empty);
        QCOMPARE(guideRequests("23"), 0);
    }
};

QTEST_MAIN(TestEpgCard)
#include "tst_epg_card.moc"
