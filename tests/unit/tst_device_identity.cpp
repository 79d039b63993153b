/*
 * Checks how a device's mac, key and platform are derived and where the underlying id comes from.
 * DeviceIdentity::load hashes the system id or, when there is none, a random seed that it keeps in
 * the preferences. In-memory preferences and a fake device let the tests count writes and choose
 * the id. The step from digest to mac and key is tested apart with hand-made bytes, and
 * DesktopDeviceInfo is tested on files in the format of /etc/machine-id.
 */
#include "desktop_device_info.h"
#include "fake_device_info.h"
#include "memory_preferences.h"
#include "services/device_identity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestDeviceIdentity : public QObject
{
    Q_OBJECT

private slots:
    void derivedFromTheSystemId()
    {
        MemoryPreferences prefs;
        FakeDeviceInfo device(QStringLiteral("3d1219c7c4c5404aaa1f6d2a48adfda4"), QStringLiteral("linux"));
        const DeviceIdentity first = DeviceIdentity::load(&prefs, &device);
        const DeviceIdentity second = DeviceIdentity::load(&prefs, &device);
        QCOMPARE(first, second);
        QVERIFY(!prefs.contains(QStringLiteral("deviceSeed"))); // a system id needs no seed

        // Independent computation of the same digest.
        const QByteArray d = QCryptographicHash::hash("corvelplayer:3d1219c7c4c5404aaa1f6d2a48adfda4",
                                                      QCryptographicHash::Sha256);
        // The mac is the first five digest bytes as lower-case hex pairs joined by colons.
        QCOMPARE(first.mac(), QString::fromLatin1(d.left(5).toHex(':')));
        // The cast to quint8 matters where char is signed: a byte of 0xff would otherwise count as
        // -1 and spoil the sum.
        const auto byte = [&d](int i) { return int(quint8(d.at(i))); };
        // Bytes 6 to 8 form one number, highest byte first, from 0 to 16777215. The remainder by
        // 900000 plus 100000 lies between 100000 and 999999, so the key has six digits and no
        // leading zero.
        QCOMPARE(first.key(), QString::number((byte(6) * 65536 + byte(7) * 256 + byte(8)) % 900000 + 100000));
        QCOMPARE(first.platform(), QStringLiteral("linux"));

        FakeDeviceInfo other(QStringLiteral("another-machine"));
        // The preferences are the same as before, so only the other system id can explain the
        // different mac.
        QVERIFY(DeviceIdentity::load(&prefs, &other).mac() != first.mac());
    }

    void shapeOfMacAndKey()
    {
        // Five pairs, not the six of a network card's address.
        static const QRegularExpression mac(QStringLiteral("^[0-9a-f]{2}(:[0-9a-f]{2}){4}$"));
        static const QRegularExpression key(QStringLiteral("^[1-9][0-9]{5}$"));
        for (int i = 0; i < 50; ++i) {
            FakeDeviceInfo device(QString::number(i));
            // Preferences may be null here, since a device with a system id has no seed to store.
            const DeviceIdentity id = DeviceIdentity::load(nullptr, &device);
            QVERIFY2(mac.match(id.mac()).hasMatch(), qPrintable(id.mac()));
            QVERIFY2(key.match(id.key()).hasMatch(), qPrintable(id.key()));
        }
    }

    void seedIsStoredOnceAndReused_data()
    {
        QTest::addColumn<QString>("systemId");
        // A null and an empty string are different QString states; both must count as having no
        // id.
        QTest::newRow("no system id") << QString();
        QTest::newRow("empty system id") << QString("");
    }
    void seedIsStoredOnceAndReused()
    {
        QFETCH(QString, systemId);
        MemoryPreferences prefs;
        FakeDeviceInfo device(systemId, QStringLiteral("macos"));
        const DeviceIdentity first = DeviceIdentity::load(&prefs, &device);
        const std::optional<QString> seed = prefs.getString(QStringLiteral("deviceSeed"));
        QVERIFY(seed.has_value());
        QVERIFY(seed->size() >= 16 && seed->size() <= 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(*seed).hasMatch());
        // load must not hold up its caller until the disk write is done.
        QCOMPARE(prefs.flushCount(), 0); // the seed is written without waiting
        // Recomputes the identity from the stored seed alone, which proves that the saved value is
        // the one that was used.
        QCOMPARE(first, DeviceIdentity::fromDigest(DeviceIdentity::digestOf(*seed), QStringLiteral("macos")));

        // The count is taken after the first load, so a second load that stored its seed again
        // would show up.
        const int writes = prefs.writeCount();
        const DeviceIdentity again = DeviceIdentity::load(&prefs, &device);
        QCOMPARE(again, first);
        QCOMPARE(prefs.writeCount(), writes); // reused, not redrawn

        // Deleting the stored preferences gives a new identity.
        prefs.clear();
        QVERIFY(DeviceIdentity::load(&prefs, &device).mac() != first.mac());
    }

    void platformIsLowerCase()
    {
        // The fake reports mixed case, so the lowering has to happen inside DeviceIdentity.
        FakeDeviceInfo device(QStringLiteral("x"), QStringLiteral("MacOS"));
        QCOMPARE(DeviceIdentity::load(nullptr, &device).platform(), QStringLiteral("macos"));
    }

    void placeholderIsEmpty()
    {
        // A default-constructed identity is the empty state, with all three texts empty rather
        // than a made-up mac or key.
        const DeviceIdentity placeholder;
        QVERIFY(placeholder.isEmpty());
        QCOMPARE(placeholder.mac(), QString());
        QCOMPARE(placeholder.key(), QString());
        QCOMPARE(placeholder.platform(), QString());
    }

    void fromDigest_data()
    {
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("key");
        QByteArray zeros(32, '\0');
        QByteArray high = zeros;
        // The largest possible number: 16777215 % 900000 is 577215, so this row's key is 677215.
        high[6] = high[7] = high[8] = char(0xff);
        QByteArray small = zeros;
        small[0] = 0x0a;
        small[1] = 0x1b;
        small[2] = 0x2c;
        small[3] = 0x3d;
        small[4] = 0x4e;
        small[5] = char(0xff); // byte 5 is not used
        // Byte 8 is the lowest of the three, so the number is 1 and the key 100001.
        small[8] = 1;
        QByteArray wrap = zeros;
        // 13 * 65536 + 187 * 256 + 160 = 900000, whose remainder is 0. The key is therefore
        // 100000, the same as for three zero bytes.
        wrap[6] = 0x0d; // 0x0dbba0 = 900000
        wrap[7] = char(0xbb);
        wrap[8] = char(0xa0);
        QTest::newRow("bytes 6-8 zero") << zeros << "00:00:00:00:00" << "100000";
        QTest::newRow("bytes 6-8 all 255") << high << "00:00:00:00:00"
                                           << QString::number(16777215 % 900000 + 100000);
        QTest::newRow("leading zeros, byte 5 ignored") << small << "0a:1b:2c:3d:4e" << "100001";
        QTest::newRow("n = 900000 wraps") << wrap << "00:00:00:00:00" << "100000";
    }
    void fromDigest()
    {
        QFETCH(QByteArray, digest);
        QFETCH(QString, mac);
        QFETCH(QString, key);
        const DeviceIdentity id = DeviceIdentity::fromDigest(digest, QStringLiteral("linux"));
        QCOMPARE(id.mac(), mac);
        QCOMPARE(id.key(), key);
    }

    void eachSeedIsFresh()
    {
        for (int i = 0; i < 20; ++i) {
            const QString seed = DeviceIdentity::newSeed();
            QVERIFY(seed.size() >= 16 && seed.size() <= 32);
            // Compares two draws made back to back, where a seed taken from the clock alone could
            // repeat.
            QVERIFY(seed != DeviceIdentity::newSeed());
        }
    }

    void desktopMachineId_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with newline") << QByteArray("3d1219c7c4c5404aaa1f6d2a48adfda4\n")
                                      << "3d1219c7c4c5404aaa1f6d2a48adfda4";
        QTest::newRow("surrounded by blanks") << QByteArray("  abc \r\n") << "abc";
        QTest::newRow("empty") << QByteArray("") << "";
        // systemd writes this word before the real id is set. Taken as an id, it would give the
        // same identity to each machine in that state.
        QTest::newRow("not yet initialised") << QByteArray("uninitialized\n") << "";
        // Trimming removes only the outer newline; the inner one remains, and such content is
        // refused rather than cut to its first line.
        QTest::newRow("several lines") << QByteArray("a\nb\n") << "";
    }
    void desktopMachineId()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("machine-id")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing flushes the buffered bytes, so the reader below sees the whole content.
        file.close();
        QCOMPARE(DesktopDeviceInfo(file.fileName()).systemId(), expected);
    }

    void desktopDeviceWithoutMachineId()
    {
        const DesktopDeviceInfo device(QStringLiteral("/nonexistent/machine-id"));
        // A missing file is no error; it gives the empty id that makes load fall back to a seed.
        QCOMPARE(device.systemId(), QString());
        QCOMPARE(device.platformName(), QStringLiteral("linux"));
        // The real machine: by default the id is read from /etc/machine-id.
        const DesktopDeviceInfo real;
        // Compares the default with the explicit path, so the check holds whether or not this
        // machine has the file.
        QCOMPARE(real.systemId(), DesktopDeviceInfo(QStringLiteral("/etc/machine-id")).systemId());
        QFile machineId(QStringLiteral("/etc/machine-id"));
        if (machineId.open(QIODevice::ReadOnly)) {
            const QByteArray content = machineId.readAll().trimmed();
            // The exact value is compared only for an ordinary id of 32 characters, since the file
            // may be empty or hold something else on some systems.
            if (content.size() == 32 && !content.contains('\n'))
                QCOMPARE(real.systemId(), QString::fromLatin1(content));
        }
        QCOMPARE(DeviceIdentity::load(nullptr, &real).platform(), QStringLiteral("linux"));
    }
};

// Creates a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_device_identity.moc"
