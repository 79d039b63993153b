// corvel-player: makes the application, the window and the desktop platform services, and
// hands control to the app.
#include "main.h"
#include "main_window.h"

#include "dbus_awake_lock.h"
#include "desktop_device_info.h"
#include "file_preferences.h"
#include "keychain_credential_store.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// QT_LOGGING_RULES="corvel.focus.debug=true" logs every move of the keyboard focus as
// "focus: <named widgets from the window down>" (the drive-through tests follow the program by it).
Q_LOGGING_CATEGORY(lcFocus, "corvel.focus", QtInfoMsg)

QString focusPath(const QWidget* widget)
{
    QStringList names;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            names.prepend(w->objectName());
    if (widget && widget->objectName().isEmpty())
        names.append(QString::fromLatin1(widget->metaObject()->className()));
    return names.join(QLatin1Char('/'));
}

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

    MainWindow window;
    FirstPaintExit firstPaint;
    if (qEnvironmentVariable("CORVEL_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1"))
        window.installEventFilter(&firstPaint);

    if (lcFocus().isDebugEnabled()) {
        QObject::connect(&application, &QApplication::focusChanged, &application, [](QWidget*, QWidget* now) {
            qCDebug(lcFocus).noquote() << "focus:" << (now ? focusPath(now) : QStringLiteral("(none)"));
        });
    }

    PlatformServices services;
    services.preferences = &preferences;
    services.credentials = &credentials;
    services.device = &device;
    services.awakeLock = &awakeLock;
    return runApp(services, &window);
}
