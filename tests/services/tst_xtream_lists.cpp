// XtreamApi's lists and details over real HTTP on 127.0.0.1: the merged request cache,
// large answers, the short programme guide, and destruction with requests pending.
#include "xtream_test_helpers.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using Response = TestHttpServer::Response;
using Request = TestHttpServer::Request;

// Runs the list, detail and guide calls against local servers and judges caching mainly by how
// many requests arrive. Overlapping calls are begun with startTask and awaited later, while
// runTask finishes one call before the next begins. Several tests make the server answer the first
// request differently from later ones, which shows whether a failure was remembered. The last test
// destroys the client while its requests are still open.
class TestXtreamLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void concurrentListRequestsAreMerged();
    void failedListIsNotCached();
    void clearCacheWhileARequestIsPending();
    void detailsAreCachedAndLenient();
    void largeListDecodes();
    void hostileAnswersAreRefused_data();
    void hostileAnswersAreRefused();
    void shortEpgKeepsRunningAndComing();
    void shortEpgNeverFails_data();
    void shortEpgNeverFails();
    void destroyingWithRequestsPending();
};

void TestXtreamLists::concurrentListRequestsAreMerged()
{
    TestHttpServer server;
    // The delay keeps the first request open while the second call is made, so the two have to
    // share it. With an immediate answer this could pass through the cache alone.
    server.route("/player_api.php", Response::json(kCategories).delayed(100));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    const auto a = startTask(api.liveCategories());
    const auto b = startTask(api.liveCategories());
    // A different action at the same moment must not be merged with the other two.
    const auto other = startTask(api.vodCategories());
    QVERIFY(waitDone(a) && waitDone(b) && waitDone(other));
    QCOMPARE(a->value->size(), 2);
    // Both callers get the complete list; sharing a request must not leave the second one with an
    // empty or moved-out result.
    QCOMPARE(*a->value, *b->value);
    QCOMPARE(server.requestCount("/player_api.php", "action", "get_live_categories"), 1);
    QCOMPARE(server.requestCount("/player_api.php", "action", "get_vod_categories"), 1);

    // Later calls are served from the cache; another category is another address.
    QCOMPARE(runTask(api.liveCategories()).value->constFirst().name(), QString("News"));
    runTask(api.liveStreams(QStringLiteral("7")));
    runTask(api.liveStreams(QStringLiteral("7")));
    runTask(api.liveStreams());
    // Four in total: live categories, movie categories, streams of category 7 and streams without
    // a category. The repeated calls add nothing.
    QCOMPARE(server.requestCount(), 4);

    api.clearCache();
    QCOMPARE(runTask(api.liveCategories()).value->size(), 2);
    // The count includes the request from before the cache was cleared, so 2 means exactly one new
    // one.
    QCOMPARE(server.requestCount("/player_api.php", "action", "get_live_categories"), 2);
}

void TestXtreamLists::failedListIsNotCached()
{
    TestHttpServer server;
    int calls = 0;
    // The first request fails after 50 ms, long enough for the second caller to join it. Requests
    // after that get a proper list.
    server.route("/player_api.php", [&calls](const Request&) {
        return ++calls == 1 ? Response::withStatus(503).delayed(50) : Response::json(kCategories);
    });
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    // Both waiting callers get the failure of the one request.
    const auto a = startTask(api.seriesCategories());
    const auto b = startTask(api.seriesCategories());
    QVERIFY(waitDone(a) && waitDone(b));
    QCOMPARE(a->error, XtreamException::ConnectionError);
    QCOMPARE(b->error, XtreamException::ConnectionError);
    QCOMPARE(server.requestCount(), 1);

    // A remembered failure would come back here without a request. The count of 2 below shows the
    // server was asked again.
    const auto again = runTask(api.seriesCategories());
    QCOMPARE(again.error, QString());
    QCOMPARE(again.value->size(), 2);
    QCOMPARE(server.requestCount(), 2);
}

void TestXtreamLists::clearCacheWhileARequestIsPending()
{
    // A reload empties the cache while a list is on its way: callers already waiting still
    // get it, later callers ask again, and the late failure of the old request does not
    // evict the new one.
    TestHttpServer server;
    int calls = 0;
    // The first answer is held under the name "old" until the test releases it, which fixes the
    // order of events without relying on timing.
    server.route("/player_api.php", [&calls](const Request&) {
        ++calls;
        return calls == 1 ? Response::withStatus(500).heldBy("old") : Response::json(kCategories);
    });
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());
    const auto old = startTask(api.liveCategories());
    // Makes sure the first request has reached the server before the cache is cleared. Otherwise
    // the fresh request could arrive first and receive the held failure.
    QVERIFY(server.waitForHeld("old"));
    api.clearCache();
    const auto fresh = startTask(api.liveCategories());
    QVERIFY(waitDone(fresh));
    server.release("old"); // the old request fails after the new one was cached
    QVERIFY(waitDone(old));
    QCOMPARE(old->error, XtreamException::ConnectionError);
    QCOMPARE(fresh->value->size(), 2);
    // This call must be answered from the entry made by the fresh request. Had the late failure
    // removed it, a third request would be sent and the count below would be 3.
    QCOMPARE(runTask(api.liveCategories()).value->size(), 2);
    QCOMPARE(server.requestCount(), 2);
}

void TestXtreamLists::detailsAreCachedAndLenient()
{
    TestHttpServer server;
    // Routes are selected by the action parameter, so one path can serve both kinds of details.
    server.route("/player_api.php", {{"action", "get_series_info"}}, [](const Request&) {
        return Response::json(R"({"info":{"plot":"P"},"episodes":{"1":[{"id":"e1","episode_num":1}]}})");
    });
    server.route("/player_api.php", {{"action", "get_vod_info"}}, [](const Request&) {
        return Response::json("[1,2]");  // not an object: an empty record
    });
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    const auto info = runTask(api.seriesInfo("9"));
    QCOMPARE(info.error, QString());
    QCOMPARE(info.value->plot(), QString("P"));
    // The episodes are grouped under the text key "1" in the answer and looked up by the number 1
    // here.
    QCOMPARE(info.value->seasons().value(1).size(), 1);
    runTask(api.seriesInfo("9"));
    // Two calls for series 9 but one request: details are cached like lists.
    QCOMPARE(server.requestCount("/player_api.php", "series_id", "9"), 1);

    const auto vod = runTask(api.vodInfo("5"));
    // An answer of the wrong shape is no error for details. The caller gets a record with empty
    // fields, whereas unparsable text would fail.
    QCOMPARE(vod.error, QString());
    QCOMPARE(vod.value->plot(), QString());
    QCOMPARE(vod.value->ext(), QString());
    QCOMPARE(server.requests().constLast().queryValue("vod_id"), QString("5"));
}

void TestXtreamLists::hostileAnswersAreRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<Response>("hostile");
    QTest::addColumn<QString>("message");
    // About 400 KB of brackets: decoded on a worker thread, like a real list.
    const QByteArray deepArrays = QByteArray("[").repeated(200'000) + QByteArray("]").repeated(200'000);
    // Each level takes six bytes, five to open and one to close, so this is about 600 KB. It
    // covers nesting through objects as well as arrays.
    const QByteArray deepObjects = QByteArray(R"({"a":)").repeated(100'000) + "0" + QByteArray("}").repeated(100'000);
    const QString tooDeep = QStringLiteral("nesting deeper than");
    QTest::newRow("live categories nested 200,000 deep") << "get_live_categories" << Response::json(deepArrays) << tooDeep;
    QTest::newRow("movies nested 200,000 deep") << "get_vod_streams" << Response::json(deepArrays) << tooDeep;
    QTest::newRow("series information nested") << "get_series_info" << Response::json(deepObjects) << tooDeep;
    // Cuts 200 bytes from the middle: the last 100 opening and the first 100 closing brackets. The
    // result is balanced JSON nested 100 deep and small enough to be decoded on the calling
    // thread, so the depth limit is checked there too.
    QTest::newRow("small and deep") << "get_live_categories" << Response::json(deepArrays.mid(199'900, 200)) << tooDeep;
    // The limit is lowered to 1 MB here (512 MB in the product).
    const QString tooLarge = QStringLiteral("larger than 1 MB");
    // 3 MiB against a limit of 1 MiB.
    QTest::newRow("larger than the limit") << "get_live_streams" << Response::generated(3 << 20, "application/json") << tooLarge;
    // With no announced length the size cannot be judged in advance, so the refusal has to come
    // from counting what arrives.
    QTest::newRow("larger than the limit, no length")
        << "get_live_streams" << Response::generated(3 << 20, "application/json").withoutLength() << tooLarge;
}

void TestXtreamLists::hostileAnswersAreRefused()
{
    // One hostile answer: that request fails with the usual message, the reason is logged,
    // and the client keeps working.
    QFETCH(QString, action);
    QFETCH(Response, hostile);
    QFETCH(QString, message);
    TestHttpServer server;
    int calls = 0;
    // Only requests with the tested action are counted, and only the first of them gets the
    // hostile answer.
    server.route("/player_api.php", [&](const Request& r) {
        if (r.queryValue("action") == action && ++calls == 1)
            return hostile;
        // Details need an object and lists an array, so the healthy answer depends on the action.
        return r.queryValue("action").endsWith("_info") ? Response::json(R"({"info":{"plot":"P"}})")
                                                        : Response::json(kCategories);
    });
    XtreamTimeouts timeouts = generousTimeouts();
    timeouts.maxAnswerBytes = 1 << 20;
    XtreamApi api(accountOn(server.baseUrl()), {}, timeouts);
    // Besides keeping the log quiet this is a check: Qt Test fails the function if the announced
    // warning never appears. The pattern is anchored at the start, so the reason must directly
    // follow the prefix.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Server answer refused: " + message));

    // Maps the action name of the row back to the call that sends it; whatever is not one of the
    // three lists is the series details.
    const auto fetch = [&api, &action]() -> QString {
        if (action == "get_live_categories")
            return runTask(api.liveCategories()).error;
        if (action == "get_vod_streams")
            return runTask(api.vodStreams()).error;
        if (action == "get_live_streams")
            return runTask(api.liveStreams()).error;
        return runTask(api.seriesInfo("9")).error;
    };
    // The same call twice: the first is refused, the second succeeds. The two counted requests
    // show that the refusal was not cached.
    QCOMPARE(fetch(), XtreamException::ConnectionError);
    QCOMPARE(fetch(), QString());
    QCOMPARE(calls, 2);
}

void TestXtreamLists::largeListDecodes()
{
    // About 2 MB of channels, invalid UTF-8 in one name and a non-object element.
    QByteArray body = "[";
    // The id is written as a number and "num" as text, as the decoder has to cope with either
    // form. The loop leaves a trailing comma for the elements appended below.
    for (int i = 0; i < 20000; ++i)
        body += R"({"stream_id":)" + QByteArray::number(i) + R"(,"name":"Channel )" + QByteArray::number(i)
              + R"(","stream_icon":"","category_id":"3","num":")" + QByteArray::number(i + 1) + "\"},";
    body += "\"skip me\",{\"stream_id\":\"last\",\"name\":\"bad \xff byte\"}]";
    // Guards the test itself: below this size the list would be decoded on the calling thread and
    // the background path would go untested.
    QVERIFY(body.size() > 262144);
    TestHttpServer server;
    server.route("/player_api.php", Response::json(body));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    const auto out = runTask(api.liveStreams(QStringLiteral("3")));
    QCOMPARE(out.error, QString());
    // 20,000 from the loop plus the one with id "last". The plain string between them is skipped
    // without failing the list.
    QCOMPARE(out.value->size(), 20001);
    // The numeric id 1234 is delivered as text, and the text "1235" of the same channel as a
    // number.
    QCOMPARE(out.value->at(1234).id(), QString("1234"));
    QCOMPARE(out.value->at(1234).num(), qint64(1235));
    // The invalid byte FF is replaced by U+FFFD, which is EF BF BD in UTF-8; the rest of the name
    // survives.
    QCOMPARE(out.value->constLast().name(), QString::fromUtf8("bad \xEF\xBF\xBD byte"));

    // Invalid JSON of that size is still a connection error, decoded in the background.
    server.route("/player_api.php", Response::json(body.chopped(1)));
    // Dropping the last byte removes the closing bracket. A different list is requested because
    // the live streams of category 3 would come from the cache and never see the new answer.
    QCOMPARE(runTask(api.vodStreams()).error, XtreamException::ConnectionError);
}

void TestXtreamLists::shortEpgKeepsRunningAndComing()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Builds one listing with the title in Base64 and the times as text in seconds.
    const auto item = [](const QByteArray& title, qint64 start, qint64 stop) {
        return R"({"title":")" + title.toBase64() + R"(","start_timestamp":")" + QByteArray::number(start)
               + R"(","stop_timestamp":")" + QByteArray::number(stop) + "\"}";
    };
    // The entries are out of order on purpose and mixed with junk. "Over" and "Just over" have
    // already ended, the latter by a single second, and the last two odd elements have no usable
    // times.
    const QByteArray answer = "{\"epg_listings\":[" + item("Later", now + 7200, now + 9000) + ","
                              + item("Over", now - 7200, now - 3600) + "," + item("Running", now - 600, now + 600)
                              + "," + item("Next", now + 600, now + 7200) + ",\"junk\",{\"title\":\"\"}"
                              + ",{\"title\":\"Just over\",\"start_timestamp\":" + QByteArray::number(now - 60)
                              + ",\"stop_timestamp\":" + QByteArray::number(now - 1) + "}]}";
    TestHttpServer server;
    server.route("/player_api.php", Response::json(answer));
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());

    const auto out = runTask(api.shortEpg("42", 5));
    QCOMPARE(out.error, QString());
    QStringList titles;
    for (const EpgEntry& e : *out.value)
        titles.append(e.title());
    // Sorted by start: Running began 600 seconds ago, Next starts in 600 and Later in 7,200.
    QCOMPARE(titles, (QStringList{"Running", "Next", "Later"}));
    const Request logged = server.requests().constFirst();
    QCOMPARE(logged.queryValue("action"), QString("get_short_epg"));
    QCOMPARE(logged.queryValue("stream_id"), QString("42"));
    QCOMPARE(logged.queryValue("limit"), QString("5"));

    // Not cached: every call asks.
    runTask(api.shortEpg("42", 5));
    QCOMPARE(server.requestCount(), 2);
}

void TestXtreamLists::shortEpgNeverFails_data()
{
    QTest::addColumn<Response>("response");
    QTest::newRow("500") << Response::withStatus(500);
    // A refused login is an error for lists, but here it is swallowed like any other failure.
    QTest::newRow("401") << Response::withStatus(401);
    QTest::newRow("not JSON") << Response::json("nope");
    QTest::newRow("an array") << Response::json("[]");
    QTest::newRow("listings not an array") << Response::json(R"({"epg_listings":{"a":1}})");
    QTest::newRow("no listings") << Response::json("{}");
    QTest::newRow("dropped") << Response::dropConnection();
}

void TestXtreamLists::shortEpgNeverFails()
{
    QFETCH(Response, response);
    TestHttpServer server;
    server.route("/player_api.php", response);
    XtreamApi api(accountOn(server.baseUrl()), {}, generousTimeouts());
    const auto out = runTask(api.shortEpg("1", 4));
    QCOMPARE(out.error, QString());
    // Checked together with the empty error: the caller gets a usable empty list, not a missing
    // value.
    QVERIFY(out.value->isEmpty());
}

void TestXtreamLists::destroyingWithRequestsPending()
{
    TestHttpServer home;
    // The home server never answers, which keeps the requests open until the client is destroyed.
    home.route("/player_api.php", Response::noAnswer());
    FakeXtream backup;
    int switches = 0;
    // Owned by a pointer so that the test can destroy the client at a chosen moment while the
    // tasks live on.
    auto api = std::make_unique<XtreamApi>(accountOn(home.baseUrl(), {}, {backup.base()}),
                                           [&](const Account&) { ++switches; }, generousTimeouts());
    const auto list = startTask(api->liveCategories());
    const auto list2 = startTask(api->liveCategories());
    const auto signIn = startTask(api->authenticate());
    const auto guide = startTask(api->shortEpg("1", 2));
    // Four calls but three requests, because the two category calls share one. Waiting for them
    // ensures that the requests are really under way before the client goes.
    QVERIFY(home.waitForRequests(3));

    api.reset();
    // The tasks must still finish after the client is gone. A caller left waiting forever would
    // show up here.
    QVERIFY(waitDone(list) && waitDone(list2) && waitDone(signIn) && waitDone(guide));
    QCOMPARE(list->error, XtreamException::ConnectionError);
    QCOMPARE(list2->error, XtreamException::ConnectionError);
    QCOMPARE(signIn->error, XtreamException::ConnectionError);
    // The guide keeps its promise even now and ends with an empty list, while the other three
    // report a connection error.
    QCOMPARE(guide->error, QString());
    QVERIFY(guide->value->isEmpty());
    // The backup was never tried and nobody was told of a switch.
    QCOMPARE(backup.http.requestCount(), 0);
    QCOMPARE(switches, 0);
}

QTEST_GUILESS_MAIN(TestXtreamLists)
#include "tst_xtream_lists.moc"
