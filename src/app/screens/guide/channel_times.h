#pragma once

#include "models/live_stream.h"
#include "screens/app_context.h"

#include <QCoro/QCoroTask>

// The correction of one channel's guide times, for a channel whose guide runs early or late:
// a dialog inside the window showing the correction now, with 15 minutes earlier, 15 minutes
// later, back to none and Done. Each step is stored at once (the guide's own offsets) and the
// dialog stays open on the button pressed, so a remote reaches any value by repeating OK.
// Completes when the dialog closes; does nothing without a navigator or a guide.
QCoro::Task<> adjustChannelTimes(AppContext context, LiveStream channel);
