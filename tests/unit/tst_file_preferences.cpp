/*
 * Checks a typed key-value store that answers from memory and saves itself to a JSON file. A
 * setter changes the in-memory copy at once, while the disk write follows from the event loop,
 * from an awaited flush or from destruction. Tests of stored values therefore change them through
 * one instance and then read the same path through a new one, which can only know what reached the
 * disk. Other tests put damaged content in place first and check that it is set aside or carried
 * along, not lost. All slots share one temporary directory.
 */
#include "await_task.h"
#include "file_preferences.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Gives an empty array when the file cannot be opened, the same result as for an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes no parent folders, so the path must lie in a folder that already exists; the callers here
// write directly into the temporary directory.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList setAsideFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("preferences.json.unreadable-*")}, QDir::Files);
}

} // namespace

class TestFilePreferences : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("preferences.json")); }

private slots:
    // Removes the files of the previous test or data row, including those set aside. Subfolders
    // stay, so a test that makes one has to remove it itself.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir dir(m_dir.path());
        // entryList returns a finished list of names, so removing files inside the loop does not
        // disturb it.
        for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot))
            dir.remove(name);
    }

    // Each type is read back through its own getter only, also by a new instance.
    void roundTripKeepsTypes_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << QVariant(QStringLiteral("مرحبا \"quoted\" \\ line\nbreak"));
        // An empty text is a stored value and must not come back as a missing one.
        QTest::newRow("empty text") << QVariant(QString(""));
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("int 0") << QVariant::fromValue<qint64>(0);
        // A double has 53 significant bits, and near 2^62 its neighbours are 1024 apart. Stored as
        // a JSON number held in a double, this value would come back as 2^62, one too small.
        QTest::newRow("int beyond 2^53") << QVariant::fromValue<qint64>((qint64(1) << 62) + 1);
        QTest::newRow("int min") << QVariant::fromValue<qint64>(std::numeric_limits<qint64>::min());
        // Must come back as a double, although 2.0 could be written without a fraction and taken
        // for an integer.
        QTest::newRow("double whole") << QVariant(2.0);
        QTest::newRow("double fraction") << QVariant(0.1);
        QTest::newRow("double tiny") << QVariant(5e-324);
        // JSON has no number for infinity, so the file needs another form for it.
        QTest::newRow("double infinity") << QVariant(std::numeric_limits<double>::infinity());
        // The last element looks like JSON but has to stay plain text, and the empty element must
        // not be dropped.
        QTest::newRow("list") << QVariant(QStringList{"a", "", "ب", "{\"json\":1}"});
        QTest::newRow("empty list") << QVariant(QStringList{});
    }
    // The type held by the QVariant picks the setter and the one getter that may answer. For the
    // row "int 0", getInt gives a value while getBool, getDouble and the others give nullopt.
    void roundTripKeepsTypes()
    {
        QFETCH(QVariant, value);
        const QString key = QStringLiteral("k");
        // Used twice, on the instance that was just changed and on one that read the file, so
        // memory and disk have to agree.
        auto check = [&](FilePreferences& prefs) {
            const int type = value.typeId();
            QCOMPARE(prefs.contains(key), true);
            QCOMPARE(prefs.getString(key).has_value(), type == QMetaType::QString);
            QCOMPARE(prefs.getBool(key).has_value(), type == QMetaType::Bool);
            QCOMPARE(prefs.getInt(key).has_value(), type == QMetaType::LongLong);
            QCOMPARE(prefs.getDouble(key).has_value(), type == QMetaType::Double);
            QCOMPARE(prefs.getStringList(key).has_value(), type == QMetaType::QStringList);
            switch (type) {
            case QMetaType::QString: QCOMPARE(*prefs.getString(key), value.toString()); break;
            case QMetaType::Bool: QCOMPARE(*prefs.getBool(key), value.toBool()); break;
            case QMetaType::LongLong: QCOMPARE(*prefs.getInt(key), value.toLongLong()); break;
            case QMetaType::Double: QCOMPARE(*prefs.getDouble(key), value.toDouble()); break;
            case QMetaType::QStringList: QCOMPARE(*prefs.getStringList(key), value.toStringList()); break;
            }
        };
        {
            FilePreferences prefs(path());
            switch (value.typeId()) {
            case QMetaType::QString: prefs.setString(key, value.toString()); break;
            case QMetaType::Bool: prefs.setBool(key, value.toBool()); break;
            case QMetaType::LongLong: prefs.setInt(key, value.toLongLong()); break;
            case QMetaType::Double: prefs.setDouble(key, value.toDouble()); break;
            case QMetaType::QStringList: prefs.setStringList(key, value.toStringList()); break;
            }
            check(prefs); // the in-memory copy answers at once
            awaitTask(prefs.flush());
        }
        FilePreferences reread(path());
        check(reread);
    }

    // Like infinity, NaN cannot be written as a JSON number.
    void notANumberSurvives()
    {
        {
            FilePreferences prefs(path());
            prefs.setDouble(QStringLiteral("d"), std::nan(""));
            awaitTask(prefs.flush());
        }
        FilePreferences reread(path());
        // A missing value becomes 0 here and fails the check, so only a NaN that was really stored
        // passes.
        QVERIFY(std::isnan(reread.getDouble(QStringLiteral("d")).value_or(0)));
    }

    void changesInOneTurnAreOneWrite()
    {
        FilePreferences prefs(path());
        // The spy is attached before the first change so that it counts every write.
        QSignalSpy writes(&prefs, &FilePreferences::writeFinished);
        for (int i = 0; i < 200; ++i)
            prefs.setInt(QStringLiteral("n%1").arg(i), i);
        prefs.setString(QStringLiteral("text"), QStringLiteral("x"));
        // n0 was set in this same turn, so the single write must carry the final state, without
        // it.
        prefs.remove(QStringLiteral("n0"));
        QVERIFY(!QFile::exists(path())); // nothing is written synchronously
        awaitTask(prefs.flush());
        QCOMPARE(writes.count(), 1);
        // The second signal argument tells whether the write succeeded.
        QCOMPARE(writes.first().at(1).toBool(), true);

        // Nothing changed since: flush has nothing to wait for and writes nothing.
        awaitTask(prefs.flush());
        QCOMPARE(writes.count(), 1);

        FilePreferences reread(path());
        QVERIFY(!reread.contains(QStringLiteral("n0")));
        QCOMPARE(reread.getInt(QStringLiteral("n199")), std::optional<qint64>(199));
    }

    // Waiting on the spy runs the event loop, which is all the store needs to save; five seconds
    // is only the upper limit.
    void writesHappenWithoutFlush()
    {
        FilePreferences prefs(path());
        QSignalSpy writes(&prefs, &FilePreferences::writeFinished);
        prefs.setBool(QStringLiteral("b"), true);
        QVERIFY(writes.wait(5000));
        QCOMPARE(FilePreferences(path()).getBool(QStringLiteral("b")), std::optional<bool>(true));
    }

    // Changes made while a write runs are carried by a second write; flush waits for it.
    void flushCoversChangesMadeDuringAWrite()
    {
        FilePreferences prefs(path());
        prefs.setString(QStringLiteral("first"), QStringLiteral("1"));
        QSignalSpy writes(&prefs, &FilePreferences::writeFinished);
        QCoreApplication::processEvents(); // the first write starts
        prefs.setString(QStringLiteral("second"), QStringLiteral("2"));
        // If flush returned after the first write alone, "second" could be missing from the file.
        awaitTask(prefs.flush());
        FilePreferences reread(path());
        QCOMPARE(reread.getString(QStringLiteral("first")), std::optional<QString>("1"));
        QCOMPARE(reread.getString(QStringLiteral("second")), std::optional<QString>("2"));
    }

    // There is neither a flush nor a turn of the event loop between the change and the end of the
    // scope, so only the destructor can save it.
    void pendingChangesAreSavedOnDestruction()
    {
        {
            FilePreferences prefs(path());
            prefs.setStringList(QStringLiteral("queue"), {QStringLiteral("a")});
        }
        QCOMPARE(FilePreferences(path()).getStringList(QStringLiteral("queue")), std::optional<QStringList>(QStringList{"a"}));
    }

    void missingDirectoriesAreCreated()
    {
        const QString nested = m_dir.filePath(QStringLiteral("a/b/c/preferences.json"));
        {
            FilePreferences prefs(nested);
            // A file that does not exist yet simply means no values, and no warning is expected
            // for it.
            QVERIFY(!prefs.contains(QStringLiteral("x")));
            prefs.setInt(QStringLiteral("x"), 7);
            awaitTask(prefs.flush());
        }
        QCOMPARE(FilePreferences(nested).getInt(QStringLiteral("x")), std::optional<qint64>(7));
        // init deletes files only, so this folder tree is removed here.
        QDir(m_dir.filePath(QStringLiteral("a"))).removeRecursively();
    }

    // Each row is damaged as a whole, so nothing in it can be used. Compare
    // unknownEntriesArePreserved, where only single entries are bad.
    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("language=en\n");
        QTest::newRow("truncated") << QByteArray("{\"format\":1,\"values\":{\"language\":{\"type\":\"text\",\"val");
        // An empty file counts as damaged, unlike a file that does not exist.
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("array") << QByteArray("[1,2,3]");
        QTest::newRow("values not an object") << QByteArray("{\"format\":1,\"values\":[]}");
        QTest::newRow("no values") << QByteArray("{\"language\":\"en\"}");
        // Damage or hostility that nests 200,000 levels deep: refused by the reader's limit.
        QTest::newRow("nested 200,000 deep") << "{\"format\":1,\"values\":" + QByteArray("[").repeated(200'000)
                + QByteArray("]").repeated(200'000) + "}";
    }
    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        writeAll(path(), content);
        {
            // Has to come before construction, because the constructor already reads the file and
            // sets it aside.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unreadable"));
            FilePreferences prefs(path());
            QVERIFY(prefs.isWritable());
            QVERIFY(!prefs.contains(QStringLiteral("language"))); // starts with defaults
            QVERIFY(!prefs.setAsidePath().isEmpty());
            QCOMPARE(readAll(prefs.setAsidePath()), content);
            // The bad file has been moved and not copied, so the path is free for the new one.
            QVERIFY(!QFile::exists(path()));
            prefs.setString(QStringLiteral("language"), QStringLiteral("ar"));
            awaitTask(prefs.flush());
        }
        const QStringList aside = setAsideFiles(m_dir.path());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(m_dir.filePath(aside.first())), content); // never overwritten
        QCOMPARE(FilePreferences(path()).getString(QStringLiteral("language")), std::optional<QString>("ar"));
    }

    // The two files are set aside in quick succession, so a name built only from the time in
    // seconds could repeat. The contents are compared too, as the second must not replace the
    // first.
    void twoUnreadableFilesInOneSecondBothKept()
    {
        writeAll(path(), "one");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unreadable"));
        // The temporary instance is gone at the end of this statement, so the path is free for the
        // next bad file.
        const QString first = FilePreferences(path()).setAsidePath();
        writeAll(path(), "two");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unreadable"));
        const QString second = FilePreferences(path()).setAsidePath();
        QVERIFY(first != second);
        QCOMPARE(readAll(first), QByteArray("one"));
        QCOMPARE(readAll(second), QByteArray("two"));
    }

    // An entry this version cannot read is skipped, the rest is read, and the entry is
    // written back unchanged rather than dropped.
    void unknownEntriesArePreserved()
    {
        // Integers are stored as text: "42" is read as 42, while "forty" has a known type but an
        // unusable value.
        writeAll(path(),
                 "{\"format\":1,\"values\":{"
                 "\"good\":{\"type\":\"int\",\"value\":\"42\"},"
                 "\"future\":{\"type\":\"colour\",\"value\":\"#ff0000\"},"
                 "\"badInt\":{\"type\":\"int\",\"value\":\"forty\"}}}");
        {
            FilePreferences prefs(path());
            // One bad entry does not make the whole file unreadable, so nothing is set aside.
            QVERIFY(prefs.setAsidePath().isEmpty());
            QCOMPARE(prefs.getInt(QStringLiteral("good")), std::optional<qint64>(42));
            QVERIFY(!prefs.contains(QStringLiteral("future")));
            QVERIFY(!prefs.getInt(QStringLiteral("badInt")));
            // Setting a key whose stored entry was unreadable replaces that entry instead of
            // keeping the old one.
            prefs.setString(QStringLiteral("badInt"), QStringLiteral("replaced"));
            prefs.setBool(QStringLiteral("new"), true);
            awaitTask(prefs.flush());
        }
        // Parses the file directly, because the class does not report the "future" entry and could
        // not show that it was kept.
        const QJsonObject values = QJsonDocument::fromJson(readAll(path())).object().value("values").toObject();
        QCOMPARE(values.value("future").toObject().value("value").toString(), QStringLiteral("#ff0000"));
        FilePreferences reread(path());
        QCOMPARE(reread.getString(QStringLiteral("badInt")), std::optional<QString>("replaced"));
        QCOMPARE(reread.getBool(QStringLiteral("new")), std::optional<bool>(true));
    }

    // A store whose folder cannot be made keeps working in memory, and flush still returns.
    void failedWriteDoesNotHangFlush()
    {
        // A plain file takes the place of the needed folder, so creating the folder fails whatever
        // rights the user has.
        writeAll(m_dir.filePath(QStringLiteral("blocker")), "a file, not a folder");
        FilePreferences prefs(m_dir.filePath(QStringLiteral("blocker/preferences.json")));
        QSignalSpy writes(&prefs, &FilePreferences::writeFinished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not save"));
        prefs.setString(QStringLiteral("k"), QStringLiteral("v"));
        awaitTask(prefs.flush());
        // Exactly one attempt is reported, so flush ends after the failure and does not retry
        // endlessly.
        QCOMPARE(writes.count(), 1);
        QCOMPARE(writes.first().at(1).toBool(), false);
        QCOMPARE(prefs.getString(QStringLiteral("k")), std::optional<QString>("v"));
    }
};

// Supplies a main with a QCoreApplication, which gives the tests an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestFilePreferences)
#include "tst_file_preferences.moc"
