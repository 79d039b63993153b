/*
 * Builds the root widget and wires the program's parts together before the first screen opens. The
 * constructor fills one AppContext step by step, hands a copy of it to the router and starts the
 * flow last. Stores tied to a playlist reload when the account store reports a new current one.
 * After that, control arrives through signals: a settings change goes to applySettings(), which
 * may start a cross-fade, and a back request goes to onBack(). The navigator is also published in
 * a static pointer for callers that hold no context.
 */
#include "screens/app_root.h"

#include "screens/app_router.h"
#include "screens/downloads/recording_notices.h"
#include "screens/guide/reminder_notices.h"
#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "screens/quit_guard.h"
#include "services/app_state.h"
#include "services/catalog_source.h"
#include "services/guide/reminder_store.h"
#include "services/network_context.h"
#include "services/recording/recorder.h"
#include "services/recording/recording_scheduler.h"
#include "services/recording/recording_store.h"
#include "services/settings.h"
#include "theme/font_warmup.h"
#include "theme/theme_controller.h"
#include "widgets/paint/paint_pacer.h"
#include "widgets/input/remote_keys.h"
#include "widgets/input/section_nav.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kFontWarmupDelayMs = 100;

QPointer<Navigator>& rootNavigator()
{
    static QPointer<Navigator> navigator;
    return navigator;
}

} // namespace

CorvelPlayerApp::CorvelPlayerApp(Settings* settings, AppState* state, PlatformServices services, QWidget* parent,
                                 Downloads* downloads, GuideData* guide)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("corvelPlayerApp"));
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QStringLiteral("corvel-player"));

    m_theme = new ThemeController(this);
    m_liveTabEntered = new ObservableCounter(this);
    m_fontWarmup = new FontWarmup(this);
    m_pacer = new PaintPacer(kPaintBudgetMs, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new Navigator(this);
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    layout->addWidget(m_navigator);
    rootNavigator() = m_navigator;

    m_context.settings = settings;
    m_context.state = state;
    m_context.downloads = downloads;
    m_context.guide = guide;
    m_context.services = services;
    m_context.navigator = m_navigator;
    m_context.liveTabEntered = m_liveTabEntered;
    // Without a preferences store no reminders, recordings, recorder or scheduler are made. Their
    // context pointers stay null, which is how screens learn not to offer them, and the recording
    // notices further down are left out too.
    if (services.preferences) {
        // The reminders follow the current playlist; those due fire from the event loop.
        m_reminders = new ReminderStore(services.preferences, this);
        m_context.reminders = m_reminders;
        const auto follow = [this, state] {
            if (state && state->currentId())
                m_reminders->load(*state->currentId());
            else
                m_reminders->clear();
        };
        if (state)
            connect(state->accountStore(), &AccountStore::currentChanged, this, follow);
        // The signal reports later changes, so a playlist that is already current is loaded by
        // this direct call.
        follow();
        m_notices = new ReminderNotices(m_context, this);

        // The recordings follow the current playlist too; one recording runs at a time.
        m_recordings = new RecordingStore(services.preferences, this);
        m_recorder = new Recorder(m_recordings, {}, this);
        m_context.recordings = m_recordings;
        m_context.recorder = m_recorder;
        // Scheduled recordings capture on a connection pool of their own.
        QNetworkAccessManager* network = services.network ? services.network->createManager(this)
                                                          : NetworkContext().createManager(this);
        m_scheduler = new RecordingScheduler(m_recordings, network, this);
        m_context.scheduler = m_scheduler;
        m_scheduler->allowedConnections = [state] {
            // Unknown (no account status, or an M3U playlist): one, as the strictest server.
            const std::optional<UserInfo> info = state ? state->userInfo() : std::nullopt;
            // A reported 0 becomes 1 and a reported 50 becomes 16.
            return info ? int(std::clamp<qint64>(info->maxConnections(), 1, 16)) : 1;
        };
        // The source is looked up at call time, so the address belongs to the playlist that is
        // current when the scheduler asks. Without a source the target goes back as
        // default-constructed.
        m_scheduler->targetOf = [state](const QString& channelId) {
            RecordingScheduler::Target target;
            // A plain capture needs the stream itself, not a playlist of segments.
            const std::shared_ptr<CatalogSource> source = state ? state->source() : nullptr;
            if (!source)
                return target;
            const StreamRef ref = source->liveRef(channelId, QStringLiteral("ts"));
            target.url = source->resolve(ref);
            target.headers = source->requestHeaders(ref);
            return target;
        };
        // Settings hold minutes and the scheduler takes seconds, so an early margin of 2 becomes
        // 120. Null settings fall back to the default margins.
        const auto margins = [this, settings] {
            m_scheduler->earlySeconds = (settings ? settings->recordEarlyMinutes() : Settings::kDefaultRecordEarlyMinutes) * 60;
            m_scheduler->lateSeconds = (settings ? settings->recordLateMinutes() : Settings::kDefaultRecordLateMinutes) * 60;
        };
        margins();
        if (settings)
            connect(settings, &Settings::changed, m_scheduler, margins);
        // The recorder and the scheduler were both given this store, so they are stopped while it
        // still holds the old playlist's recordings. Loading first would leave a capture running
        // against another playlist's list.
        const auto followRecordings = [this, state] {
            m_recorder->stop(QStringLiteral("recordingClosed"));
            m_scheduler->stopAll(QStringLiteral("recordingClosed"));
            if (state && state->currentId())
                m_recordings->load(*state->currentId());
            else
                m_recordings->clear();
        };
        if (state)
            connect(state->accountStore(), &AccountStore::currentChanged, this, followRecordings);
        followRecordings();
    }
    if (m_scheduler)
        m_recordingNotices = new RecordingNotices(m_context, m_scheduler, this);
    // The router takes the context by value, so the stores set above have to be in place by now.
    // It fills in flow in its own copy; the root's copy gets it on the next line, before the quit
    // guard is given that context.
    m_flow = new AppRouter(m_context, this);
    m_context.flow = m_flow;
    m_quitGuard = new QuitGuard(m_context, this);

    // The key map acts above every screen and dialog of the window.
    m_keys = new RemoteKeys(this, this);
    connect(m_keys, &RemoteKeys::backRequested, this, &CorvelPlayerApp::onBack);

    applySettings(false);
    if (settings)
        connect(settings, &Settings::changed, this, [this] { applySettings(true); });

    m_flow->start();
}

// The static is cleared only if it still names this root's navigator, so a second root made
// meanwhile stays published. m_navigator is still alive here, since child widgets are deleted
// later, in the QWidget destructor.
CorvelPlayerApp::~CorvelPlayerApp()
{
    if (rootNavigator() == m_navigator)
        rootNavigator() = nullptr;
}

Navigator* CorvelPlayerApp::navigatorKey()
{
    return rootNavigator();
}

void CorvelPlayerApp::applySettings(bool animate)
{
    Settings* settings = m_context.settings;
    const QString palette = settings ? settings->paletteId() : QStringLiteral("teal");
    const QString appearance = settings ? settings->appearance() : QStringLiteral("dark");
    const QString language = settings ? settings->language() : QStringLiteral("ar");
    // The key, such as "teal/dark", leaves out the language, so a change of language alone is
    // applied without a fade.
    const QString themeKey = palette + QLatin1Char('/') + appearance;

    // A change of colours cross-fades from a picture of the window as it was.
    QPixmap before;
    // The picture has to be taken before apply() changes the colours. When the window is hidden or
    // has no size, or the colours are the same, the pixmap stays null and the fade is skipped.
    if (animate && themeKey != m_lastTheme && isVisible() && width() > 0 && height() > 0)
        before = grab();
    m_lastTheme = themeKey;
    m_theme->apply(palette, appearance, language);
    if (!before.isNull())
        fadeFrom(before);
}

void CorvelPlayerApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is looked up here and not in the constructor, because the root can be placed
    // inside another window after it was made.
    m_pacer->watch(window());
    if (window() != this)
        m_quitGuard->watch(window());
    // After the first frames of the first screen.
    m_fontWarmup->start(kFontWarmupDelayMs);
}

void CorvelPlayerApp::fadeFrom(const QPixmap& before)
{
    // A second change of theme during a fade drops the first picture at once, along with its
    // effect and animation, which belong to it. After a finished fade the QPointer is already null
    // and delete does nothing.
    delete m_fade;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("themeFade"));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setPixmap(before);
    picture->setGeometry(rect());
    auto* opacity = new QGraphicsOpacityEffect(picture);
    opacity->setOpacity(1.0);
    picture->setGraphicsEffect(opacity);
    picture->show();
    picture->raise();
    m_fade = picture;
    auto* animation = new QPropertyAnimation(opacity, "opacity", picture);
    animation->setDuration(kThemeFadeMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setEasingCurve(QEasingCurve::Linear);
    // The deletion waits for the event loop, because the animation emitting this signal is itself
    // a child of the picture.
    connect(animation, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
    animation->start();
}

// The cast gives null when the top screen is not the home shell, and a request that nothing took
// then has no effect.
void CorvelPlayerApp::onBack()
{
    if (m_navigator->handleBack())
        return;
    // Nothing took the request. On the home shell the desktop does not close the program by
    // itself: ask first.
    if (auto* home = qobject_cast<HomeScreen*>(m_navigator->top()))
        home->confirmExit();
}
