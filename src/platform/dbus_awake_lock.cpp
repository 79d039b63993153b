/*
 * Asks the session's screen saver to hold off while the caller wants the screen awake. The wish
 * and the grant are tracked apart: m_held is what the caller asked for, m_cookie is what the
 * service gave, and m_requesting covers the time between. acquire() and release() change the wish
 * at once, and the answer to Inhibit brings the grant into line with it.
 */
#include "dbus_awake_lock.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
}  // namespace

DBusAwakeLock::DBusAwakeLock(QObject* parent)
    : DBusAwakeLock(QDBusConnection::sessionBus(), parent)
{
}

DBusAwakeLock::DBusAwakeLock(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

DBusAwakeLock::~DBusAwakeLock()
{
    // The message is queued on the connection; the screen saver also drops an inhibition
    // when its owner leaves the bus.
    uninhibit();
}

void DBusAwakeLock::acquire()
{
    if (m_held)
        return;
    m_held = true;
    // After acquire, release and acquire again before the first answer, the request on its way
    // serves the last call. A second one would bring another cookie that overwrites the first,
    // which could then not be given back.
    if (!m_cookie && !m_requesting)
        inhibit();
}

void DBusAwakeLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    // A request on its way is taken back when its answer arrives.
    uninhibit();
}

void DBusAwakeLock::inhibit()
{
    if (!m_bus.isConnected())
        return;
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        application = QStringLiteral("Corvel Player");
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << application << QStringLiteral("Playing video");
    m_requesting = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        // Cleared on failure too, so that a release() followed by acquire() asks again.
        m_requesting = false;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return;  // no screen saver service: nothing to hold
        m_cookie = reply.value();
        emit inhibitedChanged(true);
        if (!m_held)
            uninhibit();
    });
}

void DBusAwakeLock::uninhibit()
{
    if (!m_cookie)
        return;
    // The cookie is cleared before the signal, so receivers see inhibited() as false and a
    // repeated call sends nothing.
    const uint cookie = *std::exchange(m_cookie, std::nullopt);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    m_bus.asyncCall(call);
    emit inhibitedChanged(false);
}
