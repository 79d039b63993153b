// Zapping through live channels of a subscription that allows one connection: the local
// provider in its one-connection mode refuses a second stream while one is being sent and
// logs every stream it starts with the number open at that moment. The real player (libmpv)
// zaps through it, one step at a time and in quick runs, and the provider's own log shows it
// never had two streams at once.
#include "../e2e/e2e_harness.h"
#include "recovery_rig.h"

#include <QTemporaryDir>

using namespace recovery;

class TestZapOneConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void zapsNeverHoldTwoStreams_data();
    void zapsNeverHoldTwoStreams();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<e2e::Provider> m_provider;
};

void TestZapOneConnection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Media unused;
    QVERIFY(makeMedia(m_dir.path(), unused, false, false, false));
    const QString mediaDir = m_dir.path() + QStringLiteral("/provider-media");
    const e2e::RunResult made =
        e2e::run(QStringLiteral("bash"),
                 {e2e::sourceDir() + QStringLiteral("/tools/fake-provider/make_media.sh"), QStringLiteral("--tiny"),
                  QStringLiteral("--media-dir"), mediaDir},
                 QProcessEnvironment::systemEnvironment(), 180000);
    QVERIFY2(made.exitCode == 0, made.err.constData());
    m_provider = std::make_unique<e2e::Provider>(QStringLiteral("one-connection"), m_dir.path(), mediaDir);
    QString error;
    QVERIFY2(m_provider->start({QStringLiteral("--one-connection"), QStringLiteral("--username"), QStringLiteral("u"),
                                QStringLiteral("--password"), QStringLiteral("p")},
                               &error),
             qPrintable(error));
}

void TestZapOneConnection::zapsNeverHoldTwoStreams_data()
{
    // When the next key comes: once the picture is up, as soon as the provider has begun
    // sending the stream (the old one still opening), or at once (keys held down).
    QTest::addColumn<QString>("rhythm");
    QTest::newRow("step by step") << QStringLiteral("picture");
    QTest::newRow("while opening") << QStringLiteral("stream");
    QTest::newRow("quick run") << QStringLiteral("now");
}

void TestZapOneConnection::zapsNeverHoldTwoStreams()
{
    QFETCH(QString, rhythm);
    // The row before has closed its player: its stream is gone before this one starts.
    const auto streamEvents = [&](const QString& what) {
        int count = 0;
        for (const QJsonObject& entry : m_provider->requests())
            count += entry.value(QStringLiteral("stream")).toString() == what ? 1 : 0;
        return count;
    };
    const auto streamsOpen = [&] {
        int open = 0;
        for (const QJsonObject& entry : m_provider->requests()) {
            const QString event = entry.value(QStringLiteral("stream")).toString();
            open += event == QStringLiteral("open") ? 1 : event == QStringLiteral("close") ? -1 : 0;
        }
        return open;
    };
    QTRY_COMPARE_WITH_TIMEOUT(streamsOpen(), 0, 10000);
    const int before = int(m_provider->requests().size());
    Rig rig(m_provider->base());
    QList<PlayItem> items;
    for (int id = 1001; id <= 1004; ++id)
        items.append(channel(m_provider->base() + QStringLiteral("/live/u/p/%1.ts").arg(id),
                             QStringLiteral("Channel %1").arg(id)));
    PlayerScreen* screen = rig.open(items, 0, true);
    QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);

    const QList<int> steps{1, 1, -1, 1, 1, 1, 1};
    for (int step : steps) {
        const int opened = streamEvents(QStringLiteral("open"));
        QTest::keyClick(screen, step > 0 ? Qt::Key_Down : Qt::Key_Up);
        if (rhythm == QStringLiteral("picture")) {
            QTRY_VERIFY_WITH_TIMEOUT(playingPast(screen, 300ms), 20000);
            QVERIFY(!screen->session()->reconnecting());
        } else if (rhythm == QStringLiteral("stream")) {
            QTRY_VERIFY_WITH_TIMEOUT(streamEvents(QStringLiteral("open")) > opened
                                         || streamEvents(QStringLiteral("refused")) > 0,
                                     20000);
        }
    }
    QTRY_VERIFY2_WITH_TIMEOUT(playingPast(screen, 300ms), "the last channel does not play", 20000);
    QCOMPARE(screen->session()->index(), 1);  // five forward in all, round a list of four
    QVERIFY(!screen->session()->failed());
    rig.close();

    const QList<QJsonObject> log = m_provider->requests().mid(before);
    int opens = 0;
    for (const QJsonObject& entry : log) {
        const QString event = entry.value(QStringLiteral("stream")).toString();
        QVERIFY2(event != QStringLiteral("refused"), "the provider refused a second stream");
        if (event == QStringLiteral("open")) {
            ++opens;
            QVERIFY2(entry.value(QStringLiteral("open")).toInt() == 1,
                     qPrintable(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
        }
    }
    // Every zap opened its channel, except those keys held down skip.
    QVERIFY2(opens >= (rhythm == QStringLiteral("now") ? 2 : int(steps.size()) + 1), qPrintable(QString::number(opens)));
}

QTEST_MAIN(TestZapOneConnection)
#include "tst_zap_one_connection.moc"
