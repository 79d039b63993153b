#include "services/archive_window.h"

#include <QHash>

namespace {

QHash<QString, int>& knownDays()
{
    static QHash<QString, int> days;
    return days;
}

} // namespace

int ArchiveWindow::days(const LiveStream& channel)
{
    return knownDays().value(channel.id(), 0);
}

bool ArchiveWindow::holds(int days, const GuideProgramme& programme, const QDateTime& now)
{
    if (days <= 0 || !programme.start.isValid() || programme.start > now)
        return false;
    return programme.start >= now.addDays(-days);
}

void ArchiveWindow::setDays(const QString& streamId, int days)
{
    if (days > 0)
        knownDays().insert(streamId, days);
    else
        knownDays().remove(streamId);
}

void ArchiveWindow::clearDays()
{
    knownDays().clear();
}
