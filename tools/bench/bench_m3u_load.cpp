// corvel-bench m3u-load: an M3U list of 200,000 channels read into records, against the
// Xtream decode of the same channels, and the UI thread while the list loads.
//
// The local provider serves its generated 200,000-entry list (--m3u big) over loopback. In one
// run it measures:
//   m3u      the list's bytes -> M3uPlaylist through M3uReader (the reader the source runs)
//   xtream   the same channels written as a get_live_streams answer (ids, names, logos, guide
//            ids and categories of the list's entries, slashes escaped as PHP writes them) ->
//            QList<LiveStream> through decodeLiveStreams
// (thread CPU time, medians), the memory the read list holds per entry (malloc's in-use bytes
// before and after reading and keeping it), and the longest UI-thread stall while the program
// adds the list as a playlist (the account store's M3uSource fetches it over loopback, reads
// it and builds its catalogue) and then, in the program's own shell, the Live section shows it
// (its groups, counts and first channels).
//
//   corvel-bench m3u-load [runs]      (default 5)
//
// Last lines: "m3u-read-200k-ms: N", "m3u-ratio-to-xtream-decode: R", "m3u-bytes-per-channel: B",
// "m3u-load-max-stall-ms: S".
#include "bench_common.h"
#include "bench_registry.h"
#include "bench_support.h"
#include "models/list_decoder.h"
#include "models/m3u_reader.h"
#include "screens/live_screen.h"
#include "screens/start_screen.h"
#include "services/app_state.h"
#include "services/background_pool.h"
#include "widgets/browse/async_view.h"

#include <QApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace {

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

QByteArray escaped(QString text)
{
    return text.toUtf8().replace('\\', "\\\\").replace('"', "\\\"").replace('/', "\\/");
}

// The list's channels as an Xtream get_live_streams answer.
QByteArray xtreamAnswer(const M3uPlaylist& p)
{
    QByteArray out;
    out.reserve(p.size() * 330);
    out += '[';
    qsizetype i = 0;
    QHash<QString, int> categories;
    for (const M3uEntry& e : p.entries()) {
        if (i)
            out += ',';
        const QString group = p.groups(e).value(0);
        const int category = categories.contains(group) ? categories.value(group)
                                                         : categories.insert(group, int(categories.size()) + 1).value();
        const QString url = p.url(e);
        const QString id = url.section(u'/', -1).section(u'.', 0, 0);
        out += "{\"num\":" + QByteArray::number(i + 1) + ",\"name\":\"" + escaped(p.title(e))
            + "\",\"stream_type\":\"live\",\"stream_id\":" + id.toUtf8() + ",\"stream_icon\":\"" + escaped(p.logo(e))
            + "\",\"epg_channel_id\":\"" + escaped(p.guideId(e)) + "\",\"added\":\"1600000000\",\"is_adult\":\"0\","
            + "\"category_id\":\"" + QByteArray::number(category) + "\",\"category_ids\":[" + QByteArray::number(category)
            + "],\"custom_sid\":\"\",\"tv_archive\":0,\"direct_source\":\"\",\"tv_archive_duration\":0}";
        ++i;
    }
    out += ']';
    return out;
}

QByteArray download(const QUrl& url)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    spinUntil([&] { return reply->isFinished(); }, 300000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

int benchM3uLoad(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    LocalProvider server;
    if (!server.start({QStringLiteral("--m3u"), QStringLiteral("big"), QStringLiteral("--live"), QStringLiteral("10"),
                       QStringLiteral("--vod"), QStringLiteral("1"), QStringLiteral("--series"), QStringLiteral("1"),
                       QStringLiteral("--no-make-media")}))
        return 1;
    const QUrl listUrl(server.base() + QStringLiteral("/playlist.m3u"));
    QElapsedTimer fetchTimer;
    fetchTimer.start();
    const QByteArray list = download(listUrl);
    std::printf("list: %.1f MB over loopback in %lld ms\n", double(list.size()) / 1e6, qlonglong(fetchTimer.elapsed()));

    std::vector<double> m3uMs, xtreamMs;
    qsizetype entries = 0;
    QByteArray answer;
    for (int r = 0; r < runs; ++r) {
        QByteArray copy(list.constData(), list.size());
        double t = cpuMs();
        M3uReadResult read = M3uReader::read(std::move(copy), listUrl);
        m3uMs.push_back(cpuMs() - t);
        entries = read.playlist.size();
        if (answer.isEmpty())
            answer = xtreamAnswer(read.playlist);
        QByteArray body(answer.constData(), answer.size());
        t = cpuMs();
        const QList<LiveStream> decoded = decodeLiveStreams(std::move(body));
        xtreamMs.push_back(cpuMs() - t);
        if (decoded.size() != entries) {
            std::fprintf(stderr, "m3u-load: %lld channels decoded, %lld read\n", qlonglong(decoded.size()),
                         qlonglong(entries));
            return 1;
        }
    }
    if (entries != 200000) {
        std::fprintf(stderr, "m3u-load: %lld entries read\n", qlonglong(entries));
        return 1;
    }

    // Memory held by the read list (the bytes it was read from are gone by then).
    malloc_trim(0);
    const size_t before = heapInUse();
    M3uReadResult kept = M3uReader::read(QByteArray(list.constData(), list.size()), listUrl);
    malloc_trim(0);
    const size_t after = heapInUse();
    const double bytesPerChannel = (double(after) - double(before)) / double(kept.playlist.size());
    std::printf("read list's own count: %.1f bytes per entry\n",
                double(kept.playlist.memoryBytes()) / double(kept.playlist.size()));

    // The UI thread while the program adds the list, then while Live shows it.
    SignedInProgram program;
    StallMeter meter;
    meter.start();
    pause(300);
    const double idle = meter.phaseStallMs();
    QElapsedTimer loadTimer;
    loadTimer.start();
    if (!program.addList(listUrl.toString()))
        return 1;
    const qint64 addMs = loadTimer.elapsed();
    const double addStall = meter.phaseStallMs();
    if (!program.showShell())
        return 1;
    program.settle();
    meter.phaseStallMs();
    loadTimer.restart();
    program.shell()->go(QStringLiteral("live"));
    auto* live = qobject_cast<LiveScreen*>(program.shell()->page(1));
    if (!live) {
        std::fprintf(stderr, "the Live section did not open\n");
        return 1;
    }
    bool ok = spinUntil([&] { return live->categories().has_value() && live->counts().contains(QStringLiteral("all")); },
                        120000);
    ok = ok && spinUntil([&] { return live->channelPane()->state() != AsyncView::State::Loading; }, 60000);
    const double liveStall = meter.phaseStallMs();
    if (!ok || live->counts().value(QStringLiteral("all")) != entries) {
        std::fprintf(stderr, "m3u-load: Live shows %lld channels of %lld\n",
                     qlonglong(live->counts().value(QStringLiteral("all"))), qlonglong(entries));
        return 1;
    }
    std::printf("list added in %lld ms (stall %.1f ms); Live showed %lld channels in %lld categories in %lld ms "
                "(stall %.1f ms); idle loop's own stall %.1f ms\n",
                qlonglong(addMs), addStall, qlonglong(live->counts().value(QStringLiteral("all"))),
                qlonglong(live->categories()->size()), qlonglong(loadTimer.elapsed()), liveStall, idle);
    const double stall = std::max(addStall, liveStall);

    const double m3u = bench::median(m3uMs), xtream = bench::median(xtreamMs);
    std::printf("xtream decode of the same channels: median %.1f ms CPU over %d runs\n", xtream, runs);
    std::printf("m3u-read-200k-ms: %.1f\n", m3u);
    std::printf("m3u-ratio-to-xtream-decode: %.2f\n", m3u / xtream);
    std::printf("m3u-bytes-per-channel: %.0f\n", bytesPerChannel);
    std::printf("m3u-load-max-stall-ms: %.1f\n", stall);
    std::fflush(stdout);
    // The program's background work (the guide's channel matching over 200,000 channels) ends
    // before the program is taken down.
    backgroundPool()->waitForDone(120000);
    return 0;
}

} // namespace

CORVEL_BENCH("m3u-load", "an M3U list of 200k channels read against the Xtream decode, its memory and UI stall",
             benchM3uLoad);
