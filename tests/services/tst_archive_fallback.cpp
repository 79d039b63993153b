// Which catch-up address form a playlist's server answers: tried against the local provider
// told to refuse one form or both, the working form kept with the playlist, and the start
// written on the clock the provider reports.
#include "await_task.h"
#include "local_provider.h"
#include "signed_in.h"

#include "services/archive_address.h"
#include "services/xtream_api.h"
#include "services/xtream_exception.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The local provider, and the catch-up forms it was asked for.
class Provider : public LocalProvider
{
public:
    bool start(const QStringList& args) { return LocalProvider::start(args); }

    void control(const QString& query) { QVERIFY(LocalProvider::control(query)); }

    // The catch-up forms asked since the last call, in order ("path", "query"), and the
    // starts they asked for (seconds since the epoch; 0 for a refused one).
    QList<std::pair<QString, qint64>> asked()
    {
        QList<std::pair<QString, qint64>> out;
        QFile file(requestLog());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        file.seek(m_read);
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.contains(QStringLiteral("catchup")))
                out.append({entry.value(QStringLiteral("catchup")).toString(),
                            qint64(entry.value(QStringLiteral("start")).toDouble())});
        }
        m_read = file.pos();
        return out;
    }

private:
    qint64 m_read = 0;
};

using Asked = QList<std::pair<QString, qint64>>;

}  // namespace

class TestArchiveFallback : public QObject, public SignedIn
{
    Q_OBJECT

    Provider m_provider;
    // A channel the provider keeps three days of (stream id 1 mod 7, with a guide).
    const QString m_channel = QStringLiteral("1002");

    StreamRef yesterday(const QString& container = QStringLiteral("ts")) const
    {
        StreamRef ref = m_state->api()->liveRef(m_channel, container);
        ref.archiveStart = QDateTime::currentDateTimeUtc().addDays(-1);
        ref.archiveStart.setTime(QTime(ref.archiveStart.time().hour(), 0));
        ref.archiveMinutes = 65;
        return ref;
    }

    QString resolve(const StreamRef& ref)
    {
        return awaitTask(m_state->api()->resolveArchive(ref));
    }

    std::optional<QString> stored() const
    {
        return m_prefs.getString(QStringLiteral("archiveForm_p1"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_provider.start({QStringLiteral("--catchup-zone"), QStringLiteral("Asia/Riyadh")}));
    }

    void init()
    {
        m_provider.control(QStringLiteral("catchup_refuse=&catchup_status=400"));
        signIn(m_provider.base(), {.username = QStringLiteral("demo"), .password = QStringLiteral("demo")});
        m_provider.asked();
    }

    void cleanup() { reset(); }

    void refusedFormFallsBackAndIsRemembered_data()
    {
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QStringList>("firstAsked");
        QTest::addColumn<QString>("kept");

        QTest::newRow("both answer") << "" << "400" << "ts" << QStringList{"path"} << "path";
        QTest::newRow("path refused 400") << "path" << "400" << "ts" << QStringList{"path", "query"} << "query";
        QTest::newRow("path refused 500, playlist") << "path" << "500" << "m3u8" << QStringList{"path", "query"}
                                                    << "query";
        QTest::newRow("query refused") << "query" << "500" << "m3u8" << QStringList{"path"} << "path";
    }

    void refusedFormFallsBackAndIsRemembered()
    {
        QFETCH(QString, refuse);
        QFETCH(QString, status);
        QFETCH(QString, container);
        QFETCH(QStringList, firstAsked);
        QFETCH(QString, kept);
        m_provider.control(QStringLiteral("catchup_refuse=%1&catchup_status=%2").arg(refuse, status));

        const StreamRef ref = yesterday(container);
        const QString url = resolve(ref);
        QVERIFY(url.endsWith(u'.' + container) || url.endsWith(QStringLiteral("extension=") + container));
        QCOMPARE(url, m_state->api()->archiveUrl(ref, *archiveFormFromName(kept)));
        const Asked asked = m_provider.asked();
        QStringList forms;
        for (const auto& [form, start] : asked)
            forms.append(form);
        QCOMPARE(forms, firstAsked);
        // The provider read the start on the clock it reported: the programme's own minute.
        QCOMPARE(asked.last().second, ref.archiveStart.toSecsSinceEpoch());
        QCOMPARE(stored(), std::optional<QString>(kept));
        QCOMPARE(m_state->api()->resolve(ref), url);

        // The next programme goes straight to the kept form.
        QCOMPARE(resolve(ref), url);
        const Asked again = m_provider.asked();
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.first().first, kept);
    }

    // A kept form the server stops answering: the other is found and kept instead.
    void keptFormThatStopsWorking()
    {
        m_provider.control(QStringLiteral("catchup_refuse=path"));
        resolve(yesterday());
        QCOMPARE(stored(), std::optional<QString>(QStringLiteral("query")));
        m_provider.asked();
        m_provider.control(QStringLiteral("catchup_refuse=query"));
        const QString url = resolve(yesterday());
        QVERIFY(url.contains(QStringLiteral("/timeshift/")));
        QCOMPARE(stored(), std::optional<QString>(QStringLiteral("path")));
        Asked asked = m_provider.asked();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.first().first, QStringLiteral("query"));
    }

    // The kept form survives the program: a new state over the same preferences starts with it.
    void keptFormIsReadBack()
    {
        m_provider.control(QStringLiteral("catchup_refuse=path"));
        resolve(yesterday());
        m_state = std::make_unique<AppState>(&m_prefs, &m_credentials, &m_device);
        awaitTask(m_state->load());
        QCOMPARE(m_state->api()->archiveForm(), std::optional<ArchiveForm>(ArchiveForm::Query));
        m_provider.asked();
        resolve(yesterday());
        QCOMPARE(m_provider.asked().size(), 1);
    }

    void neitherFormWorks_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("400") << "400";
        QTest::newRow("500") << "500";
    }

    void neitherFormWorks()
    {
        QFETCH(QString, status);
        m_provider.control(QStringLiteral("catchup_refuse=path,query&catchup_status=") + status);
        try {
            resolve(yesterday());
            QFAIL("resolved although both forms are refused");
        } catch (const XtreamException& e) {
            QCOMPARE(e.kind(), XtreamException::ArchiveUnavailable);
        }
        QCOMPARE(m_provider.asked().size(), 2);
        QCOMPARE(stored(), std::nullopt);
    }

    // Older than the channel keeps: the provider answers with an error, which is no media.
    void outsideTheArchive()
    {
        StreamRef ref = yesterday();
        ref.archiveStart = ref.archiveStart.addDays(-5);
        QVERIFY_THROWS_EXCEPTION(XtreamException, resolve(ref));
    }

    // A live or file reference resolves as before, without a request.
    void otherReferences()
    {
        const StreamRef live = m_state->api()->liveRef(m_channel, QStringLiteral("ts"));
        QCOMPARE(resolve(live), m_state->api()->resolve(live));
        QVERIFY(m_provider.asked().isEmpty());
    }

    void archiveProgrammesOfTheChannel()
    {
        const QList<GuideProgramme> list = awaitTask(m_state->api()->archiveProgrammes(m_channel));
        QVERIFY(!list.isEmpty());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(list.first().start < now.addDays(-2));
        QVERIFY(list.last().end > now);
        for (qsizetype i = 1; i < list.size(); ++i)
            QCOMPARE(list[i].start, list[i - 1].end);
        QVERIFY(awaitTask(m_state->api()->archiveProgrammes(QStringLiteral("999999"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestArchiveFallback)
#include "tst_archive_fallback.moc"
