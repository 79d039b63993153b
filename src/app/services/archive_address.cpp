#include "services/archive_address.h"

#include <QUrl>

namespace {

QString formEncoded(const QString& value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding().replace("%20", "+"));
}

}  // namespace

QString archiveFormName(ArchiveForm form)
{
    return form == ArchiveForm::Path ? QStringLiteral("path") : QStringLiteral("query");
}

std::optional<ArchiveForm> archiveFormFromName(const QString& name)
{
    if (name == u"path")
        return ArchiveForm::Path;
    if (name == u"query")
        return ArchiveForm::Query;
    return std::nullopt;
}

ArchiveForm otherArchiveForm(ArchiveForm form)
{
    return form == ArchiveForm::Path ? ArchiveForm::Query : ArchiveForm::Path;
}

QString archiveStartText(const QDateTime& startUtc, const ServerInfo& server)
{
    return server.wallClock(startUtc).toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
}

QString archiveAddress(ArchiveForm form, const ArchiveRequest& r, const ServerInfo& server)
{
    const QString start = archiveStartText(r.startUtc, server);
    const QString minutes = QString::number(r.minutes);
    if (form == ArchiveForm::Path) {
        return r.server + QStringLiteral("/timeshift/") + r.username + u'/' + r.password + u'/' + minutes + u'/' + start
            + u'/' + r.streamId + u'.' + r.container;
    }
    return r.server + QStringLiteral("/streaming/timeshift.php?username=") + formEncoded(r.username)
        + QStringLiteral("&password=") + formEncoded(r.password) + QStringLiteral("&stream=") + formEncoded(r.streamId)
        + QStringLiteral("&start=") + start + QStringLiteral("&duration=") + minutes + QStringLiteral("&extension=")
        + formEncoded(r.container);
}

int archiveMinutes(const QDateTime& start, const QDateTime& end)
{
    const qint64 from = start.toSecsSinceEpoch() / 60 * 60;
    const qint64 seconds = std::max<qint64>(0, end.toSecsSinceEpoch() - from);
    const qint64 minutes = (seconds + 59) / 60;
    return int(std::clamp<qint64>(minutes, 1, 7 * 24 * 60)) + kArchiveMarginMinutes;
}

bool inArchive(const LiveStream& channel, const GuideProgramme& programme, const QDateTime& now)
{
    if (!channel.hasArchive() || !programme.start.isValid() || programme.start > now)
        return false;
    return programme.start >= now.addDays(-channel.tvArchiveDays());
}

bool looksLikeMedia(QByteArrayView bytes)
{
    constexpr char kSync = 0x47;
    constexpr qsizetype kPacket = 188;
    if (bytes.size() >= 1 && bytes[0] == kSync)
        return bytes.size() <= kPacket || bytes[kPacket] == kSync;
    QByteArrayView text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    while (!text.isEmpty() && (text[0] == ' ' || text[0] == '\r' || text[0] == '\n' || text[0] == '\t'))
        text = text.sliced(1);
    return text.startsWith("#EXTM3U");
}
