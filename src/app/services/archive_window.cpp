#include "services/archive_window.h"

#include "l10n.h"

int ArchiveWindow::days(const LiveStream& channel)
{
    return channel.hasArchive() ? channel.tvArchiveDays() : 0;
}

bool ArchiveWindow::holds(int days, const GuideProgramme& programme, const QDateTime& now)
{
    if (days <= 0 || !programme.start.isValid() || programme.start > now)
        return false;
    return programme.start >= now.addDays(-days);
}

QString ArchiveWindow::mark(const QString& lang, int days)
{
    if (days <= 0)
        return QString();
    return Tr::tr(lang, QStringLiteral("archiveDays")).arg(Tr::count(lang, QStringLiteral("dayCount"), days));
}
