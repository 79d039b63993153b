// Signs the current profile (the XDG directories in the environment) in to an Xtream server,
// exactly as the sign-in screen does, so that the player opens on the home shell.
//   corvel-demo-signin SERVER USERNAME PASSWORD NAME [BACKUP_SERVER...]
// Backup servers, when given, become the playlist's backups: the player fails over to them
// when SERVER stops answering.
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
                                  account.password(), std::nullopt, false, std::nullopt, QString(),
                                  account.backups());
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
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: corvel-demo-signin SERVER USERNAME PASSWORD NAME [BACKUP_SERVER...]\n");
        return 2;
    }
    FilePreferences preferences(FilePreferences::defaultPath());
    KeychainCredentialStore credentials;
    DesktopDeviceInfo device;
    AppState state(&preferences, &credentials, &device);

    const Account account(QString::number(QDateTime::currentMSecsSinceEpoch()), args[4], args[1], args[2], args[3],
                          std::nullopt, false, std::nullopt, QString(), args.mid(5));
    int exitCode = 1;
    QTimer::singleShot(0, [&] { signIn(&state, account, &exitCode); });
    application.exec();
    return exitCode;
}
