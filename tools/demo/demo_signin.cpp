// Signs the current profile (the XDG directories in the environment) in to an Xtream server,
// exactly as the sign-in screen does, so that the player opens on the home shell.
//   corvel-demo-signin SERVER USERNAME PASSWORD NAME
#include "desktop_device_info.h"
#include "file_preferences.h"
#include "keychain_credential_store.h"

#include "services/app_state.h"
#include "services/xtream_exception.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>

namespace {

QCoro::Task<> signIn(AppState* state, Account account, int* exitCode)
{
    try {
        co_await state->load();
        // Reuse the playlist of an earlier demo run (the provider's port changes every run).
        for (const Account& existing : state->accounts()) {
            if (existing.name() == account.name() && existing.username() == account.username())
                account = Account(existing.id(), account.name(), account.server(), account.username(),
                                  account.password());
        }
        co_await state->login(account);
        co_await state->preferences()->flush();
        *exitCode = 0;
    } catch (const XtreamException& error) {
        std::fprintf(stderr, "sign-in failed: %s\n", qPrintable(error.kind()));
        *exitCode = 1;
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: corvel-demo-signin SERVER USERNAME PASSWORD NAME\n");
        return 2;
    }
    FilePreferences preferences(FilePreferences::defaultPath());
    KeychainCredentialStore credentials;
    DesktopDeviceInfo device;
    AppState state(&preferences, &credentials, &device);

    const Account account(QString::number(QDateTime::currentMSecsSinceEpoch()), args[4], args[1], args[2], args[3]);
    int exitCode = 1;
    QTimer::singleShot(0, [&] { signIn(&state, account, &exitCode); });
    application.exec();
    return exitCode;
}
