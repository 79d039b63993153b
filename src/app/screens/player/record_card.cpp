/*
 * Runs the player's recording dialog and reports the outcome as a navigator message. open() is a
 * coroutine that takes one of two paths: with a recording running it offers to stop it, otherwise
 * it asks onAir() for the current programme, builds the buttons from the answer and starts
 * recording by the button chosen. It suspends while a dialog shows, so objects it uses afterwards
 * may have gone by then.
 */
#include "screens/player/record_card.h"

#include "l10n.h"
#include "player/session_recording.h"
#include "screens/navigator.h"
#include "services/guide/guide_data.h"
#include "services/recording/recorder.h"
#include "services/settings.h"

#include <QPointer>

namespace {
QString languageOf(const AppContext& context)
{
    return context.settings ? context.settings->language() : QStringLiteral("ar");
}

// Hours are not wrapped into days: 3725000 ms gives 01:02:05, and 100 hours gives 100:00:00.
QString clockText(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

namespace RecordCard {

OnAir onAir(const AppContext& context, const QString& epgId)
{
    OnAir on;
    if (!context.guide || epgId.isEmpty() || !context.guide->hasChannel(epgId))
        return on;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const GuideProgramme& p : context.guide->programmes(epgId, now, now.addSecs(1))) {
        // The start counts and the end does not, so at exactly 20:00 a programme ending then gives
        // way to the one starting then.
        if (p.start <= now && p.end > now) {
            on.title = p.title;
            on.end = p.end;
            break;
        }
    }
    return on;
}

QString reasonText(const QString& lang, const QString& reason)
{
    return reason.isEmpty() ? QString() : Tr::tr(lang, reason);
}

void stop(const AppContext& context, SessionRecording* recording)
{
    if (!recording || !recording->recording())
        return;
    recording->stop();
    if (context.navigator)
        context.navigator->showMessage(Tr::tr(languageOf(context), QStringLiteral("recordSaved")));
}

QCoro::Task<> open(AppContext context, SessionRecording* recording, QString epgId)
{
    if (!context.navigator || !recording)
        co_return;
    const QString lang = languageOf(context);
    // These pointers turn null if their object is destroyed during a co_await, hence the tests
    // after each dialog. The context and epgId are taken by value so that they outlive the
    // suspension too.
    QPointer<SessionRecording> guard = recording;
    QPointer<Navigator> navigator = context.navigator;
    if (recording->recording()) {
        const Recorder* recorder = context.recorder;
        const QString running = Tr::tr(lang, QStringLiteral("recordRunning"))
                                    .arg(recorder ? recorder->current().channelName : QString(),
                                         Tr::isolatedLtr(clockText(recorder ? recorder->elapsedMs() : 0)));
        const QStringList buttons{Tr::tr(lang, QStringLiteral("recordStop")), Tr::tr(lang, QStringLiteral("recordKeep"))};
        const int choice = co_await navigator->showDialog(running, Tr::tr(lang, QStringLiteral("recordCardNote")), buttons, 0);
        // If the recording ended by itself while the dialog was up, stop() finds nothing running
        // and shows no message.
        if (choice == 0 && guard)
            stop(context, guard);
        co_return;
    }
    if (!recording->canRecord()) {
        navigator->showMessage(Tr::tr(lang, QStringLiteral("recordingNotLive")));
        co_return;
    }
    const OnAir on = onAir(context, epgId);
    QStringList buttons{Tr::tr(lang, QStringLiteral("recordUntilStop"))};
    if (on.end.isValid())
        buttons.append(Tr::tr(lang, QStringLiteral("recordUntilEnd"))
                           .arg(Tr::isolatedLtr(on.end.toLocalTime().toString(QStringLiteral("HH:mm")))));
    buttons.append(Tr::tr(lang, QStringLiteral("recordCancel")));
    const int choice = co_await navigator->showDialog(Tr::tr(lang, QStringLiteral("recordNow")),
                                                      Tr::tr(lang, QStringLiteral("recordCardNote")), buttons, 0);
    // Cancel is the last button, so its index depends on the guide: 2 when the programme's end is
    // offered, 1 when it is not. A negative choice starts nothing either.
    if (!guard || choice < 0 || choice == buttons.size() - 1)
        co_return;
    const bool untilEnd = on.end.isValid() && choice == 1;
    // An invalid QDateTime means no set end. The result is empty on success, else the text key of
    // the reason, which the message below translates.
    const QString failure = guard->start(on.title, untilEnd ? on.end : QDateTime());
    if (navigator)
        navigator->showMessage(Tr::tr(lang, failure.isEmpty() ? QStringLiteral("recordStarted") : failure));
}

}  // namespace RecordCard
