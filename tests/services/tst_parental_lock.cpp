// The parental lock: the PIN kept as a salted hash (the stored preferences never hold the
// digits), open for the run once entered and closed again at the next start, five wrong tries
// making entries wait a minute (with a clock the test moves, and across a restart), changing
// and removing asking for the current PIN, and what it keeps closed: adult and user-locked
// categories, locked channels, saved items from them, per playlist.
#include "memory_preferences.h"

#include "services/parental_lock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Result = ParentalLock::Result;

namespace {

// Every stored text, to look for what must never be there.
QString everythingStored(const MemoryPreferences& prefs, const QStringList& keys)
{
    QString all;
    for (const QString& key : keys)
        all += key + QLatin1Char('=') + prefs.getString(key).value_or(QString()) + QLatin1Char('\n');
    return all;
}

Category category(const QString& id, const QString& name)
{
    return Category(id, name);
}

} // namespace

class TestParentalLock : public QObject
{
    Q_OBJECT

    std::unique_ptr<MemoryPreferences> m_prefsOwned;
    MemoryPreferences& m_prefs() { return *m_prefsOwned; }
    qint64 m_now = 1'800'000'000'000;
    std::optional<QString> m_playlist = QStringLiteral("p1");

    std::unique_ptr<ParentalLock> makeLock()
    {
        auto lock = std::make_unique<ParentalLock>(m_prefsOwned.get(), [this] { return m_playlist; });
        lock->setClock([this] { return m_now; });
        return lock;
    }

private slots:
    void init()
    {
        m_prefsOwned = std::make_unique<MemoryPreferences>();
        m_now = 1'800'000'000'000;
        m_playlist = QStringLiteral("p1");
    }

    void storedAsASaltedHashOnly()
    {
        auto lock = makeLock();
        QVERIFY(!lock->hasPin());
        QVERIFY(lock->isOpen());
        QCOMPARE(lock->setPin(QString(), QStringLiteral("4826")), Result::Accepted);
        QVERIFY(lock->hasPin());

        const QString stored = m_prefs().getString(QStringLiteral("parentalPin")).value_or(QString());
        const QJsonObject pin = QJsonDocument::fromJson(stored.toUtf8()).object();
        QCOMPARE(pin.value("kdf").toString(), QStringLiteral("pbkdf2-sha256"));
        QCOMPARE(QByteArray::fromBase64(pin.value("hash").toString().toLatin1()).size(), 32);
        QVERIFY(QByteArray::fromBase64(pin.value("salt").toString().toLatin1()).size() >= 16);
        QVERIFY(pin.value("iterations").toInt() >= 100000);
        // The digits are nowhere in what is stored.
        QVERIFY(!everythingStored(m_prefs(), m_prefs().keys()).contains(QStringLiteral("4826")));

        // The same PIN set again gets another salt, so another hash.
        QCOMPARE(lock->setPin(QStringLiteral("4826"), QStringLiteral("4826")), Result::Accepted);
        const QJsonObject again = QJsonDocument::fromJson(m_prefs().getString(QStringLiteral("parentalPin"))->toUtf8()).object();
        QVERIFY(again.value("salt") != pin.value("salt"));
        QVERIFY(again.value("hash") != pin.value("hash"));
    }

    void validPins_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four digits") << "0000" << true;
        QTest::newRow("three") << "123" << false;
        QTest::newRow("five") << "12345" << false;
        QTest::newRow("letters") << "12a4" << false;
        QTest::newRow("arabic-indic digits") << "١٢٣٤" << false;
        QTest::newRow("empty") << "" << false;
    }

    void validPins()
    {
        QFETCH(QString, pin);
        QFETCH(bool, valid);
        QCOMPARE(ParentalLock::isValidPin(pin), valid);
        auto lock = makeLock();
        QCOMPARE(lock->setPin(QString(), pin), valid ? Result::Accepted : Result::Invalid);
        QCOMPARE(lock->hasPin(), valid);
    }

    void openOncePerRun()
    {
        {
            auto lock = makeLock();
            lock->setPin(QString(), QStringLiteral("1234"));
        }
        // The next start: closed until the PIN is entered, then open for the run.
        auto lock = makeLock();
        QVERIFY(lock->hasPin());
        QVERIFY(!lock->isOpen());
        const Category adult = category("9", "Adult XXX");
        QVERIFY(lock->guards("live", adult));
        QSignalSpy changed(lock.get(), &ParentalLock::changed);
        QCOMPARE(lock->enter(QStringLiteral("1234")), Result::Accepted);
        QVERIFY(lock->isOpen());
        QVERIFY(!lock->guards("live", adult));
        QCOMPARE(changed.size(), 1);
        // Entered again: nothing more to tell.
        QCOMPARE(lock->enter(QStringLiteral("1234")), Result::Accepted);
        QCOMPARE(changed.size(), 1);
        auto nextRun = makeLock();
        QVERIFY(!nextRun->isOpen());
    }

    void fiveWrongTriesWaitAMinute()
    {
        makeLock()->setPin(QString(), QStringLiteral("1234"));
        auto lock = makeLock();
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(lock->enter(QStringLiteral("0000")), Result::Wrong);
            QCOMPARE(lock->failures(), i);
            QCOMPARE(lock->waitLeft(), 0ms);
        }
        QCOMPARE(lock->enter(QStringLiteral("0000")), Result::Wrong);
        QCOMPARE(lock->waitLeft(), 60s);
        // While it waits even the right PIN is not looked at.
        m_now += 30'000;
        QCOMPARE(lock->enter(QStringLiteral("1234")), Result::Waiting);
        QVERIFY(!lock->isOpen());
        QCOMPARE(lock->waitLeft(), 30s);
        // A restart does not end the wait.
        auto restarted = makeLock();
        QCOMPARE(restarted->enter(QStringLiteral("1234")), Result::Waiting);
        // Changing or removing the PIN waits too.
        QCOMPARE(restarted->removePin(QStringLiteral("1234")), Result::Waiting);
        QCOMPARE(restarted->setPin(QStringLiteral("1234"), QStringLiteral("5555")), Result::Waiting);
        QVERIFY(restarted->hasPin());
        // A minute on: five more tries, and a right one clears the count.
        m_now += 30'000;
        QCOMPARE(restarted->waitLeft(), 0ms);
        QCOMPARE(restarted->enter(QStringLiteral("0000")), Result::Wrong);
        QCOMPARE(restarted->failures(), 1);
        QCOMPARE(restarted->enter(QStringLiteral("1234")), Result::Accepted);
        QCOMPARE(restarted->failures(), 0);
        QVERIFY(restarted->isOpen());
    }

    void aClockSetBackWaitsNoLongerThanTheRule()
    {
        makeLock()->setPin(QString(), QStringLiteral("1234"));
        auto lock = makeLock();
        for (int i = 0; i < 5; ++i)
            lock->enter(QStringLiteral("9999"));
        m_now -= 3'600'000;
        QCOMPARE(lock->waitLeft(), 60s);
    }

    void changeAndRemoveAskForTheCurrentPin()
    {
        auto lock = makeLock();
        QCOMPARE(lock->setPin(QString(), QStringLiteral("1234")), Result::Accepted);
        QCOMPARE(lock->setPin(QStringLiteral("1111"), QStringLiteral("2222")), Result::Wrong);
        QCOMPARE(lock->removePin(QStringLiteral("1111")), Result::Wrong);
        QVERIFY(lock->hasPin());
        QCOMPARE(lock->failures(), 2);
        QCOMPARE(lock->setPin(QStringLiteral("1234"), QStringLiteral("2222")), Result::Accepted);
        auto nextRun = makeLock();
        QCOMPARE(nextRun->enter(QStringLiteral("1234")), Result::Wrong);
        QCOMPARE(nextRun->enter(QStringLiteral("2222")), Result::Accepted);
        QCOMPARE(nextRun->removePin(QStringLiteral("2222")), Result::Accepted);
        QVERIFY(!nextRun->hasPin());
        QVERIFY(!m_prefs().contains(QStringLiteral("parentalPin")));
        QVERIFY(nextRun->isOpen());
    }

    void whatItKeepsClosed()
    {
        auto lock = makeLock();
        const Category news = category("1", "News");
        const Category adult = category("3", "Adult XXX");
        const Category kids = category("5", "Late films");
        lock->setCategoryLocked("movie", "5", true);
        lock->setChannelLocked("101", true);
        // Without a PIN nothing is closed, but the locks are kept.
        QVERIFY(!lock->guards("movie", kids));
        QVERIFY(lock->isLockedByUser("movie", "5"));
        lock->setPin(QString(), QStringLiteral("1234"));
        auto closed = makeLock();
        QVERIFY(!closed->guards("live", news));
        QVERIFY(closed->guards("live", adult));
        QVERIFY(closed->guards("movie", kids));
        QVERIFY(!closed->guards("series", kids));  // locked in Movies only
        QVERIFY(closed->guardsChannel("101", "1"));
        QVERIFY(!closed->guardsChannel("102", "1"));
        QCOMPARE(closed->open("live", {news, adult}), QList<Category>({news}));

        // Saved items carry their category's id only: the adult ids seen are remembered.
        closed->noteCategories("live", {news, adult});
        auto afterRestart = makeLock();
        const SavedItem fromAdult(QStringLiteral("live"), QStringLiteral("301"), QStringLiteral("Hot"), QString(),
                                  QJsonObject{{"categoryId", "3"}});
        const SavedItem fromNews(QStringLiteral("live"), QStringLiteral("102"), QStringLiteral("CNN"), QString(),
                                 QJsonObject{{"categoryId", "1"}});
        const SavedItem lockedChannel(QStringLiteral("live"), QStringLiteral("101"), QStringLiteral("BBC"), QString(),
                                      QJsonObject{{"categoryId", "1"}});
        const SavedItem lockedFilm(QStringLiteral("movie"), QStringLiteral("77"), QStringLiteral("Film"), QString(),
                                   QJsonObject{{"categoryId", "5"}});
        QVERIFY(afterRestart->guards(fromAdult));
        QVERIFY(!afterRestart->guards(fromNews));
        QVERIFY(afterRestart->guards(lockedChannel));
        QVERIFY(afterRestart->guards(lockedFilm));
        afterRestart->enter(QStringLiteral("1234"));
        QVERIFY(!afterRestart->guards(fromAdult));
        QCOMPARE(afterRestart->open("live", {news, adult}), QList<Category>({news, adult}));

        // Another playlist has locks of its own.
        m_playlist = QStringLiteral("p2");
        auto other = makeLock();
        QVERIFY(!other->isLockedByUser("movie", "5"));
        QVERIFY(!other->guardsChannel("101", "1"));
        QVERIFY(other->guards("live", adult));  // adult by name everywhere
    }
};

QTEST_MAIN(TestParentalLock)
#include "tst_parental_lock.moc"
