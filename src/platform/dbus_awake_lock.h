#pragma once

#include "platform/awake_lock.h"

#include <QDBusConnection>
#include <QObject>
#include <optional>

// The screen-awake lock of the Linux desktop: an inhibition of the session's screen saver
// through org.freedesktop.ScreenSaver (Inhibit / UnInhibit) on the session bus.
// Where there is no session bus or no such service, it holds nothing and reports nothing.
// Calls are asynchronous; a release that comes before the inhibition is granted takes the
// inhibition back as soon as it arrives. The destructor releases. UI thread only.
class DBusAwakeLock : public QObject, public AwakeLock
{
    Q_OBJECT

public:
    explicit DBusAwakeLock(QObject* parent = nullptr);
    // Talks to the screen saver on the given bus (tests use a private bus).
    explicit DBusAwakeLock(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DBusAwakeLock() override;

    void acquire() override;
    void release() override;
    bool held() const override { return m_held; }

    // True while the screen saver has granted an inhibition that is not yet taken back.
    bool inhibited() const { return m_cookie.has_value(); }

signals:
    // The inhibition was granted or taken back (inhibited() changed).
    void inhibitedChanged(bool inhibited);

private:
    void inhibit();
    void uninhibit();

    QDBusConnection m_bus;
    bool m_held = false;
    bool m_requesting = false;
    std::optional<uint> m_cookie;
};
