#include "screens/guide/programme_card.h"

#include "l10n.h"
#include "models/saved_item.h"
#include "screens/live_screen.h"
#include "screens/navigator.h"
#include "services/archive_window.h"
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
    case ProgrammeCard::Action::Close:
        break;
    }
    return Tr::tr(lang, QStringLiteral("close"));
}

QString channelName(const ProgrammeCard::Subject& subject)
{
    if (subject.index >= 0 && subject.index < subject.channels.size())
        return subject.channels.at(subject.index).name();
    return QString();
}

} // namespace

QList<ProgrammeCard::Action> ProgrammeCard::actions(const Subject& subject, const QDateTime& now, bool canRemind,
                                                    bool reminded, int archiveDays)
{
    QList<Action> list;
    if (subject.index >= 0 && subject.index < subject.channels.size()) {
        const bool archived = !subject.gap && ArchiveWindow::holds(archiveDays, subject.programme, now);
        if (archived && !subject.programme.isOn(now)) {
            list.append(Action::WatchFromStart);
        } else {
            list.append(Action::Watch);
            if (archived)
                list.append(Action::StartOver);
        }
    }
    if (!subject.gap && canRemind) {
        if (reminded)
            list.append(Action::CancelReminder);
        else if (now < subject.programme.start)
            list.append(Action::Remind);
    }
    list.append(Action::Close);
    return list;
}

QString ProgrammeCard::title(const QString& lang, const Subject& subject)
{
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
    if (!channel.isEmpty())
        lines.append(channel);
    lines.append(day + QStringLiteral(" · ") + times);
    if (!subject.programme.description.trimmed().isEmpty())
        lines.append(QString() + QLatin1Char('\n') + subject.programme.description.trimmed());
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<ProgrammeCard::Action> ProgrammeCard::open(AppContext context, Subject subject,
                                                       std::function<void(QList<LiveStream>, int)> play)
{
    if (!context.navigator)
        co_return Action::Close;
    const QString lang = languageOf(context);
    ReminderStore* reminders = context.reminders;
    const bool reminded = reminders && reminders->has(subject.programme.streamId, subject.programme.start);
    const QDateTime now = reminders ? reminders->now() : QDateTime::currentDateTimeUtc();
    const int archiveDays = subject.index >= 0 && subject.index < subject.channels.size()
                                ? ArchiveWindow::days(subject.channels.at(subject.index))
                                : 0;
    const QList<Action> offered = actions(subject, now, reminders != nullptr, reminded, archiveDays);
    QStringList buttons;
    for (const Action action : offered)
        buttons.append(textOf(action, lang));
    // Watch first for what is on now or in the archive, else the reminder.
    int focused = 0;
    if (!subject.programme.isOn(now) && offered.first() != Action::WatchFromStart && offered.size() > 2)
        focused = 1;
    QPointer<Navigator> navigator = context.navigator;
    QPointer<ReminderStore> store = reminders;
    const int choice = co_await navigator->showDialog(title(lang, subject), details(lang, subject), buttons, focused);
    if (choice < 0 || choice >= offered.size())
        co_return Action::Close;
    const Action chosen = offered.at(choice);
    switch (chosen) {
    case Action::Watch:
        if (play)
            play(subject.channels, subject.index);
        break;
    case Action::WatchFromStart:
    case Action::StartOver:
        runDetached(playArchive(context, subject.channels, subject.index, subject.programme));
        break;
    case Action::Remind:
        if (store) {
            Reminder r;
            r.channel = SavedItem::live(subject.channels.at(subject.index));
            r.title = subject.programme.title;
            r.start = subject.programme.start;
            r.end = subject.programme.end;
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
    case Action::Close:
        break;
    }
    co_return chosen;
}
