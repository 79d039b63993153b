// corvel-player: makes the application, the window and the desktop platform services, and
// hands control to the app.
#include "main.h"
#include "main_window.h"

#include "dbus_awake_lock.h"
#include "desktop_device_info.h"
#include "file_preferences.h"
#include "http_download_service.h"
#include "keychain_credential_store.h"

#include <QApplication>
#include <QEvent>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

// With CORVEL_EXIT_AFTER_FIRST_PAINT=1 the program prints "first-paint" once its window has
// been painted for the first time, and ends (start-up checks and benchmarks).
class FirstPaintExit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After this paint pass has been flushed to the screen.
            QTimer::singleShot(0, qApp, [] {
                std::fputs("first-paint\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvel Player"));
    QApplication::setQuitOnLastWindowClosed(true);

    FilePreferences preferences(FilePreferences::defaultPath());
    KeychainCredentialStore credentials;
    DesktopDeviceInfo device;
    DBusAwakeLock awakeLock;
    HttpDownloadService downloads(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                  + QStringLiteral("/corvel-player"));

    MainWindow window;
    FirstPaintExit firstPaint;
    if (qEnvironmentVariable("CORVEL_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1"))
        window.installEventFilter(&firstPaint);

    PlatformServices services;
    services.preferences = &preferences;
    services.credentials = &credentials;
    services.device = &device;
    services.awakeLock = &awakeLock;
    return runApp(services, &window, &downloads);
}
