#pragma once

#include "models/category.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QString>

class ParentalLock;

// The questions the parental lock asks through PinDialog, in the user's language.
namespace PinGate {

// The text for a lock's answer to an entered PIN: empty when accepted.
QString problemText(const QString& language, const ParentalLock& lock, int result);

// Opens the lock for the run: at once when it is open, else after the PIN is entered on a
// PinDialog. True when it is open at the end.
QCoro::Task<bool> unlock(AppContext context);

// Settings: sets a PIN (asking for the current one first when there is one; the new one is
// asked twice). True when a PIN was set.
QCoro::Task<bool> choosePin(AppContext context);
// Settings: removes the PIN after asking for it. True when it was removed.
QCoro::Task<bool> removePin(AppContext context);

// Locks or unlocks a category or a channel of the current playlist; with a PIN set, the
// lock is opened first. Tells the user on the navigator's message bar what changed.
QCoro::Task<> toggleCategoryLock(AppContext context, QString section, Category category);
QCoro::Task<> toggleChannelLock(AppContext context, QString channelId, QString name);

} // namespace PinGate
