/*
 * Decides what can be done with a programme, asks in a dialog and carries out the answer. open
 * gathers the state from the stores, actions turns it into an ordered list, and the buttons are
 * made from that list so that the answer's index leads back to an action. title and details supply
 * the dialog's text. After the dialog the stores and the navigator are reached through weak
 * pointers, because they may have gone while it was open.
 */
#include "screens/guide/programme_card.h"

#include "l10n.h"
#include "models/saved_item.h"
#include "screens/live_screen.h"
#include "screens/navigator.h"
#include "screens/guide/archive_download.h"
#include "screens/guide/channel_times.h"
#include "services/archive_window.h"
#include "services/recording/recording_scheduler.h"
#include "services/task_runner.h"
#include "services/guide/reminder_store.h"
#include "services/settings.h"

#include <QLocale>
#include <QPointer>

namespace {

QString languageOf(const AppContext& context)
{
    return Tr::resolveLanguage(context.settings ? context.settings->language() : QString());
}

QString textOf(ProgrammeCard::Action action, const QString& lang)
{
    switch (action) {
    case ProgrammeCard::Action::Watch:
        return Tr::tr(lang, QStringLiteral("guideWatch"));
    case ProgrammeCard::Action::WatchFromStart:
        return Tr::tr(lang, QStringLiteral("guideWatchFromStart"));
    case ProgrammeCard::Action::StartOver:
        return Tr::tr(lang, QStringLiteral("guideStartOver"));
    case ProgrammeCard::Action::Remind:
        return Tr::tr(lang, QStringLiteral("guideRemind"));
    case ProgrammeCard::Action::CancelReminder:
        return Tr::tr(lang, QStringLiteral("guideCancelReminder"));
    case ProgrammeCard::Action::Record:
        return Tr::tr(lang, QStringLiteral("guideRecord"));
    case ProgrammeCard::Action::CancelRecording:
        return Tr::tr(lang, QStringLiteral("guideCancelRecording"));
    case ProgrammeCard::Action::Download:
        return Tr::tr(lang, QStringLiteral("guideDownload"));
    case ProgrammeCard::Action::ChannelTimes:
        return Tr::tr(lang, QStringLiteral("channelTimes"));
    // Leaves the switch for the shared return below, which also gives any value without a case a
    // label.
    case ProgrammeCard::Action::Close:
        break;
    }
    return Tr::tr(lang, QStringLiteral("close"));
}

QString channelName(const ProgrammeCard::Subject& subject)
{
    if (subject.index >= 0 && subject.index < subject.channels.size())
        return subject.channels.at(subject.index).name();
    // An index outside the list means the programme has no known channel, and the callers get an
    // empty name.
    return QString();
}

} // namespace

// Works only from its arguments, so the same input gives the same list. Order matters: it is the
// order of the buttons, and open relies on it to choose the first focus.
QList<ProgrammeCard::Action> ProgrammeCard::actions(const Subject& subject, const QDateTime& now, bool canRemind,
                                                    bool reminded, int archiveDays, bool canRecord, bool recorded,
                                                    bool canDownload, bool canAdjust)
{
    QList<Action> list;
    const bool onChannel = subject.index >= 0 && subject.index < subject.channels.size();
    // A gap has no programme to replay, and without a channel there is no archive to look in.
    const bool archived = onChannel && !subject.gap && ArchiveWindow::holds(archiveDays, subject.programme, now);
    if (onChannel) {
        // For a programme from 20:00 to 21:00 that the archive holds, 21:30 offers watching from
        // the start. At 20:30 it offers Watch, with starting over as a second button.
        if (archived && !subject.programme.isOn(now)) {
            list.append(Action::WatchFromStart);
        } else {
            list.append(Action::Watch);
            if (archived)
                list.append(Action::StartOver);
        }
    }
    // A reminder already set can be cancelled even after the start, but a new one is offered only
    // before it.
    if (!subject.gap && canRemind) {
        if (reminded)
            list.append(Action::CancelReminder);
        else if (now < subject.programme.start)
            list.append(Action::Remind);
    }
    // Recording is offered until the end and not just until the start, so at 20:30 a programme
    // from 20:00 to 21:00 can still be recorded.
    if (!subject.gap && onChannel && canRecord) {
        if (recorded)
            list.append(Action::CancelRecording);
        else if (now < subject.programme.end)
            list.append(Action::Record);
    }
    // Only a finished programme can be downloaded, so a running one has Record and no Download.
    if (archived && canDownload && subject.programme.end <= now)
        list.append(Action::Download);
    if (!subject.gap && onChannel && canAdjust)
        list.append(Action::ChannelTimes);
    // Close is there in every case, so the list is never empty and its first entry can be read
    // without a test.
    list.append(Action::Close);
    return list;
}

QString ProgrammeCard::title(const QString& lang, const Subject& subject)
{
    // A gap and a programme without a title share the same text.
    if (subject.gap || subject.programme.title.isEmpty())
        return Tr::tr(lang, QStringLiteral("guideNoInfo"));
    return subject.programme.title;
}

QString ProgrammeCard::details(const QString& lang, const Subject& subject)
{
    const QLocale locale(lang == QLatin1String("ar") ? QLocale::Arabic : QLocale::English);
    const QDateTime start = subject.programme.start.toLocalTime();
    const QDateTime end = subject.programme.end.toLocalTime();
    const QString day = locale.toString(start.date(), QStringLiteral("dddd d MMMM"));
    // Times read left to right in either language.
    const QString times =
        Tr::isolatedLtr(start.toString(QStringLiteral("HH:mm")) + QStringLiteral(" – ") + end.toString(QStringLiteral("HH:mm")));
    QStringList lines;
    const QString channel = channelName(subject);
    // Without a channel the line is left out, so the text does not begin with an empty one.
    if (!channel.isEmpty())
        lines.append(channel);
    lines.append(day + QStringLiteral(" · ") + times);
    // The leading line break joins with the separator below to leave a blank line before the
    // description.
    if (!subject.programme.description.trimmed().isEmpty())
        lines.append(QString() + QLatin1Char('\n') + subject.programme.description.trimmed());
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<ProgrammeCard::Action> ProgrammeCard::open(AppContext context, Subject subject,
                                                       std::function<void(QList<LiveStream>, int)> play)
{
    // Without a navigator there is nowhere to ask, and the result is the same as closing the card.
    if (!context.navigator)
        co_return Action::Close;
    const QString lang = languageOf(context);
    ReminderStore* reminders = context.reminders;
    const bool reminded = reminders && reminders->has(subject.programme.streamId, subject.programme.start);
    // The reminder store's clock is used when there is one, so the card and the store agree on
    // whether the programme has started.
    const QDateTime now = reminders ? reminders->now() : QDateTime::currentDateTimeUtc();
    const int archiveDays = subject.index >= 0 && subject.index < subject.channels.size()
                                ? ArchiveWindow::days(subject.channels.at(subject.index))
                                : 0;
    RecordingScheduler* scheduler = context.scheduler;
    const bool recorded = scheduler && scheduler->planned(subject.programme.streamId, subject.programme.start);
    // Each ability is simply whether its service is in the context; a missing one takes its
    // buttons away.
    const QList<Action> offered = actions(subject, now, reminders != nullptr, reminded, archiveDays, scheduler != nullptr,
                                          recorded, context.downloads != nullptr, context.guide != nullptr);
    // Built in step with offered, so an answer of 2 means offered.at(2).
    QStringList buttons;
    for (const Action action : offered)
        buttons.append(textOf(action, lang));
    // Watch first for what is on now or in the archive, else the reminder.
    int focused = 0;
    // For a coming programme the list begins Watch, Remind, so index 1 is the reminder. With only
    // Watch and Close the focus stays on Watch and does not fall on Close.
    if (!subject.programme.isOn(now) && offered.first() != Action::WatchFromStart && offered.size() > 2)
        focused = 1;
    QPointer<Navigator> navigator = context.navigator;
    QPointer<ReminderStore> store = reminders;
    QPointer<RecordingScheduler> recordings = scheduler;
    const int choice = co_await navigator->showDialog(title(lang, subject), details(lang, subject), buttons, focused);
    // A dialog left without a choice counts as Close.
    if (choice < 0 || choice >= offered.size())
        co_return Action::Close;
    const Action chosen = offered.at(choice);
    switch (chosen) {
    case Action::Watch:
        // The callback may be empty, and calling an empty std::function throws.
        if (play)
            play(subject.channels, subject.index);
        break;
    case Action::WatchFromStart:
    case Action::StartOver:
        // Detached, so the card completes at once and does not wait for the player to close.
        runDetached(playArchive(context, subject.channels, subject.index, subject.programme));
        break;
    case Action::Remind:
        if (store) {
            Reminder r;
            r.channel = SavedItem::live(subject.channels.at(subject.index));
            r.title = subject.programme.title;
            r.start = subject.programme.start;
            r.end = subject.programme.end;
            // The store may refuse the reminder, for instance when the programme began while the
            // card was open, so the message follows its answer.
            const bool added = store->add(r);
            if (navigator)
                navigator->showMessage(Tr::tr(lang, added ? QStringLiteral("guideReminderSet")
                                                          : QStringLiteral("guideReminderStarted")));
        }
        break;
    case Action::CancelReminder:
        if (store) {
            store->remove(subject.programme.streamId, subject.programme.start);
            if (navigator)
                navigator->showMessage(Tr::tr(lang, QStringLiteral("guideReminderCancelled")));
        }
        break;
    case Action::Record:
        if (recordings) {
            RecordingScheduler::Programme what;
            what.channelId = subject.programme.streamId;
            what.channelName = channelName(subject);
            what.title = subject.programme.title;
            what.start = subject.programme.start;
            what.end = subject.programme.end;
            // The result is empty on success, otherwise the key of a text that says why, which
            // goes straight to Tr::tr.
            const QString refused = recordings->schedule(what);
            if (navigator)
                navigator->showMessage(Tr::tr(lang, refused.isEmpty() ? QStringLiteral("guideRecordingSet") : refused));
        }
        break;
    case Action::CancelRecording:
        // The message appears only when cancel reports success, so a plan that was already gone is
        // not announced as cancelled.
        if (recordings && recordings->cancel(subject.programme.streamId, subject.programme.start) && navigator)
            navigator->showMessage(Tr::tr(lang, QStringLiteral("guideRecordingCancelled")));
        break;
    case Action::Download: {
        // Waits until the address is resolved and the request added or refused, not until the file
        // is saved. The action is offered only with a valid channel index, so at() is in range.
        const bool added = co_await downloadArchive(context, subject.channels.at(subject.index), subject.programme);
        if (navigator)
            navigator->showMessage(
                Tr::tr(lang, added ? QStringLiteral("guideDownloadAdded") : QStringLiteral("guideDownloadFailed")));
        break;
    }
    case Action::ChannelTimes:
        // Awaited and not detached, so the caller is told that the card has ended only after this
        // second dialog has closed.
        co_await adjustChannelTimes(context, subject.channels.at(subject.index));
        break;
    case Action::Close:
        break;
    }
    co_return chosen;
}
