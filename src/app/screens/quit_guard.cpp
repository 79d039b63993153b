/*
 * Holds back a window's close event while a download is busy and opens a dialog instead. Choosing
 * exit sets m_confirmed and calls close() again, so the same filter sees a second close event and
 * lets it through.
 */
#include "screens/quit_guard.h"

#include "l10n.h"
#include "screens/navigator.h"
#include "services/downloads.h"
#include "services/settings.h"
#include "services/task_runner.h"

#include <QCloseEvent>
#include <QWidget>
#include <algorithm>

QuitGuard::QuitGuard(AppContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
{
}

void QuitGuard::watch(QWidget* window)
{
    // Only one window is watched at a time: a new one replaces the last, and the same one again
    // changes nothing.
    if (!window || window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    window->installEventFilter(this);
}

bool QuitGuard::transferRunning(const AppContext& context)
{
    if (!context.downloads)
        return false;
    const QList<Download>& list = context.downloads->list();
    return std::any_of(list.begin(), list.end(), [](const Download& entry) { return entry.busy(); });
}

bool QuitGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::Close || m_confirmed)
        return QObject::eventFilter(watched, event);
    if (!m_context.navigator || !transferRunning(m_context))
        return QObject::eventFilter(watched, event);
    event->ignore();
    // A further close request while the dialog is up is swallowed without opening a second dialog.
    if (!m_asking)
        ask();
    return true;
}

void QuitGuard::ask()
{
    m_asking = true;
    const QString lang = Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
    const QStringList buttons{Tr::tr(lang, QStringLiteral("cancel")), Tr::tr(lang, QStringLiteral("exit"))};
    runFor(this,
           m_context.navigator->showDialog(Tr::tr(lang, QStringLiteral("quitWhileDownloading")),
                                           Tr::tr(lang, QStringLiteral("quitWhileDownloadingAsk")), buttons, 0),
           [this](int choice) {
               m_asking = false;
               // Index 1 is the exit button in the list above; m_window turns null if the window
               // was destroyed while the dialog was up.
               if (choice == 1 && m_window) {
                   m_confirmed = true;
                   m_window->close();
               }
           });
}
