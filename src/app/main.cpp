#include "main.h"

#include "screens/app_root.h"
#include "services/app_state.h"
#include "services/downloads.h"
#include "services/guide/guide_store.h"
#include "services/settings.h"
#include "widgets/images/image_loader.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>
#include <memory>

Q_LOGGING_CATEGORY(lcStartUp, "corvel.startup")

namespace {

QCoro::Task<> startUp(Settings* settings, AppState* state, Downloads* downloads, GuideStore* guide,
                      PlatformServices services, QPointer<QMainWindow> window, QPointer<CorvelPlayerApp>* root)
{
    try {
        co_await state->load();
    } catch (const std::exception& e) {
        // What could not be restored stays empty; the user can still sign in.
        qCWarning(lcStartUp) << "restoring the stored state failed:" << e.what();
    }
    // Returns at once when no panel address is configured.
    state->syncWithPanel();
    if (downloads)
        downloads->start();
    // The current playlist's stored guide; it fetches a new one in the background when due.
    guide->attach(state, settings);
    if (!window)
        co_return;
    auto* app = new CorvelPlayerApp(settings, state, services, nullptr, downloads, guide);
    *root = app;
    window->setCentralWidget(app);
    window->show();
}

} // namespace

int runApp(PlatformServices services, QMainWindow* window)
{
    // The pictures come through the host's connections too.
    ImageLoader::install(services.network);
    Settings settings;
    settings.load(services.preferences);
    AppState state(services.preferences, services.credentials, services.device, services.network);
    std::unique_ptr<Downloads> downloads;
    if (services.downloads)
        downloads = std::make_unique<Downloads>(services.downloads, services.preferences);
    // The programme guides, one file per playlist in the cache folder.
    GuideStore guide(QString(), services.preferences, services.network);
    QPointer<CorvelPlayerApp> root;
    QCoro::Task<> started = startUp(&settings, &state, downloads.get(), &guide, services, window, &root);
    const int code = QApplication::exec();
    // The root reads Settings and AppState: it goes before them.
    if (root && window && window->centralWidget() == root)
        delete window->takeCentralWidget();
    delete root.data();
    return code;
}
