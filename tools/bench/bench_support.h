#pragma once

// What the benchmarks that drive the real program against the local fake provider share: an
// in-memory credential store, the UI-thread stall meter, the provider started on a free port
// of 127.0.0.1 (and stopped by its own process), the sign-in, and event-loop waits.

#include "platform/credential_store.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class AppState;
class CorvelPlayerApp;
class DesktopDeviceInfo;
class FilePreferences;
class Settings;
class StartScreen;

class MemoryCredentials : public CredentialStore
{
public:
    QCoro::Task<std::optional<QString>> readPassword(QString id) override;
    QCoro::Task<bool> writePassword(QString id, QString password) override;
    QCoro::Task<> deletePassword(QString id) override;

private:
    QHash<QString, QString> m_values;
};

// The longest gap between ticks of a 1 ms timer on the UI thread, overall and per phase.
class StallMeter : public QObject
{
public:
    StallMeter();
    void start();
    double maxStallMs() const { return qMax(0.0, m_max / 1e6 - 1.0); }
    // The longest stall since the previous call.
    double phaseStallMs();

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_max = 0;
    qint64 m_phase = 0;
};

// The 1080p MPEG-TS channel the player benchmarks watch (20 s of test picture with noise and
// a tone, about 5 Mbit/s, a keyframe every 2 s), made once with ffmpeg into the user's cache
// folder. Its path, or empty with a message on stderr when it could not be made.
QString liveMedium1080(const char* benchmark);

// Runs the event loop until done() or the time-out; false on time-out.
bool spinUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop for ms milliseconds.
void pause(int ms);

// The local fake provider (tools/fake-provider; CORVEL_FAKE_PROVIDER overrides where it is
// looked for) on a free port of 127.0.0.1, at a low scheduling priority, with the catalogue
// options given; stopped by its own process when this goes away.
class LocalProvider
{
public:
    LocalProvider() = default;
    ~LocalProvider();
    // Starts it and waits until it listens; false with a message on stderr otherwise.
    bool start(const QStringList& catalogueArgs);
    void stop();
    QString base() const { return m_base; }

private:
    QTemporaryDir m_temp;
    QProcess m_process;
    QString m_base;
};

// The program as the user has it: preferences in a temporary folder, the state signed in to
// a provider as demo/demo (English), and its root window with the shell of that playlist.
class SignedInProgram
{
public:
    SignedInProgram();
    ~SignedInProgram();
    // Loads the state and signs in; false with a message on stderr when it fails.
    bool signIn(const QString& base);
    // Loads the state and adds an M3U playlist of this address (read whole before it returns,
    // its raw list kept in the program's cache folder); false with a message on stderr otherwise.
    bool addList(const QString& address);
    // Shows the root (1366 × 800) and waits until the shell has checked the playlist; false
    // with a message on stderr when it does not start.
    bool showShell();
    // Waits for the program's idle work after start (its fonts prepared).
    void settle();

    AppState& state() { return *m_state; }
    CorvelPlayerApp& root() { return *m_root; }
    StartScreen* shell() const { return m_shell; }

private:
    QTemporaryDir m_temp;
    std::unique_ptr<FilePreferences> m_preferences;
    MemoryCredentials m_credentials;
    std::unique_ptr<DesktopDeviceInfo> m_device;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<CorvelPlayerApp> m_root;
    StartScreen* m_shell = nullptr;
};
