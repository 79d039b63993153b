// corvel-bench epg-import / epg-search: the programme guide of a large provider (20,000
// channels, 7 days, about a million programmes, some 320 MB of XML, 40 MB of gzip on the
// wire) served by the local provider over loopback (--guide big; the provider makes the file
// once into its cache folder).
//
// epg-import times a child process of this benchmark from the request to the stored, indexed
// guide in place (the program's own GuideDownload: inflate, XMLTV reader, SQLite, indexes),
// and reads the child's peak resident memory. In the same run, the same uncompressed bytes
// (held in memory) are parsed bare by libexpat and by libxml2's push parser, each with a
// handler that only counts; the import is set against the faster of the two (libxml2, the
// one the program uses).
//
//   corvel-bench epg-import
//   corvel-bench epg-search [queries]     (default 60)
//
// Last lines of epg-import: "epg-import-s", "epg-import-ratio-to-parse",
// "epg-import-peak-rss-mb"; of epg-search: "epg-search-ms" (median of a one-word search
// through GuideData, 50 results, over that guide with its 20,000 channels matched).
#include "bench_common.h"
#include "bench_registry.h"
#include "bench_support.h"

#include "models/stream_decompressor.h"
#include "models/xmltv_reader.h"
#include "services/guide/guide_download.h"
#include "services/guide/guide_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <random>
#include <vector>

namespace {

const QStringList kProviderArgs = {QStringLiteral("--guide"), QStringLiteral("big"), QStringLiteral("--size"),
                                   QStringLiteral("small"), QStringLiteral("--no-make-media")};

QString guideUrl(const QString& base)
{
    return base + QStringLiteral("/xmltv.php?username=demo&password=demo");
}

// Waits until the provider has its big guide file (it makes it on the first request).
bool warmProvider(const QString& base)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.head(QNetworkRequest(QUrl(guideUrl(base))));
    const bool done = spinUntil([&] { return reply->isFinished(); }, 600000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return done && status == 200;
}

// The newest big guide file of the provider's cache folder.
QString bigGuideFile()
{
    const QDir dir(QDir::homePath() + QStringLiteral("/.cache/corvel-fake-provider"));
    const QStringList files =
        dir.entryList({QStringLiteral("xmltv-big-*.xml.gz")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : dir.filePath(files.first());
}

QByteArray inflateFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    out.reserve(400 * 1024 * 1024);
    StreamDecompressor decompressor([&](const char* data, size_t size) {
        out.append(data, qsizetype(size));
        return true;
    });
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        decompressor.feed(piece.constData(), size_t(piece.size()));
    }
    decompressor.finish();
    return out;
}

// Seconds of one bare parse, fed in 1 MiB pieces as the import feeds it; programmes counted.
double bareParse(const QByteArray& xml, XmltvReader::Library library, qint64* programmes)
{
    qint64 count = 0;
    XmltvHandler::Callbacks callbacks;
    callbacks.programme = [&](const XmltvProgramme&) { ++count; };
    QElapsedTimer clock;
    clock.start();
    auto reader = XmltvReader::create(callbacks, library);
    for (qsizetype at = 0; at < xml.size(); at += 1 << 20)
        reader->feed(xml.constData() + at, size_t(qMin<qsizetype>(1 << 20, xml.size() - at)));
    reader->finish();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    *programmes = count;
    return seconds;
}

struct ChildFigures
{
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
    qint64 programmes = 0;
};

// Runs the import in a child process (so that its memory is its own) into target.
ChildFigures importInChild(const QString& base, const QString& target)
{
    ChildFigures figures;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("epg-import"), QStringLiteral("--child"), guideUrl(base), target});
    if (!child.waitForStarted() || !child.waitForFinished(15 * 60 * 1000))
        return figures;
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const auto value = [&](const QString& name) {
        const QRegularExpressionMatch m = QRegularExpression(name + QStringLiteral(": ([0-9.]+)")).match(out);
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    figures.seconds = value(QStringLiteral("child-import-s"));
    figures.peakMb = value(QStringLiteral("child-peak-rss-mb"));
    figures.programmes = qint64(value(QStringLiteral("child-programmes")));
    figures.ok = child.exitCode() == 0 && figures.seconds > 0;
    if (!figures.ok)
        std::fprintf(stderr, "the import failed: %s\n", qPrintable(out));
    return figures;
}

// The process's peak resident memory (VmHWM: unlike getrusage's figure it starts afresh at
// exec, so it is the child's own and not its parent's).
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

int childImport(const QString& url, const QString& target)
{
    GuideImporter::Options options;
    options.language = QStringLiteral("en");
    options.now = QDateTime::currentSecsSinceEpoch();
    GuideDownload download(nullptr, QUrl(url), target, options);
    GuideDownload::Result result;
    // Waits without spinning: this thread only waits, and a polling loop would take one of the
    // import's cores.
    QEventLoop loop;
    QObject::connect(&download, &GuideDownload::finished, [&](const GuideDownload::Result& r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(15 * 60 * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    download.start();
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!result.ok) {
        std::printf("child-error: %s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("child-import-s: %.3f\nchild-peak-rss-mb: %.1f\nchild-programmes: %lld\nchild-bytes: %lld\n", seconds,
                peakResidentMb(), qlonglong(result.programmes), qlonglong(result.bytes));
    return 0;
}

int epgImport(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The subcommand's own arguments: "epg-import --child URL TARGET" in the child.
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QStringLiteral("--child"))
        return childImport(args.at(2), args.at(3));
    if (args.size() > 1) {
        std::fprintf(stderr, "usage: corvel-bench epg-import\n");
        return 2;
    }

    LocalProvider provider;
    if (!provider.start(kProviderArgs))
        return 1;
    std::printf("making or finding the provider's big guide...\n");
    std::fflush(stdout);
    if (!warmProvider(provider.base())) {
        std::fprintf(stderr, "the provider does not serve its big guide\n");
        return 1;
    }
    const QString file = bigGuideFile();
    qint64 programmes = 0;
    double expat = 1e9, libxml = 1e9;
    {
        const QByteArray xml = inflateFile(file);
        std::printf("guide: %s, %.1f MB gzip, %.1f MB of XML\n", qPrintable(QFileInfo(file).fileName()),
                    double(QFileInfo(file).size()) / 1e6, double(xml.size()) / 1e6);
        for (int round = 0; round < 2; ++round) {
            expat = std::min(expat, bareParse(xml, XmltvReader::Library::Expat, &programmes));
            libxml = std::min(libxml, bareParse(xml, XmltvReader::Library::Libxml2, &programmes));
        }
    }
    std::printf("bare parse of the same bytes (best of 2): libexpat %.3f s, libxml2 %.3f s, %lld programmes\n",
                expat, libxml, qlonglong(programmes));
    std::fflush(stdout);

    QTemporaryDir dir;
    const ChildFigures figures = importInChild(provider.base(), dir.filePath(QStringLiteral("guide.sqlite")));
    if (!figures.ok)
        return 1;
    const qint64 fileBytes = QFileInfo(dir.filePath(QStringLiteral("guide.sqlite"))).size();
    std::printf("import: %lld programmes stored, database %.1f MB\n", qlonglong(figures.programmes),
                double(fileBytes) / 1e6);
    std::printf("epg-parse-expat-s: %.3f\n", expat);
    std::printf("epg-parse-libxml2-s: %.3f\n", libxml);
    std::printf("epg-parse-libxml2-to-expat: %.2f\n", libxml / expat);
    std::printf("epg-import-s: %.2f\n", figures.seconds);
    std::printf("epg-import-ratio-to-parse: %.2f\n", figures.seconds / std::min(expat, libxml));
    std::printf("epg-import-peak-rss-mb: %.1f\n", figures.peakMb);
    return 0;
}

int epgSearch(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int queries = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 60;
    LocalProvider provider;
    if (!provider.start(kProviderArgs) || !warmProvider(provider.base()))
        return 1;
    QTemporaryDir dir;
    GuideStore store(dir.path(), nullptr, nullptr);
    const ChildFigures figures = importInChild(provider.base(), store.pathFor(QStringLiteral("bench")));
    if (!figures.ok)
        return 1;
    QList<ChannelMatcher::CatalogChannel> channels;
    for (int i = 0; i < 20000; ++i) {
        const QString id = QString::number(100000 + i);
        channels.append({id, QStringLiteral("Channel %1").arg(i + 1), QStringLiteral("ch%1.en").arg(id)});
    }
    store.setPlaylist(QStringLiteral("bench"));
    store.setCatalogChannels(channels);
    if (!spinUntil([&] { return store.matchedChannels() == 20000; }, 60000)) {
        std::fprintf(stderr, "the channels did not match\n");
        return 1;
    }
    // One word of the guide's vocabulary, whole or its first letters, as a user types it.
    const QStringList words = {"river",  "kingdom", "desert",  "empire",   "storm",   "garden",  "island",  "promise",
                               "shadow", "journey", "harbour", "letter",   "market",  "mountain", "festival", "science",
                               "history", "football", "cooking", "travel", "music",   "planet",  "ocean",   "forest",
                               "city",   "winter",  "summer",  "station",  "museum",  "school"};
    std::mt19937 rng(7);
    std::vector<double> times;
    double worst = 0;
    qsizetype found = 0;
    for (int i = 0; i < queries; ++i) {
        QString word = words.at(int(rng() % words.size()));
        if (i % 2 == 1)
            word = word.left(3 + int(rng() % 2));
        QElapsedTimer clock;
        clock.start();
        const QList<GuideProgramme> result = store.search(word, 50);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        worst = std::max(worst, ms);
        found += result.size();
    }
    std::printf("%d searches, %.1f results each, slowest %.2f ms\n", queries, double(found) / queries, worst);
    std::printf("epg-search-ms: %.2f\n", bench::median(times));
    return 0;
}

} // namespace

CORVEL_BENCH("epg-import", "a 20k-channel, 7-day XMLTV guide from the local provider into the store, against its bare parse",
             epgImport);
CORVEL_BENCH("epg-search", "a one-word programme search over the 20k-channel, 7-day guide", epgSearch);
