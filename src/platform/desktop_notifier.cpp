/*
 * Sends a desktop notification as one D-Bus method call; the default constructor passes the
 * session bus to the other, and notify() returns quietly when that connection is down.
 */
#include "desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier()
    : DesktopNotifier(QDBusConnection::sessionBus())
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus)
    : m_bus(bus)
{
}

void DesktopNotifier::notify(const QString& title, const QString& text)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QString application = QCoreApplication::applicationName();
    if (application.isEmpty())
        application = QStringLiteral("Corvel Player");
    // The order and integer types must match the Notify signature: uint 0 replaces no earlier
    // notification, int -1 leaves the timeout to the server.
    call << application << uint(0) << QStringLiteral("corvel-player") << title << text << QStringList()
         << QVariantMap() << int(-1);
    m_bus.send(call);
}
