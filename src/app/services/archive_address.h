#pragma once

#include "models/guide_programme.h"
#include "models/live_stream.h"
#include "models/server_info.h"

#include <QDateTime>
#include <QString>

// Catch-up addresses of Xtream servers, and which programmes a channel's archive still holds.
// Plain functions on values; any thread.

// The two address forms servers use for an archive programme:
//   Path   {server}/timeshift/{user}/{pass}/{minutes}/{YYYY-MM-DD:HH-MM}/{stream}.{container}
//   Query  {server}/streaming/timeshift.php?username=…&password=…&stream=…
//              &start=YYYY-MM-DD:HH-MM&duration={minutes}&extension={container}
enum class ArchiveForm
{
    Path,
    Query,
};

// The stored name of a form ("path", "query") and back (absent for any other text).
QString archiveFormName(ArchiveForm form);
std::optional<ArchiveForm> archiveFormFromName(const QString& name);
ArchiveForm otherArchiveForm(ArchiveForm form);

struct ArchiveRequest
{
    QString server;   // scheme, host and port, no trailing slash
    QString username;
    QString password;
    QString streamId;
    QString container; // "ts" or "m3u8"
    QDateTime startUtc;
    int minutes = 0;
};

// The address in that form, the start written on the server's wall clock. The user name and
// password go into the path as they are (as the live addresses do) and form-encoded into the
// query.
QString archiveAddress(ArchiveForm form, const ArchiveRequest& request, const ServerInfo& server);

// The start as the addresses write it: "yyyy-MM-dd:HH-mm" on the server's wall clock.
QString archiveStartText(const QDateTime& startUtc, const ServerInfo& server);

// Minutes asked for beyond a programme's end: archives are cut in one-minute pieces and guide
// times are often a little off.
inline constexpr int kArchiveMarginMinutes = 5;
// The minutes an address asks for to cover [start, end): from the start's whole minute to the
// end, rounded up, plus the margin. At least the margin plus one.
int archiveMinutes(const QDateTime& start, const QDateTime& end);

// Whether the channel's archive still holds the programme at now: the channel keeps an
// archive, the programme has started, and it started no more than tvArchiveDays before now.
bool inArchive(const LiveStream& channel, const GuideProgramme& programme, const QDateTime& now);

// Whether the first bytes of an answer are media: MPEG-TS (sync byte 0x47, again 188 bytes on
// when that much came) or an M3U playlist ("#EXTM3U", after a byte-order mark or blanks).
bool looksLikeMedia(QByteArrayView firstBytes);
