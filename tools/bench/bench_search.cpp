// corvel-bench search: filtering by name on every keystroke over the catalogue of a large
// provider (150,000 movie names, 20,000 channel names and 30,000 series names, about one in
// ten Arabic): the three lists the search screen filters together.
//
// The three name indexes are built once (as the screens build them once per list); then each
// query is matched against all three, as a keystroke in a search field does. Queries of 1, 2 and
// 5 characters are taken from the names themselves (prefixes of random words, in random
// case), so most of them hit. For reference the same 2-letter filtering is timed with
// QString::contains(..., Qt::CaseInsensitive) name by name.
//
//   corvel-bench search [queries]     (default 200 per length; medians are reported)
//
// Last line: "search-2-letters-us: N" (median microseconds per keystroke, the three lists).
#include "bench_common.h"
#include "bench_registry.h"
#include "models/name_index.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

QList<QByteArray> makeNames(std::mt19937& rng, int count, bool channels)
{
    QList<QByteArray> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const bool arabic = rng() % 10 == 0;
        QByteArray n = bench::titleWords(rng, arabic);
        n += channels ? QByteArray(" HD ") + QByteArray::number(i) : " (" + QByteArray::number(1970 + int(rng() % 55)) + ")";
        names.append(n);
    }
    return names;
}

QString makeQuery(std::mt19937& rng, int length)
{
    for (;;) {
        const bool arabic = rng() % 10 == 0;
        const QString word = bench::randomWord(rng, arabic);
        if (word.size() < length)
            continue;
        const int at = int(rng() % (word.size() - length + 1));
        QString q = word.mid(at, length);
        return rng() % 2 ? q.toUpper() : q.toLower();
    }
}

int benchSearch(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int queries = argc > 1 ? qMax(1, atoi(argv[1])) : 200;
    std::mt19937 rng(4242);
    const QList<QByteArray> movies = makeNames(rng, 150000, false);
    const QList<QByteArray> channels = makeNames(rng, 20000, true);
    const QList<QByteArray> series = makeNames(rng, 30000, false);

    QElapsedTimer build;
    build.start();
    const NameIndex movieIndex = NameIndex::build(movies, [](const QByteArray& n) { return QByteArrayView(n); });
    const NameIndex channelIndex = NameIndex::build(channels, [](const QByteArray& n) { return QByteArrayView(n); });
    const NameIndex seriesIndex = NameIndex::build(series, [](const QByteArray& n) { return QByteArrayView(n); });
    const double buildMs = build.nsecsElapsed() / 1e6;

    std::printf("names: %lld movies + %lld channels + %lld series\n", qlonglong(movies.size()),
                qlonglong(channels.size()), qlonglong(series.size()));
    std::printf("index-build-ms: %.1f\n", buildMs);

    double twoLetters = 0;
    for (int length : {1, 2, 5}) {
        std::vector<double> times;
        qint64 hits = 0;
        for (int q = 0; q < queries; ++q) {
            const QString query = makeQuery(rng, length);
            QElapsedTimer t;
            t.start();
            const std::vector<int> a = movieIndex.match(query);
            const std::vector<int> b = channelIndex.match(query);
            const std::vector<int> c = seriesIndex.match(query);
            times.push_back(t.nsecsElapsed() / 1e3);
            hits += qint64(a.size() + b.size() + c.size());
        }
        const double us = bench::median(times);
        std::printf("search-%d-letter%s-us: %.0f (mean hits %lld)\n", length, length == 1 ? "" : "s", us,
                    qlonglong(hits / queries));
        if (length == 2)
            twoLetters = us;
    }

    // Reference: a case-insensitive QString compare per name (on QStrings made beforehand).
    QStringList movieTexts;
    movieTexts.reserve(movies.size() + channels.size());
    for (const QByteArray& n : movies)
        movieTexts.append(QString::fromUtf8(n));
    for (const QByteArray& n : channels)
        movieTexts.append(QString::fromUtf8(n));
    for (const QByteArray& n : series)
        movieTexts.append(QString::fromUtf8(n));
    std::vector<double> reference;
    for (int q = 0; q < qMin(queries, 20); ++q) {
        const QString query = makeQuery(rng, 2);
        QElapsedTimer t;
        t.start();
        qint64 hits = 0;
        for (const QString& name : std::as_const(movieTexts))
            hits += name.contains(query, Qt::CaseInsensitive) ? 1 : 0;
        reference.push_back(t.nsecsElapsed() / 1e3);
        if (hits < 0)
            std::printf("-");
    }
    std::printf("reference-qstring-contains-2-letters-us: %.0f\n", bench::median(reference));
    std::printf("search-2-letters-us: %.0f\n", twoLetters);
    return 0;
}

} // namespace

CORVEL_BENCH("search", "keystroke filtering over 150k movie + 20k channel + 30k series names", benchSearch);
