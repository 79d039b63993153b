#pragma once

#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

class SessionRecording;

// The Record now card of the player: a navigator dialog offering "Until I stop" and, when the
// guide knows the programme on air, "Until the programme ends"; while a recording runs it
// offers to stop it. It starts or stops the session's recording and says so in a message.
namespace RecordCard {

// What the guide says is on the channel now: its title and end (both empty when unknown).
struct OnAir
{
    QString title;
    QDateTime end;
};
OnAir onAir(const AppContext& context, const QString& epgId);

// Opens the card for the session's recording (not owned; may go while the card shows).
QCoro::Task<> open(AppContext context, SessionRecording* recording, QString epgId);

// Stops the recording and tells the viewer the file is kept.
void stop(const AppContext& context, SessionRecording* recording);

// The text of a stop or failure reason key (empty: none).
QString reasonText(const QString& lang, const QString& reason);

}  // namespace RecordCard
