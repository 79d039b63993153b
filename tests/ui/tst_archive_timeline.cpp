// The archive timeline's arithmetic where a fault would show as the wrong programme time: a
// seek inside the open or a new open at the later start, seeks clamped to the programme and
// to live, the minutes an address asks for, and when a playback has reached its end.
#include "player/archive_timeline.h"

#include <QTest>

using Ms = std::chrono::milliseconds;
using namespace std::chrono_literals;

class TestArchiveTimeline : public QObject
{
    Q_OBJECT

private slots:
    void seeks_data();
    void seeks();
    void endsAndMinutes();
};

namespace {
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
}

void TestArchiveTimeline::seeks_data()
{
    QTest::addColumn<qint64>("nowAfterStart");   // s
    QTest::addColumn<qint64>("openedAfterStart"); // s: where the current open starts
    QTest::addColumn<qint64>("loaded");          // s: the open's media length (0: unknown)
    QTest::addColumn<qint64>("target");          // s from the programme's start
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<qint64>("expected");        // s: engine target, or the new open's start
    // A programme of an hour that ended long ago.
    QTest::newRow("inside the open") << qint64(7200) << qint64(0) << qint64(3900) << qint64(600) << false << qint64(600);
    QTest::newRow("beyond what is loaded") << qint64(7200) << qint64(0) << qint64(300) << qint64(1200) << true << qint64(1200);
    QTest::newRow("before a later open") << qint64(7200) << qint64(1200) << qint64(2700) << qint64(60) << true << qint64(60);
    QTest::newRow("inside a later open") << qint64(7200) << qint64(1200) << qint64(2700) << qint64(1500) << false << qint64(300);
    QTest::newRow("length unknown") << qint64(7200) << qint64(0) << qint64(0) << qint64(30) << true << qint64(30);
    QTest::newRow("past the end: clamped") << qint64(7200) << qint64(0) << qint64(0) << qint64(9000) << true << qint64(3600);
    QTest::newRow("before the start: clamped") << qint64(7200) << qint64(600) << qint64(0) << qint64(-50) << true << qint64(0);
    // The programme on air: nothing after now can be sought.
    QTest::newRow("on air: up to now") << qint64(900) << qint64(0) << qint64(0) << qint64(2000) << true << qint64(900);
}

void TestArchiveTimeline::seeks()
{
    QFETCH(qint64, nowAfterStart);
    QFETCH(qint64, openedAfterStart);
    QFETCH(qint64, loaded);
    QFETCH(qint64, target);
    QFETCH(bool, reopen);
    QFETCH(qint64, expected);
    ArchiveTimeline timeline = ArchiveTimeline::programme(kStart, kStart.addSecs(3600));
    timeline.setOpenedAt(kStart.addSecs(openedAfterStart));
    const ArchiveTimeline::Seek seek =
        timeline.seekTo(Ms(target * 1000), Ms(loaded * 1000), kStart.addSecs(nowAfterStart));
    QCOMPARE(seek.reopen, reopen);
    if (reopen)
        QCOMPARE(seek.reopenAt, kStart.addSecs(expected));
    else
        QCOMPARE(seek.engineTarget, Ms(expected * 1000));
    // The position reads back in programme time.
    QCOMPARE(timeline.position(Ms(30s)), Ms((openedAfterStart + 30) * 1000));
}

void TestArchiveTimeline::endsAndMinutes()
{
    const QDateTime now = kStart.addSecs(7200);
    ArchiveTimeline programme = ArchiveTimeline::programme(kStart, kStart.addSecs(3600));
    programme.setOpenedAt(kStart.addSecs(3000));
    // To the programme's end with the margin, whatever the clock.
    QCOMPARE(programme.minutesFrom(kStart.addSecs(3000), now), 10 + ArchiveTimeline::kMarginMinutes);
    QVERIFY(!programme.reachedEnd(Ms(590s), now));
    QVERIFY(programme.reachedEnd(Ms(597s), now));
    QCOMPARE(programme.length(now), Ms(3600s));

    // Live TV paused at kStart: the bar runs to now, the end is live.
    ArchiveTimeline shifted = ArchiveTimeline::shifted(kStart);
    QVERIFY(!shifted.spansProgramme());
    QCOMPARE(shifted.length(kStart.addSecs(90)), Ms(90s));
    QCOMPARE(shifted.behindLive(Ms(30s), kStart.addSecs(90)), Ms(60s));
    QCOMPARE(shifted.minutesFrom(kStart, kStart.addSecs(90)), 2 + ArchiveTimeline::kMarginMinutes);
    QVERIFY(!shifted.reachedEnd(Ms(60s), kStart.addSecs(90)));
    QVERIFY(shifted.reachedEnd(Ms(85s), kStart.addSecs(90)));

    // One key per channel and programme start.
    QVERIFY(ArchiveTimeline::progressKey(QStringLiteral("7"), kStart)
            != ArchiveTimeline::progressKey(QStringLiteral("7"), kStart.addSecs(1800)));
    QVERIFY(ArchiveTimeline::progressKey(QStringLiteral("7"), kStart)
            != ArchiveTimeline::progressKey(QStringLiteral("8"), kStart));
}

QTEST_MAIN(TestArchiveTimeline)
#include "tst_archive_timeline.moc"
