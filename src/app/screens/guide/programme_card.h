#pragma once

#include "models/guide_programme.h"
#include "models/live_stream.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// The card of one programme of the guide, a dialog inside the window: the title, the channel,
// the day and the time range, the description, and its actions. Watch plays the channel
// live; a programme of the channel's archive (aired within its days) offers Watch from the
// start instead, the programme on air Start over beside Watch; Remind me is offered for a programme that has not
// started (with the context's reminders), Cancel reminder for one that has a reminder; Record
// (with the context's scheduler) for one that has not ended, Cancel recording for one scheduled
// or being recorded; Download (with the context's downloads) for a programme of the archive
// that has ended; Channel times (with the context's guide) corrects the channel's guide times.
class ProgrammeCard
{
public:
    enum class Action { Watch, WatchFromStart, StartOver, Remind, CancelReminder, Record, CancelRecording, Download, ChannelTimes, Close };

    struct Subject
    {
        GuideProgramme programme; // start and end set for a stretch without a programme too
        bool gap = false;         // no programme is known there
        // The channel list the card's channel belongs to, and its place in it (Watch plays
        // this list from there, as Live does).
        QList<LiveStream> channels;
        int index = -1;
    };

    // The actions offered, in button order.
    // archiveDays: what the channel's archive keeps (0: none).
    // canRecord: a scheduler is there, recorded: the programme is scheduled or recording;
    // canDownload: the download manager is there; canAdjust: a guide is there whose times of
    // the channel can be corrected (Channel times, for a programme of the guide).
    static QList<Action> actions(const Subject& subject, const QDateTime& now, bool canRemind, bool reminded,
                                 int archiveDays = 0, bool canRecord = false, bool recorded = false,
                                 bool canDownload = false, bool canAdjust = false);
    // The card's text under the title: channel, day and times, description.
    static QString details(const QString& lang, const Subject& subject);
    static QString title(const QString& lang, const Subject& subject);

    // Opens the card on the context's navigator and carries out the action chosen; play is
    // how Watch plays (the list and the index); the archive's actions play through
    // playArchive. Completes when the card has closed.
    static QCoro::Task<Action> open(AppContext context, Subject subject,
                                    std::function<void(QList<LiveStream>, int)> play);
};
