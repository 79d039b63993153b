#pragma once

#include "platform/notifier.h"

#include <QDBusConnection>
#include <QString>

// Desktop notifications through org.freedesktop.Notifications on the session bus.
// Where there is no session bus (or no notification service) nothing is shown and
// nothing is reported. Calls do not wait for an answer. UI thread only.
class DesktopNotifier : public Notifier
{
public:
    DesktopNotifier();
    explicit DesktopNotifier(const QDBusConnection& bus);

    void notify(const QString& title, const QString& text) override;

private:
    QDBusConnection m_bus;
};
