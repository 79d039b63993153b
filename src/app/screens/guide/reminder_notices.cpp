/*
 * Queues the reminders that fall due and puts them in front of the user. The store's due signal
 * enters at announce, which sends the platform notification and appends to m_queue; showNext takes
 * the head of that queue when nothing stands in its way and hands a dialog to the navigator. Two
 * later events call showNext again: a dialog closing, and the answer to the notice itself.
 * m_showing marks the notice on screen and keeps a second one from opening over it.
 */
#include "screens/guide/reminder_notices.h"

#include "l10n.h"
#include "platform/notifier.h"
#include "screens/live_screen.h"
#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "services/settings.h"
#include "services/task_runner.h"

#include <QPointer>

namespace {

QString languageOf(const AppContext& context)
{
    return Tr::resolveLanguage(context.settings ? context.settings->language() : QString());
}

} // namespace

ReminderNotices::ReminderNotices(AppContext context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
    if (m_context.reminders)
        connect(m_context.reminders, &ReminderStore::due, this, &ReminderNotices::announce);
    // Wakes the queue after showNext has given way to another dialog; without it the notice would
    // wait until the next reminder fires.
    if (m_context.navigator)
        connect(m_context.navigator, &Navigator::dialogClosed, this, [this] {
            if (!m_showing)
                showNext();
        });
}

ReminderNotices::~ReminderNotices() = default;

QString ReminderNotices::titleOf(const QString& lang, const Reminder& reminder)
{
    return Tr::tr(lang, QStringLiteral("reminderTitle")) + QStringLiteral(": ") + reminder.title;
}

QString ReminderNotices::textOf(const QString& lang, const Reminder& reminder, bool missed)
{
    const QString time = Tr::isolatedLtr(reminder.start.toLocalTime().toString(QStringLiteral("HH:mm")));
    return Tr::tr(lang, missed ? QStringLiteral("reminderMissed") : QStringLiteral("reminderSoon"))
        .arg(time, reminder.channel.name());
}

void ReminderNotices::announce(const Reminder& reminder, bool missed)
{
    const QString lang = languageOf(m_context);
    if (m_context.services.notifier)
        m_context.services.notifier->notify(titleOf(lang, reminder), textOf(lang, reminder, missed));
    m_queue.append({reminder, missed});
    showNext();
}

void ReminderNotices::showNext()
{
    Navigator* navigator = m_context.navigator;
    if (m_showing || m_queue.isEmpty() || !navigator)
        return;
    // A dialog the user has open is not swept away: the notice waits for it to close.
    if (navigator->dialogOpen())
        return;
    // The notice leaves the queue before it is shown, so pending() counts those still waiting.
    const auto [reminder, missed] = m_queue.takeFirst();
    const QString lang = languageOf(m_context);
    // Set before showDialog, so that a call of showNext during the opening finds it and returns.
    m_showing = true;
    const QStringList buttons{Tr::tr(lang, QStringLiteral("guideWatch")), Tr::tr(lang, QStringLiteral("reminderDismiss"))};
    runFor(this, navigator->showDialog(titleOf(lang, reminder), textOf(lang, reminder, missed), buttons, 0),
           [this, reminder](int choice) {
               // Cleared first, because the showNext at the end returns at once while it is set.
               // Choice 0 is Watch, by its place in the button list; another value counts as
               // dismissed.
               m_showing = false;
               const bool watch = choice == 0;
               if (watch) {
                   // The channel takes the place of what plays now: one player at a time.
                   if (Navigator* nav = m_context.navigator)
                       if (auto* player = qobject_cast<PlayerScreen*>(nav->top()))
                           nav->remove(player);
                   runDetached(playLive(m_context, {reminder.channel.toLive()}, 0));
               }
               emit answered(reminder, watch);
               showNext();
           });
}
