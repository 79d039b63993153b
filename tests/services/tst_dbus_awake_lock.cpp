// DBusAwakeLock against a screen-saver service on a private D-Bus session bus.
#include "dbus_awake_lock.h"
#include "prerequisite.h"


#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// The org.freedesktop.ScreenSaver inhibition calls, recorded.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // Cookies granted and not yet given back. While it is not empty, the screen saver counts as
    // inhibited.
    QSet<uint> active;
    int inhibitCalls = 0;
    int uninhibitCalls = 0;
    QString lastApplication;
    // Holds back the answer to Inhibit, which opens a gap between the request and its grant.
    int delayMs = 0;

public slots:
    // The slot is exported as a D-Bus method, so its name and parameter types are part of the
    // interface and must stay as they are.
    uint Inhibit(const QString& application, const QString& reason)
    {
        Q_UNUSED(reason);
        // Waits with the event loop running. Service and client share this thread, so a plain
        // sleep would also stop the lock under test.
        if (delayMs)
            QTest::qWait(delayMs);
        ++inhibitCalls;
        lastApplication = application;
        const uint cookie = m_next++;
        active.insert(cookie);
        return cookie;
    }
    void UnInhibit(uint cookie)
    {
        ++uninhibitCalls;
        // An unknown or repeated cookie leaves the set alone but is still counted above, so a
        // double return shows up in the count.
        active.remove(cookie);
    }

private:
    uint m_next = 7;
};

}  // namespace

// Lock and service use two separate named connections to one private bus, so their calls travel
// through the daemon as between two programs.
class TestDBusAwakeLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void acquireAndReleaseAreIdempotent();
    void releaseBeforeTheGrantTakesItBack();
    void destructorReleases();
    void noServiceHoldsNothing();
    void noBusHoldsNothing();

private:
    // Looks up the connection opened in initTestCase by its name; it does not open a new one.
    QDBusConnection client() const { return QDBusConnection(QStringLiteral("awake-client")); }

    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<FakeScreenSaver> m_saver;
};

void TestDBusAwakeLock::initTestCase()
{
    // A private bus: never the user's session, never its screen saver.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        CORVEL_MISSING("dbus-daemon is not available");
    // The daemon prints its address once it is ready, so the line can be read only after output
    // has arrived.
    QVERIFY(m_daemon.waitForReadyRead(5000));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("awake-client")).isConnected());
    QVERIFY(QDBusConnection::connectToBus(m_address, QStringLiteral("awake-service")).isConnected());
}

void TestDBusAwakeLock::cleanupTestCase()
{
    // Both connections are closed before the daemon is stopped, so neither sees its bus vanish.
    QDBusConnection::disconnectFromBus(QStringLiteral("awake-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("awake-service"));
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
}

void TestDBusAwakeLock::init()
{
    m_saver = std::make_unique<FakeScreenSaver>();
    QDBusConnection service(QStringLiteral("awake-service"));
    // The object is registered before the service name, so whoever finds the name also finds the
    // object behind it.
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), m_saver.get(),
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
}

void TestDBusAwakeLock::cleanup()
{
    QDBusConnection service(QStringLiteral("awake-service"));
    // The object leaves the bus before it is deleted at the end, so no call can reach a destroyed
    // one.
    service.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    service.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    m_saver.reset();
}

void TestDBusAwakeLock::acquireAndReleaseAreIdempotent()
{
    DBusAwakeLock lock(client());
    lock.acquire();
    lock.acquire();
    // held() tells what the caller asked for and is true at once; inhibited() follows only when
    // the service has answered.
    QVERIFY(lock.held());
    QTRY_VERIFY(lock.inhibited());
    // Leaves time for a second, unwanted call to arrive before the count is checked.
    QTest::qWait(100);
    QCOMPARE(m_saver->inhibitCalls, 1);
    QCOMPARE(m_saver->active.size(), 1);
    QVERIFY(!m_saver->lastApplication.isEmpty());

    lock.release();
    lock.release();
    QVERIFY(!lock.held());
    QTRY_VERIFY(m_saver->active.isEmpty());
    QTest::qWait(100);
    QCOMPARE(m_saver->uninhibitCalls, 1);

    // And again: a fresh inhibition.
    lock.acquire();
    QTRY_COMPARE(m_saver->active.size(), 1);
    lock.release();
    QTRY_VERIFY(m_saver->active.isEmpty());
}

void TestDBusAwakeLock::releaseBeforeTheGrantTakesItBack()
{
    m_saver->delayMs = 200;
    DBusAwakeLock lock(client());
    // Two changes are expected: to true when the grant arrives and back to false when it is
    // returned.
    QSignalSpy changes(&lock, &DBusAwakeLock::inhibitedChanged);
    lock.acquire();
    lock.release();
    QVERIFY(!lock.held());
    // The grant arrives after the release and is returned at once.
    QTRY_COMPARE(changes.count(), 2);
    QTRY_COMPARE(m_saver->uninhibitCalls, 1);
    QVERIFY(m_saver->active.isEmpty());
    QVERIFY(!lock.inhibited());

    // Released and acquired again while the grant is on its way: it is kept.
    lock.acquire();
    lock.release();
    lock.acquire();
    QTRY_VERIFY(lock.inhibited());
    // Longer than the 200 ms delay, so a late return of the kept grant would show here.
    QTest::qWait(300);
    QCOMPARE(m_saver->active.size(), 1);
}

void TestDBusAwakeLock::destructorReleases()
{
    {
        DBusAwakeLock lock(client());
        lock.acquire();
        // The grant must have arrived before the block ends, so that the destructor has something
        // to give back.
        QTRY_VERIFY(lock.inhibited());
    }
    QTRY_VERIFY(m_saver->active.isEmpty());
}

void TestDBusAwakeLock::noServiceHoldsNothing()
{
    cleanup();  // the screen saver leaves the bus
    DBusAwakeLock lock(client());
    QSignalSpy changes(&lock, &DBusAwakeLock::inhibitedChanged);
    lock.acquire();
    QVERIFY(lock.held());
    // Gives a failed call time to report back; it must not be taken for a grant.
    QTest::qWait(200);
    QVERIFY(!lock.inhibited());
    QCOMPARE(changes.count(), 0);
    lock.release();
    QVERIFY(!lock.held());
    init();  // for cleanup()
}

void TestDBusAwakeLock::noBusHoldsNothing()
{
    // No connection was opened under this name, so the lock gets one that is not connected. The
    // request is still remembered, but nothing is inhibited.
    DBusAwakeLock lock(QDBusConnection(QStringLiteral("no-such-connection")));
    lock.acquire();
    QVERIFY(lock.held());
    QVERIFY(!lock.inhibited());
    lock.release();
    QVERIFY(!lock.held());
}

QTEST_GUILESS_MAIN(TestDBusAwakeLock)
#include "tst_dbus_awake_lock.moc"
