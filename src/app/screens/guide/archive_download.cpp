/*
 * Turns a programme of a channel's archive into a request for the download manager.
 * downloadArchive checks what it needs, waits for the source to resolve the address, then fills in
 * the request and adds it. The key it stores is built by archiveDownloadKey and recognised by
 * isArchiveDownloadKey, so those two must keep the same marker.
 */
#include "screens/guide/archive_download.h"

#include "l10n.h"
#include "services/app_state.h"
#include "services/archive_address.h"
#include "services/catalog_source.h"
#include "services/downloads.h"
#include "services/settings.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcArchiveDownload, "corvel.downloads.archive")

namespace {
const QString kArchiveKind = QStringLiteral(":archive:");
} // namespace

QString archiveDownloadKey(const QString& playlistId, const QString& streamId, const QDateTime& start)
{
    // Playlist "p1", stream "42" and a start at 1700000000 give "p1:archive:42:1700000000". Epoch
    // seconds make the key the same whatever time zone the start is held in.
    return playlistId + kArchiveKind + streamId + QLatin1Char(':') + QString::number(start.toSecsSinceEpoch());
}

bool isArchiveDownloadKey(const QString& key)
{
    // The marker is searched for anywhere, because the playlist id stands before it.
    return key.contains(kArchiveKind);
}

// The arguments are taken by value because the coroutine goes on after the caller's own objects
// may have gone.
QCoro::Task<bool> downloadArchive(AppContext context, LiveStream channel, GuideProgramme programme)
{
    // The manager may be destroyed during the wait below, so it is held weakly and tested again
    // afterwards. The source is held by a shared pointer and stays alive.
    QPointer<Downloads> downloads = context.downloads;
    AppState* app = context.state;
    const std::optional<QString> playlist = app ? app->currentId() : std::nullopt;
    std::shared_ptr<CatalogSource> source = app ? app->source() : nullptr;
    // An end equal to the start is refused too, as there would be no minutes to ask for.
    if (!downloads || !playlist || !source || !programme.start.isValid() || programme.end <= programme.start) {
        qCInfo(lcArchiveDownload) << "no playlist, download manager or programme times to download from";
        co_return false;
    }
    StreamRef ref = source->liveRef(channel.id(), QStringLiteral("ts"));
    ref.archiveStart = programme.start.toUTC();
    ref.archiveMinutes = archiveMinutes(programme.start, programme.end);
    // Declared outside the try so that a thrown error leaves it empty, and one test below covers
    // both a failure and an empty answer.
    QString url;
    try {
        url = co_await source->resolveArchive(ref);
    } catch (const std::exception& e) {
        // The address holds the credentials: only why.
        qCInfo(lcArchiveDownload) << "the archive has no address for the programme:" << e.what();
    }
    if (url.isEmpty() || !downloads)
        co_return false;
    const QString lang = Tr::resolveLanguage(context.settings ? context.settings->language() : QString());
    const QLocale locale(lang == QLatin1String("ar") ? QLocale::Arabic : QLocale::English);
    const QDateTime start = programme.start.toLocalTime();
    // Gives for example "5 Mar 20:00 – 21:00" in local time, with the hours kept left to right
    // inside Arabic text.
    const QString when = locale.toString(start.date(), QStringLiteral("d MMM")) + QLatin1Char(' ')
        + Tr::isolatedLtr(start.toString(QStringLiteral("HH:mm")) + QStringLiteral(" – ")
                          + programme.end.toLocalTime().toString(QStringLiteral("HH:mm")));

    DownloadRequest request;
    request.key = archiveDownloadKey(*playlist, channel.id(), programme.start);
    request.url = url;
    request.headers = source->requestHeaders(ref);
    request.extension = QStringLiteral("ts");
    request.title = programme.title.isEmpty() ? channel.name() : programme.title;
    // Both values go into one arg call, so a "%2" inside a channel name is not taken for a
    // placeholder.
    request.subtitle = Tr::tr(lang, QStringLiteral("recordingArchiveSubtitle")).arg(channel.name(), when);
    request.image = channel.icon();
    // Unlike the download key, this one leaves out the playlist.
    request.progressKey = QStringLiteral("archive:") + channel.id() + QLatin1Char(':')
        + QString::number(programme.start.toUTC().toSecsSinceEpoch());
    // Archive answers are cut by time, not by bytes: one connection, as the player opens it.
    request.connections = 1;
    downloads->add(request);
    co_return true;
}
