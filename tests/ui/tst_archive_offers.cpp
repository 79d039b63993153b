// What a programme card offers on a channel with an archive: a programme that aired within
// the kept days plays from its start, the one on air can start over, an older one or a
// channel without an archive plays live only. With a scheduler a programme not yet over can be
// recorded (or its recording cancelled); with the downloads an aired archive programme can be
// saved.
#include "screens/guide/programme_card.h"
#include "services/archive_window.h"

#include <QJsonObject>
#include <QTest>

using Action = ProgrammeCard::Action;
Q_DECLARE_METATYPE(QList<ProgrammeCard::Action>)

class TestArchiveOffers : public QObject
{
    Q_OBJECT

private slots:
    void offers_data();
    void offers();
};

void TestArchiveOffers::offers_data()
{
    QTest::addColumn<int>("archiveDays");
    QTest::addColumn<qint64>("startsAgo");  // seconds before now; negative: still to come
    QTest::addColumn<QList<Action>>("expected");
    QTest::addColumn<bool>("canRecord");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("canDownload");
    const qint64 hour = 3600;
    const qint64 day = 24 * hour;
    QTest::newRow("yesterday, 3 days kept") << 3 << day << QList<Action>{Action::WatchFromStart, Action::Close} << false << false << false;
    QTest::newRow("on air now") << 3 << qint64(600) << QList<Action>{Action::Watch, Action::StartOver, Action::Close} << false << false << false;
    QTest::newRow("older than the kept days") << 3 << 3 * day + hour << QList<Action>{Action::Watch, Action::Close} << false << false << false;
    QTest::newRow("no archive") << 0 << day << QList<Action>{Action::Watch, Action::Close} << false << false << false;
    QTest::newRow("still to come") << 3 << -hour << QList<Action>{Action::Watch, Action::Remind, Action::Close} << false << false << false;
    QTest::newRow("to come, can record") << 3 << -hour
                                         << QList<Action>{Action::Watch, Action::Remind, Action::Record, Action::Close}
                                         << true << false << true;
    QTest::newRow("to come, scheduled") << 3 << -hour
                                        << QList<Action>{Action::Watch, Action::Remind, Action::CancelRecording, Action::Close}
                                        << true << true << false;
    QTest::newRow("on air, can record, not yet downloadable")
        << 3 << qint64(600) << QList<Action>{Action::Watch, Action::StartOver, Action::Record, Action::Close} << true << false
        << true;
    QTest::newRow("on air, recording") << 0 << qint64(600) << QList<Action>{Action::Watch, Action::CancelRecording, Action::Close}
                                       << true << true << false;
    QTest::newRow("yesterday, downloadable, over for recording")
        << 3 << day << QList<Action>{Action::WatchFromStart, Action::Download, Action::Close} << true << false << true;
    QTest::newRow("yesterday without an archive: nothing to download")
        << 0 << day << QList<Action>{Action::Watch, Action::Close} << true << false << true;
}

void TestArchiveOffers::offers()
{
    QFETCH(int, archiveDays);
    QFETCH(qint64, startsAgo);
    QFETCH(QList<Action>, expected);
    QFETCH(bool, canRecord);
    QFETCH(bool, recorded);
    QFETCH(bool, canDownload);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    ProgrammeCard::Subject subject;
    subject.programme = {QStringLiteral("7"), now.addSecs(-startsAgo), now.addSecs(-startsAgo + 1800),
                         QStringLiteral("News"), QString()};
    subject.channels = {LiveStream()};
    subject.index = 0;
    QCOMPARE(ProgrammeCard::actions(subject, now, true, false, archiveDays, canRecord, recorded, canDownload), expected);
    // A gap in the guide has no programme to play from the archive.
    subject.gap = true;
    const QList<Action> gap = ProgrammeCard::actions(subject, now, true, false, archiveDays, canRecord, recorded, canDownload);
    QVERIFY(!gap.contains(Action::WatchFromStart));
    QVERIFY(!gap.contains(Action::Record) && !gap.contains(Action::Download));
}

QTEST_MAIN(TestArchiveOffers)
#include "tst_archive_offers.moc"
