// The archive addresses of M3U entries: each catch-up mode and placeholder against the
// address it must give.
#include "services/m3u/m3u_catchup.h"

#include <QTest>
#include <QTimeZone>

// Feeds a table of catch-up settings through m3uArchiveAddress and compares the whole returned
// string, so a misplaced separator or a lost query fails a row. addresses_data fills the table and
// addresses runs once per row, joined by the column names. A programme start, length and current
// time are fixed in addresses, and the numbers in the expected strings are worked out from them,
// so changing one means recomputing the other.
class TestM3uCatchup : public QObject
{
    Q_OBJECT
private slots:
    // The values of a row are streamed in the order of the addColumn calls, and each must have its
    // column's type. Modes travel as int and are cast back to M3uCatchup in addresses.
    void addresses_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<int>("correction");
        QTest::addColumn<QString>("expected");
        // start 2026-03-04 05:06:07 UTC = 1772600767, 1 hour; now = start + 2 h = 1772607967
        const int D = int(M3uCatchup::Default), A = int(M3uCatchup::Append), S = int(M3uCatchup::Shift),
                  F = int(M3uCatchup::Flussonic), X = int(M3uCatchup::Xtream), N = int(M3uCatchup::None);
        QTest::newRow("default utc/lutc") << D << "http://a.test/x?start={utc}&end={utcend}&now={lutc}" << "http://s.test/1" << 0
                                          << "http://a.test/x?start=1772600767&end=1772604367&now=1772607967";
        // The end is the start plus 3600 seconds. Both now and timestamp give the current time,
        // not the programme's start.
        QTest::newRow("default dollar forms") << D << "http://a.test/${start}-${end}-${now}-${timestamp}" << "" << 0
                                              << "http://a.test/1772600767-1772604367-1772607967-1772607967";
        QTest::newRow("default fields") << D << "http://a.test/{Y}/{m}/{d}/{H}-{M}-{S}.ts" << "" << 0
                                        << "http://a.test/2026/03/04/05-06-07.ts";
        // A number after the colon divides the seconds: 3600 / 60 gives 60. The offset is the
        // distance from start to now, so 7200 / 60 gives 120.
        QTest::newRow("duration and offset") << D << "http://a.test/?d={duration}&m={duration:60}&o={offset:60}" << "" << 0
                                             << "http://a.test/?d=3600&m=60&o=120";
        QTest::newRow("format variants") << D << "http://a.test/{utc:YmdHM}/{utcend:Y-m-d H:M:S}/{lutc:YmdHMS}" << "" << 0
                                         << "http://a.test/202603040506/2026-03-04 06:06:07/20260304070607";
        // A placeholder that isn't known stays in the address as written, braces included.
        QTest::newRow("catchup-id and unknown kept") << D << "http://a.test/{catchup-id}/{what}" << "" << 0
                                                     << "http://a.test/ev42/{what}";
        // The correction is in minutes and moves the start before it is formatted: 1772600767 + 60
        // * 60 = 1772604367, and the hour field goes from 05 to 06 with it.
        QTest::newRow("correction in hours") << D << "http://a.test/{utc}/{H}" << "" << 60 << "http://a.test/1772604367/06";
        // The stream address already has a query, so the source's leading ? becomes &.
        QTest::newRow("default source as query goes after the address")
            << D << "?utc={utc}" << "http://s.test/c.m3u8?t=1" << 0 << "http://s.test/c.m3u8?t=1&utc=1772600767";
        QTest::newRow("default without source is shift") << D << "" << "http://s.test/c" << 0
                                                         << "http://s.test/c?utc=1772600767&lutc=1772607967";
        QTest::newRow("append") << A << "?utc={utc}&lutc={lutc}" << "http://s.test/c.ts" << 0
                                << "http://s.test/c.ts?utc=1772600767&lutc=1772607967";
        QTest::newRow("append path") << A << "/archive/{utc}.ts" << "http://s.test/c" << 0
                                     << "http://s.test/c/archive/1772600767.ts";
        QTest::newRow("shift keeps the query") << S << "" << "http://s.test/c.ts?token=t" << 0
                                               << "http://s.test/c.ts?token=t&utc=1772600767&lutc=1772607967";
        // The start and the length in seconds go into the file name, before the extension, and the
        // token stays behind it.
        QTest::newRow("flussonic hls") << F << "" << "http://f.test/ch1/index.m3u8?token=t" << 0
                                       << "http://f.test/ch1/index-1772600767-3600.m3u8?token=t";
        QTest::newRow("flussonic video hls") << F << "" << "http://f.test/ch1/video.m3u8" << 0
                                             << "http://f.test/ch1/video-1772600767-3600.m3u8";
        // This form carries the start alone, without a length.
        QTest::newRow("flussonic mpegts") << F << "" << "http://f.test/ch1/mpegts?token=t" << 0
                                          << "http://f.test/ch1/timeshift_abs-1772600767.ts?token=t";
        QTest::newRow("xc live path") << X << "" << "http://x.test:8080/live/user/pass/77.m3u8" << 0
                                      << "http://x.test:8080/timeshift/user/pass/60/2026-03-04:05-06/77.m3u8";
        // The 60 is the length in minutes, and the start is cut to the minute. A stream without an
        // extension gets .ts, while the row above keeps its .m3u8.
        QTest::newRow("xc short path") << X << "" << "http://x.test/user/pass/77" << 0
                                       << "http://x.test/timeshift/user/pass/60/2026-03-04:05-06/77.ts";
        // Two path segments can't supply user, password and stream id, so the result is an empty
        // string.
        QTest::newRow("xc not Xtream-shaped") << X << "" << "http://x.test/a/b" << 0 << "";
        QTest::newRow("none") << N << "http://a.test/{utc}" << "http://s.test/c" << 0 << "";
    }

    void addresses()
    {
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(QString, stream);
        QFETCH(int, correction);
        QFETCH(QString, expected);
        M3uArchiveRequest r;
        r.mode = M3uCatchup(mode);
        r.source = source;
        r.streamUrl = stream;
        // Built in UTC, so the expected numbers don't depend on the time zone of the machine
        // running the test.
        r.startUtc = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
        r.durationSeconds = 3600;
        r.nowUtc = r.startUtc.addSecs(7200);
        r.catchupId = QStringLiteral("ev42");
        r.correctionMinutes = correction;
        QCOMPARE(m3uArchiveAddress(r), expected);
    }
};

QTEST_GUILESS_MAIN(TestM3uCatchup)
#include "tst_m3u_catchup.moc"
