#pragma once

#include "platform/platform_services.h"
#include "screens/app_context.h"

#include <QPointer>
#include <QWidget>

class AppRouter;
class AppState;
class Downloads;
class FontWarmup;
class GuideData;
class Navigator;
class ObservableCounter;
class PaintPacer;
class QuitGuard;
class ReminderNotices;
class Recorder;
class RecordingNotices;
class RecordingScheduler;
class RecordingStore;
class ReminderStore;
class RemoteKeys;
class Settings;
class ThemeController;

// The top of the user interface, one for the whole run: it applies the theme and the
// language from Settings (re-rendering the whole window in place whenever Settings changes:
// widgets, focus and the current section are kept; a change of theme cross-fades over
// 200 ms), puts the remote-key map over the whole window, holds the root screen stack and
// starts the app flow (AppRouter), which opens the first screen and decides the later ones.
// A back request goes to the screen stack; one that nothing takes on the home shell asks
// before closing the program; closing the window while a download runs asks first.
// Settings, AppState, Downloads and the guide (both may be null) are not owned and outlive
// the root.
// UI thread only.
class CorvelPlayerApp : public QWidget
{
    Q_OBJECT

public:
    CorvelPlayerApp(Settings* settings, AppState* state, PlatformServices services, QWidget* parent = nullptr,
                    Downloads* downloads = nullptr, GuideData* guide = nullptr);
    ~CorvelPlayerApp() override;

    Navigator* navigator() const { return m_navigator; }
    const AppContext& context() const { return m_context; }
    AppRouter* flow() const { return m_flow; }
    ThemeController* themeController() const { return m_theme; }
    RemoteKeys* remoteKeys() const { return m_keys; }
    // The current playlist's programme reminders, and what tells of them when they fire.
    ReminderStore* reminders() const { return m_reminders; }
    ReminderNotices* reminderNotices() const { return m_notices; }

    // The root screen stack of the run (what lets a page be put above every screen), or null
    // before the root exists.
    static Navigator* navigatorKey();

    // The length of the cross-fade of a theme change.
    static constexpr int kThemeFadeMs = 200;

    // What prepares the sections' fonts once the window is up (see FontWarmup).
    FontWarmup* fontWarmup() const { return m_fontWarmup; }
    // What keeps a long turn of the event loop from also painting the window.
    PaintPacer* paintPacer() const { return m_pacer; }
    // The UI thread's work in one turn after which the window's repaint waits for the next.
    static constexpr int kPaintBudgetMs = 2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applySettings(bool animate);
    void fadeFrom(const QPixmap& before);
    void onBack();

    AppContext m_context;
    Navigator* m_navigator = nullptr;
    AppRouter* m_flow = nullptr;
    ThemeController* m_theme = nullptr;
    RemoteKeys* m_keys = nullptr;
    ObservableCounter* m_liveTabEntered = nullptr;
    FontWarmup* m_fontWarmup = nullptr;
    PaintPacer* m_pacer = nullptr;
    // Asks before the window closes while a download runs.
    QuitGuard* m_quitGuard = nullptr;
    ReminderStore* m_reminders = nullptr;
    RecordingStore* m_recordings = nullptr;
    Recorder* m_recorder = nullptr;
    RecordingScheduler* m_scheduler = nullptr;
    RecordingNotices* m_recordingNotices = nullptr;
    ReminderNotices* m_notices = nullptr;
    QPointer<QWidget> m_fade;
    QString m_lastTheme;
};
