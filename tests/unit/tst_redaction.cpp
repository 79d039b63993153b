// Log text never carries the password of a stream or API address.
#include "models/redaction.h"

#include <QTest>

// Each row pairs a text with the exact result expected from withoutSecrets, so a row also fails
// when the user name, host or other surrounding text changes.
class TestRedaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passwordsAreMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("live") << "Failed to open http://h:8080/live/viewer/s3cret/7.ts."
                              << "Failed to open http://h:8080/live/viewer/***/7.ts.";
        QTest::newRow("movie") << "https://h/movie/viewer/s3cret/101.mkv" << "https://h/movie/viewer/***/101.mkv";
        QTest::newRow("series") << "http://h/series/viewer/s3cret/1001.mp4" << "http://h/series/viewer/***/1001.mp4";
        QTest::newRow("timeshift") << "http://h/timeshift/viewer/s3cret/60/2024-01-01:10-00/7.ts"
                                   << "http://h/timeshift/viewer/***/60/2024-01-01:10-00/7.ts";
        QTest::newRow("api query") << "http://h/player_api.php?username=viewer&password=s3cret&action=get_live_streams"
                                   << "http://h/player_api.php?username=viewer&password=***&action=get_live_streams";
        // Here the password ends the text with no & behind it, so the end of the text has to close
        // the value too.
        QTest::newRow("query last") << "get.php?username=u&password=s3cret" << "get.php?username=u&password=***";
        // Both "one" and "two" must go: masking continues after the first address. These paths
        // also have no scheme or host in front.
        QTest::newRow("two addresses") << "a /live/u/one/1.ts b /movie/u/two/2.mp4"
                                       << "a /live/u/***/1.ts b /movie/u/***/2.mp4";
        QTest::newRow("no address") << "tcp: Connection refused" << "tcp: Connection refused";
        // Only one segment follows /live/, so there is no user and password pair, and "tv" must
        // survive.
        QTest::newRow("live without a password segment") << "/live/tv" << "/live/tv";
    }

    void passwordsAreMasked()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutSecrets(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestRedaction)
#include "tst_redaction.moc"
