#pragma once

#include "services/download.h"

#include <QString>
#include <optional>

// What the Downloads section and the download button show for an entry. Pure functions;
// `lang` is "ar" or "en".

// "1.5 GB" from 1,073,741,824 bytes up (one decimal), else whole megabytes ("700 MB"), with
// the unit as lang writes it; empty while the size is unknown (0 or below).
QString downloadSizeText(qint64 size, const QString& lang);

// The progress as a whole percentage (progress × 100, rounded).
int downloadPercent(double progress);

// Failed, not found or cancelled: the download ended without its file.
bool downloadFailed(const Download& entry);

// The status label's text key: "downloaded", "downloadQueued", "downloadPaused",
// "downloadFailed" or "downloading", the first that applies.
QString downloadStatusKey(const Download& entry);

// The status line of a row: the label, the percentage while not complete, the size text;
// the parts that exist joined by "  ·  ".
QString downloadStatusLine(const Download& entry, const QString& lang);

// The icon at the end of a row: play (complete), pause (queued, running, waiting to retry),
// retry (anything else).
QString downloadRowIcon(const Download& entry);

// What activating a download control does.
enum class DownloadAction {
    None,
    Start,   // add the request (a failed entry is replaced)
    Pause,
    Resume,
    Play,
};

// What activating a row of the Downloads section does.
DownloadAction downloadRowAction(const Download& entry);

// The download button's look for the entry of its request (none: not downloaded yet).
struct DownloadButtonLook
{
    QString label;
    QString icon;
    DownloadAction action = DownloadAction::None;
    // The compact form shows a progress ring (the entry is neither complete nor failed).
    bool ring = false;
    // The icon is drawn in the accent colour (complete).
    bool accentIcon = false;
};
DownloadButtonLook downloadButtonLook(const std::optional<Download>& entry, const QString& lang);
