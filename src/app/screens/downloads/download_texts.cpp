/*
 * Maps a download's state to the words, icon and action that the rows and buttons show. The
 * functions keep no state and touch no widgets. Each takes the first case that matches, so the
 * order of the tests decides what an entry that fits several cases shows. The failure test and the
 * percentage are shared, which keeps the row and the button in agreement on both.
 */
#include "screens/downloads/download_texts.h"

#include "l10n.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 kGiB = 1073741824;
constexpr qint64 kMiB = 1048576;
} // namespace

// Picks the unit by size: 1610612736 bytes give 1.5 in GB, 300 bytes round to 0 and are raised to
// 1 KB. Zero or less gives an empty string, which downloadStatusLine() leaves out.
QString downloadSizeText(qint64 size, const QString& lang)
{
    if (size <= 0)
        return {};
    if (size >= kGiB)
        return Tr::amount(lang, QString::number(double(size) / double(kGiB), 'f', 1), QStringLiteral("unit_GB"));
    // Under half a megabyte (a recording just started) in kilobytes, never "0 MB".
    if (size < kMiB / 2)
        return Tr::amount(lang, QString::number(std::max<qint64>(1, std::llround(double(size) / 1024.0))),
                          QStringLiteral("unit_KB"));
    // From 524288 bytes up the value is at least 0.5 and rounds to 1 or more. One byte short of a
    // GiB still lands here and reads 1024.
    return Tr::amount(lang, QString::number(std::llround(double(size) / double(kMiB))), QStringLiteral("unit_MB"));
}

int downloadPercent(double progress)
{
    // NaN is caught first because clamping does not remove it and it has no integer value.
    // Otherwise 0.456 gives 46, and 1.7 is held at 100.
    if (std::isnan(progress))
        return 0;
    return int(std::lround(qBound(0.0, progress, 1.0) * 100));
}

bool downloadFailed(const Download& entry)
{
    return entry.status == DownloadStatus::Failed || entry.status == DownloadStatus::NotFound
        || entry.status == DownloadStatus::Cancelled;
}

QString downloadStatusKey(const Download& entry)
{
    if (entry.status == DownloadStatus::Complete)
        return QStringLiteral("downloaded");
    // Tested before the paused and failed states, so a waiting entry reads as queued whichever of
    // those its status holds.
    if (entry.waiting)
        return QStringLiteral("downloadQueued");
    if (entry.status == DownloadStatus::Paused)
        return QStringLiteral("downloadPaused");
    if (downloadFailed(entry))
        return QStringLiteral("downloadFailed");
    return QStringLiteral("downloading");
}

QString downloadStatusLine(const Download& entry, const QString& lang)
{
    QStringList parts{Tr::tr(lang, downloadStatusKey(entry))};
    if (entry.status != DownloadStatus::Complete)
        parts.append(QString::number(downloadPercent(entry.progress)) + QLatin1Char('%'));
    const QString size = downloadSizeText(entry.size, lang);
    if (!size.isEmpty())
        parts.append(size);
    return parts.join(QStringLiteral("  ·  "));
}

QString downloadRowIcon(const Download& entry)
{
    if (entry.status == DownloadStatus::Complete)
        return QStringLiteral("play_arrow");
    if (entry.active())
        return QStringLiteral("pause");
    return QStringLiteral("refresh");
}

// Uses the same tests in the same order as downloadRowIcon(); change both together, or the icon
// will promise something other than what activating the row does.
DownloadAction downloadRowAction(const Download& entry)
{
    if (entry.status == DownloadStatus::Complete)
        return DownloadAction::Play;
    if (entry.active())
        return DownloadAction::Pause;
    return DownloadAction::Resume;
}

DownloadButtonLook downloadButtonLook(const std::optional<Download>& entry, const QString& lang)
{
    if (!entry)
        return {Tr::tr(lang, QStringLiteral("downloadAction")), QStringLiteral("download"), DownloadAction::Start};
    // A failed download is started afresh from the button, while the row's action for the same
    // entry is Resume.
    if (downloadFailed(*entry))
        return {Tr::tr(lang, QStringLiteral("downloadRetry")), QStringLiteral("refresh"), DownloadAction::Start};
    if (entry->status == DownloadStatus::Complete)
        return {Tr::tr(lang, QStringLiteral("downloaded")), QStringLiteral("download_done"), DownloadAction::None,
                false, true};
    // Complete and failed entries have already returned, so the percentage is worked out just for
    // those still under way. A paused one at 0.456 shows its label followed by 46%, with the play
    // icon and the Resume action.
    const QString percent = QString::number(downloadPercent(entry->progress)) + QLatin1Char('%');
    if (entry->waiting)
        return {Tr::tr(lang, QStringLiteral("downloadQueued")), QStringLiteral("schedule"), DownloadAction::None, true};
    if (entry->status == DownloadStatus::Paused)
        return {Tr::tr(lang, QStringLiteral("downloadPaused")) + QLatin1Char(' ') + percent, QStringLiteral("play_arrow"),
                DownloadAction::Resume, true};
    return {Tr::tr(lang, QStringLiteral("downloading")) + QLatin1Char(' ') + percent, QStringLiteral("pause"),
            DownloadAction::Pause, true};
}
