// Catch-up addresses: the server's clock (zone, fixed offsets, the derived offset), both forms
// with both containers, durations, the archive window, the media check and the listing reader.
#include "models/archive_listing.h"
#include "models/user_info.h"
#include "services/archive_address.h"

#include <QTest>

namespace {

// The text carries no zone, so fromString() reads it as local time. setTimeZone() then keeps the
// date and time as written and declares them UTC; a conversion with toTimeZone() would shift them
// by the offset of the machine running the tests.
QDateTime utc(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    t.setTimeZone(QTimeZone::utc());
    return t;
}

Json parsed(const char* text)
{
    return Json::parse(QByteArray(text));
}

}  // namespace

// Checks the free functions for catch-up with fixed inputs, without a network. Times are given in
// UTC and the moment that counts as now is passed in, so the results depend neither on the clock
// nor on the zone of the machine.
class TestArchiveAddresses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverClock_data();
    void serverClock();
    void serverInfoIsStoredWithTheStatus();
    void addresses_data();
    void addresses();
    void minutes_data();
    void minutes();
    void archiveWindow_data();
    void archiveWindow();
    void media_data();
    void media();
    void simpleDataTable();
};

// Each row gives the server's own description of its clock, a start in UTC and the text the server
// expects: date, colon, then hour and minute joined by a dash, in server time.
void TestArchiveAddresses::serverClock_data()
{
    QTest::addColumn<QByteArray>("serverInfo");
    QTest::addColumn<QString>("startUtc");
    QTest::addColumn<QString>("expected");

    // Named zones, across their summer-time changes.
    QTest::newRow("Berlin winter") << QByteArray(R"({"timezone":"Europe/Berlin"})") << "2027-01-04T20:00:00"
                                   << "2027-01-04:21-00";
    QTest::newRow("Berlin summer") << QByteArray(R"({"timezone":"Europe/Berlin"})") << "2027-07-04T20:00:00"
                                   << "2027-07-04:22-00";
    // 2027-03-28 01:00 UTC the clocks in Berlin go from 02:00 to 03:00.
    QTest::newRow("before the spring change") << QByteArray(R"({"timezone":"Europe/Berlin"})")
                                              << "2027-03-28T00:30:00" << "2027-03-28:01-30";
    // One hour after the row above, yet two hours later on the clock: 00:30 UTC plus 1 h is 01:30,
    // and 01:30 UTC plus 2 h is 03:30. The offset must be taken at the programme's start.
    QTest::newRow("after the spring change") << QByteArray(R"({"timezone":"Europe/Berlin"})")
                                             << "2027-03-28T01:30:00" << "2027-03-28:03-30";
    // 2027-10-31 01:00 UTC the clocks go back from 03:00 to 02:00: 02:30 happens twice.
    QTest::newRow("autumn, first 02:30") << QByteArray(R"({"timezone":"Europe/Berlin"})") << "2027-10-31T00:30:00"
                                         << "2027-10-31:02-30";
    // Same text as the row above, from a start one hour later: 00:30 UTC plus 2 h and 01:30 UTC
    // plus 1 h are both 02:30. The text has no room for an offset, so the two cannot be told apart
    // in it.
    QTest::newRow("autumn, second 02:30") << QByteArray(R"({"timezone":"Europe/Berlin"})") << "2027-10-31T01:30:00"
                                          << "2027-10-31:02-30";
    QTest::newRow("New York, past midnight") << QByteArray(R"({"timezone":"America/New_York"})")
                                             << "2027-01-05T03:30:00" << "2027-01-04:22-30";
    QTest::newRow("Riyadh, into the next day") << QByteArray(R"({"timezone":"Asia/Riyadh"})")
                                               << "2027-12-31T22:15:00" << "2028-01-01:01-15";
    // Offsets written as text.
    QTest::newRow("UTC+3") << QByteArray(R"({"timezone":"UTC+3"})") << "2027-01-04T22:00:00" << "2027-01-05:01-00";
    // Minutes in the offset take the sign of the hours: 02:00 minus 4 h 30 min is 21:30 on the day
    // before.
    QTest::newRow("GMT-04:30") << QByteArray(R"({"timezone":"GMT-04:30"})") << "2027-01-04T02:00:00"
                               << "2027-01-03:21-30";
    QTest::newRow("+0530") << QByteArray(R"({"timezone":"+0530"})") << "2027-01-04T20:00:00" << "2027-01-05:01-30";
    QTest::newRow("plain UTC") << QByteArray(R"({"timezone":"UTC"})") << "2027-01-04T20:00:00" << "2027-01-04:20-00";
    // No known zone: the clock against the epoch, rounded to 15 minutes.
    QTest::newRow("derived +2") << QByteArray(R"({"time_now":"2027-01-05 00:00:07","timestamp_now":1799100000})")
                                << "2027-01-04T20:00:00" << "2027-01-04:22-00";
    // 1799100000 is 2027-01-04 22:00:00 UTC, and the server's clock shows 16:59:40. The difference
    // of -18020 s is rounded to -18000 s, five hours behind, so 20:00 becomes 15:00. The stamp may
    // be a number or a string, and a name that is no known zone does not stop the fallback.
    QTest::newRow("unknown name, derived -5") << QByteArray(R"({"timezone":"Mars/Olympus","time_now":"2027-01-04 16:59:40","timestamp_now":"1799100000"})")
                                << "2027-01-04T20:00:00" << "2027-01-04:15-00";
    // The difference is 20700 s, exactly 23 quarters of an hour. Rounding to full or half hours
    // would lose this offset.
    QTest::newRow("derived +5:45") << QByteArray(R"({"time_now":"2027-01-05 03:45:00","timestamp_now":1799100000})")
                                   << "2027-01-04T20:00:00" << "2027-01-05:01-45";
    // Here the clock is 30 days and 3 h 45 min ahead, which no zone can explain. The offset is
    // discarded and the start is written in UTC, as when the server says nothing at all.
    QTest::newRow("absurd derived offset") << QByteArray(R"({"time_now":"2027-02-04 01:45:00","timestamp_now":1799100000})")
                                           << "2027-01-04T20:00:00" << "2027-01-04:20-00";
    QTest::newRow("nothing") << QByteArray("{}") << "2027-01-04T20:00:00" << "2027-01-04:20-00";
    QTest::newRow("not an object") << QByteArray("[1]") << "2027-01-04T20:00:00" << "2027-01-04:20-00";
}

void TestArchiveAddresses::serverClock()
{
    QFETCH(QByteArray, serverInfo);
    QFETCH(QString, startUtc);
    QFETCH(QString, expected);
    // Takes the server_info part as the server sends it; fromJson() below reads the form that
    // toJson() writes. The two readers are separate, so the second comparison also covers an
    // offset that was derived and then stored.
    const ServerInfo server = ServerInfo::fromAnswer(Json::parse(serverInfo));
    QCOMPARE(archiveStartText(utc(startUtc), server), expected);
    // The stored form gives the same clock.
    QCOMPARE(archiveStartText(utc(startUtc), ServerInfo::fromJson(Json::fromQJson(server.toJson()))), expected);
}

// The server's clock is stored together with the user info, so it is known after a restart without
// asking again. The offset is derived even though a zone is given: 01:00 on the server against
// 22:00 UTC is 3 h.
void TestArchiveAddresses::serverInfoIsStoredWithTheStatus()
{
    const UserInfo info = UserInfo::fromJson(parsed(R"({"status":"Active"})"))
                              .withServer(ServerInfo::fromAnswer(parsed(R"({"timezone":"UTC+3","time_now":"2027-01-05 01:00:00","timestamp_now":1799100000})")));
    const UserInfo back = UserInfo::fromJson(Json::fromQJson(info.toJson()));
    QCOMPARE(back, info);
    QCOMPARE(back.server().timezone(), QStringLiteral("UTC+3"));
    QCOMPARE(back.server().clockOffsetSeconds(), std::optional<int>(3 * 3600));
}

// Both forms carry the same values. The path form puts them between slashes, leaves the space in
// the password as it is and uses the container as file suffix. The query form writes the space as
// a plus sign and passes the container as "extension".
void TestArchiveAddresses::addresses_data()
{
    QTest::addColumn<ArchiveForm>("form");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("expected");

    const QString path = QStringLiteral("http://tv.example:8080/timeshift/");
    const QString query = QStringLiteral("http://tv.example:8080/streaming/timeshift.php?username=");
    QTest::newRow("path ts") << ArchiveForm::Path << "ts" << "user"
                             << path + "user/pa ss/65/2027-01-05:01-30/1002.ts";
    QTest::newRow("path m3u8") << ArchiveForm::Path << "m3u8" << "user"
                               << path + "user/pa ss/65/2027-01-05:01-30/1002.m3u8";
    QTest::newRow("query ts") << ArchiveForm::Query << "ts" << "user"
                              << query + "user&password=pa+ss&stream=1002&start=2027-01-05:01-30&duration=65&extension=ts";
    // The user name contains the characters that separate query fields. Unless they are written as
    // %26 and %3D, the server would read a shorter name and an extra field.
    QTest::newRow("query m3u8") << ArchiveForm::Query << "m3u8" << "a&b=c"
                                << query + "a%26b%3Dc&password=pa+ss&stream=1002&start=2027-01-05:01-30&duration=65&extension=m3u8";
}

void TestArchiveAddresses::addresses()
{
    QFETCH(ArchiveForm, form);
    QFETCH(QString, container);
    QFETCH(QString, username);
    QFETCH(QString, expected);
    // The start is 22:30 UTC. On the UTC+3 server that is 01:30 of the next day, so the address
    // must carry the later date. The 65 minutes go in as given; the margin is not added here.
    const ArchiveRequest request{QStringLiteral("http://tv.example:8080"), username, QStringLiteral("pa ss"),
                                 QStringLiteral("1002"), container, utc(QStringLiteral("2027-01-04T22:30:00")), 65};
    QCOMPARE(archiveAddress(form, request, ServerInfo(QStringLiteral("UTC+3"), std::nullopt)), expected);
}

// The expected values name kArchiveMarginMinutes, so changing the margin does not break the rows;
// they check the rounding. 44 min 1 s counts as 45, and 29 min 20 s as 30.
void TestArchiveAddresses::minutes_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("minutes");

    QTest::newRow("an hour") << "2027-01-04T20:00:00" << "2027-01-04T21:00:00" << 60 + kArchiveMarginMinutes;
    QTest::newRow("seconds round up") << "2027-01-04T20:00:00" << "2027-01-04T20:44:01" << 45 + kArchiveMarginMinutes;
    QTest::newRow("start mid-minute") << "2027-01-04T20:00:40" << "2027-01-04T20:30:00" << 30 + kArchiveMarginMinutes;
    QTest::newRow("across midnight") << "2027-01-04T23:30:00" << "2027-01-05T01:00:00" << 90 + kArchiveMarginMinutes;
    // Real time: the night the clocks go back in Berlin the 02:00–03:00 programme runs 2 hours.
    QTest::newRow("across a clock change") << "2027-10-31T00:00:00" << "2027-10-31T02:00:00"
                                           << 120 + kArchiveMarginMinutes;
    // A programme without length still asks for one minute plus the margin, never for a duration
    // of zero before the margin.
    QTest::newRow("empty") << "2027-01-04T20:00:00" << "2027-01-04T20:00:00" << 1 + kArchiveMarginMinutes;
}

void TestArchiveAddresses::minutes()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, minutes);
    QCOMPARE(archiveMinutes(utc(start), utc(end)), minutes);
}

// The start of the programme decides, not its end: one that began at 11:30 and runs until 12:30 is
// offered at 12:00. The lower limit is inclusive, so with 3 days a start exactly 72 hours ago
// still counts and one a minute older does not. The flag and a number of days above zero are both
// needed.
void TestArchiveAddresses::archiveWindow_data()
{
    QTest::addColumn<bool>("archive");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("offered");

    // now: 2027-01-10T12:00:00Z
    QTest::newRow("yesterday, 3 days") << true << 3 << "2027-01-09T20:00:00" << true;
    QTest::newRow("on now") << true << 3 << "2027-01-10T11:30:00" << true;
    QTest::newRow("just inside") << true << 3 << "2027-01-07T12:00:00" << true;
    QTest::newRow("just older") << true << 3 << "2027-01-07T11:59:00" << false;
    QTest::newRow("six days, 7 kept") << true << 7 << "2027-01-04T13:00:00" << true;
    QTest::newRow("eight days, 7 kept") << true << 7 << "2027-01-02T13:00:00" << false;
    QTest::newRow("not started") << true << 7 << "2027-01-10T12:30:00" << false;
    QTest::newRow("no archive") << false << 7 << "2027-01-09T20:00:00" << false;
    QTest::newRow("archive of 0 days") << true << 0 << "2027-01-10T11:00:00" << false;
}

void TestArchiveAddresses::archiveWindow()
{
    QFETCH(bool, archive);
    QFETCH(int, days);
    QFETCH(QString, start);
    QFETCH(bool, offered);
    const LiveStream channel(QStringLiteral("1"), QStringLiteral("One"), {}, QStringLiteral("1"), 1, {}, archive, days);
    GuideProgramme p{QStringLiteral("1"), utc(start), utc(start).addSecs(3600), QStringLiteral("Show"), {}};
    QCOMPARE(inArchive(channel, p, utc(QStringLiteral("2027-01-10T12:00:00"))), offered);
}

void TestArchiveAddresses::media_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("media");

    QByteArray ts(188 * 3, '\0');
    // A transport stream has the sync byte 0x47 at the start of each 188-byte packet, here at 0,
    // 188 and 376. The remaining bytes are zero and play no part in the check.
    ts[0] = ts[188] = ts[376] = 0x47;
    QByteArray badSecond = ts;
    // Damages the second packet while the first byte stays right. Looking at the first byte alone
    // would accept any data that happens to begin with 0x47.
    badSecond[188] = 'x';
    QTest::newRow("transport stream") << ts << true;
    // 100 bytes are less than a packet, so there is no second sync byte to compare, and the first
    // one has to do.
    QTest::newRow("one packet") << ts.left(100) << true;
    QTest::newRow("sync lost") << badSecond << false;
    QTest::newRow("playlist") << QByteArray("#EXTM3U\n#EXT-X-VERSION:3\n") << true;
    // A byte order mark and an empty line before #EXTM3U must not hide the playlist.
    QTest::newRow("playlist after a mark") << QByteArray("\xEF\xBB\xBF\r\n#EXTM3U\n") << true;
    QTest::newRow("html") << QByteArray("<html><body>Bad Request</body></html>") << false;
    QTest::newRow("json") << QByteArray(R"({"error":"not found"})") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestArchiveAddresses::media()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, media);
    QCOMPARE(looksLikeMedia(bytes), media);
}

void TestArchiveAddresses::simpleDataTable()
{
    // Base64 titles, numbers as texts or numbers, a programme without stamps read from its
    // server-clock strings, broken entries left out, unsorted input.
    const Json answer = parsed(R"({"epg_listings":[
        {"title":"U2Vjb25k","start":"2027-01-04 22:00:00","end":"2027-01-04 23:00:00","start_timestamp":1799100000,"stop_timestamp":"1799103600","has_archive":"1"},
        {"title":"RmlzdA==","description":"QSBzaG93","start":"x","end":"y","start_timestamp":"1799096400","stop_timestamp":1799100000,"has_archive":1},
        {"title":"VGhpcmQ=","start":"2027-01-05 01:00:00","end":"2027-01-05 02:00:00"},
        {"title":"R29uZQ==","start_timestamp":"1799000000","stop_timestamp":"1799003600","has_archive":0},
        {"title":"QmFja3dhcmRz","start_timestamp":"1799200000","stop_timestamp":"1799190000"},
        {"title":"","start_timestamp":"1799300000","stop_timestamp":"1799303600"},
        {"title":"Tm90IGJhc2U2NCE=","start_timestamp":"abc","stop_timestamp":"1799303600"},
        17, null
    ]})");
    const ServerInfo server(QStringLiteral("UTC+2"), std::nullopt);
    // The time passed as now is 2027-01-05 00:46:40 UTC, later than the end of the three
    // programmes that are expected back. The entry with "has_archive":0 has ended by then as well
    // and is left out.
    const QList<GuideProgramme> list = readSimpleDataTable(answer, QStringLiteral("1002"), server,
                                                           QDateTime::fromSecsSinceEpoch(1799110000, QTimeZone::utc()));
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].title, QStringLiteral("Fist"));
    QCOMPARE(list[0].description, QStringLiteral("A show"));
    // Its start and end texts are unreadable, which does no harm because the stamps are there. It
    // stands second in the answer and first in the result, since the list is sorted by start.
    QCOMPARE(list[0].start, QDateTime::fromSecsSinceEpoch(1799096400, QTimeZone::utc()));
    QCOMPARE(list[1].title, QStringLiteral("Second"));
    // Stamps win over the texts: 1799103600 is 23:00 UTC, while the text "23:00:00" read on the
    // UTC+2 clock would give 21:00 UTC.
    QCOMPARE(list[1].end, QDateTime::fromSecsSinceEpoch(1799103600, QTimeZone::utc()));
    // 01:00 on a clock two hours ahead is 23:00 UTC.
    QCOMPARE(list[2].title, QStringLiteral("Third"));
    QCOMPARE(list[2].start, utc(QStringLiteral("2027-01-04T23:00:00")));
    // The entries do not name their stream; the id passed by the caller is put into the
    // programmes.
    QCOMPARE(list[2].streamId, QStringLiteral("1002"));

    // An object in place of the list, or an array as the whole answer, gives an empty result and
    // no error.
    QVERIFY(readSimpleDataTable(parsed(R"({"epg_listings":{}})"), {}, server, {}).isEmpty());
    QVERIFY(readSimpleDataTable(parsed("[]"), {}, server, {}).isEmpty());
}

// No display is needed; the functions under test work on values alone.
QTEST_GUILESS_MAIN(TestArchiveAddresses)
#include "tst_archive_addresses.moc"
