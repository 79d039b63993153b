// corvel-player: answers --help and --version, makes sure one program runs per profile,
// makes the application, the window and the desktop platform services, and hands control
// to the app.
#include "main.h"
#include "command_line.h"
#include "main_window.h"
#include "mpris_service.h"
#include "single_instance.h"

#include "allocator_tuning.h"
#include "config.h"
#include "dbus_awake_lock.h"
#include "desktop_device_info.h"
#include "desktop_notifier.h"
#include "file_preferences.h"
#include "http_download_service.h"
#include "keychain_credential_store.h"
#include "player/session_announcer.h"
#include "services/network_context.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QEvent>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <cstdio>

Q_LOGGING_CATEGORY(lcInstance, "corvel.instance")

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

QStringList argumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Prints what the command line answered; true when the program should end with `code`.
bool answered(const std::optional<int>& code, const QString& out, const QString& err)
{
    if (!code)
        return false;
    std::fputs(out.toLocal8Bit().constData(), stdout);
    std::fputs(err.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    return true;
}

// Earlier versions kept the image cache under the display name; it is rebuilt under the
// application id, and the old one is removed in the background.
void removeOldImageCache()
{
    const QString old = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                        + QStringLiteral("/Corvel Player");
    if (!QDir(old + QStringLiteral("/images")).exists())
        return;
    QThreadPool::globalInstance()->start([old] {
        QDir(old + QStringLiteral("/images")).removeRecursively();
        QDir().rmdir(old);
    });
}

} // namespace

int main(int argc, char** argv)
{
    tuneAllocator();
    // The application id names every folder (config, data, cache) and the desktop entry.
    QCoreApplication::setApplicationName(QStringLiteral("corvel-player"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Config::version));
    QString out;
    QString err;
    // Answered before a display is needed, so they work on a console too.
    if (answered(CommandLine::answer(argumentList(argc, argv), CommandLine::Stage::BeforeApplication, &out, &err), out,
                 err))
        return 0;

    QApplication application(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Corvel Player"));
    QGuiApplication::setDesktopFileName(QStringLiteral("corvel-player"));
    QApplication::setQuitOnLastWindowClosed(true);
    const std::optional<int> code = CommandLine::answer(QApplication::arguments(), CommandLine::Stage::Final, &out, &err);
    if (answered(code, out, err))
        return *code;

    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    SingleInstance instance(SingleInstance::nameForProfile(configDir));
    switch (instance.claim(QApplication::arguments().mid(1))) {
    case SingleInstance::Role::First:
        break;
    case SingleInstance::Role::Forwarded:
        qCInfo(lcInstance) << "Corvel Player is already running: its window is brought forward";
        return 0;
    case SingleInstance::Role::Failed:
        std::fprintf(stderr, "corvel-player: %s\n", qPrintable(instance.error()));
        return 1;
    }
    removeOldImageCache();

    // Every network client of the program sends through this: the one User-Agent and the
    // connection pools.
    NetworkContext network;
    FilePreferences preferences(FilePreferences::defaultPath());
    KeychainCredentialStore credentials;
    DesktopDeviceInfo device;
    DBusAwakeLock awakeLock;
    DesktopNotifier notifier;
    HttpDownloadService downloads(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                      + QStringLiteral("/corvel-player"),
                                  &network);

    MainWindow window(&preferences);
    FirstPaintExit firstPaint;
    if (qEnvironmentVariable("CORVEL_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1"))
        window.installEventFilter(&firstPaint);
    QObject::connect(&instance, &SingleInstance::activated, &window, [&window](const QStringList& arguments) {
        qCInfo(lcInstance) << "brought forward by another start with arguments" << arguments;
        window.bringToFront();
    });

    MprisService mpris(QDBusConnection::sessionBus());
    mpris.setRaise([&window] { window.bringToFront(); });
    mpris.setQuit([&window] { window.close(); });
    QObject::connect(SessionAnnouncer::instance(), &SessionAnnouncer::sessionStarted, &window,
                     [&window, &mpris](PlaybackSession* session) {
                         window.watchSession(session);
                         mpris.attach(session);
                     });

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
    services.downloads = &downloads;
    services.network = &network;
    services.notifier = &notifier;
    return runApp(services, &window);
}
