// corvel-bench decode: the Xtream list decoders against simdjson's own parse.
//
// Generates a realistic get_vod_streams answer of 150,000 movies (ids as numbers or text,
// ratings as text, empty, numbers or null, added times as text, about one name in ten in
// Arabic, escaped slashes in addresses, and the other members servers send) and a
// get_live_streams answer of 20,000 channels. In one run it measures:
//   floor   simdjson's DOM parse of the same bytes (a reused parser: the best case)
//   ours    bytes -> QList<VodStream> through decodeVodStreams, as the client runs it
// and the memory held per movie record (malloc's in-use bytes, arena and mmap, before and
// after building and keeping the list).
//
//   corvel-bench decode [runs]      (default 7; medians are reported)
//
// Last lines: "decode-150k-movies-ms: N", "decode-ratio-to-parse: R", "bytes-per-movie: B",
// "decode-kernel: K", "parse-kernel: K" (the simdjson kernels each side ran on).
#include "bench_common.h"
#include "bench_registry.h"
#include "models/list_decoder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int movieCount = 150000;
constexpr int channelCount = 20000;

const char* const extensions[] = {"mkv", "mp4", "mp4", "avi", "mp4"};

QByteArray name(std::mt19937& rng, bool arabic)
{
    return bench::titleWords(rng, arabic) + " (" + QByteArray::number(1970 + int(rng() % 55)) + ")";
}

QByteArray token(std::mt19937& rng, int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray t(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        t[i] = alphabet[rng() % (sizeof alphabet - 1)];
    return t;
}

QByteArray moviesAnswer()
{
    std::mt19937 rng(20240501);
    QByteArray out;
    out.reserve(qsizetype(movieCount) * 380);
    out += '[';
    for (int i = 0; i < movieCount; ++i) {
        if (i)
            out += ',';
        const QByteArray id = QByteArray::number(100000 + i);
        const QByteArray category = QByteArray::number(1 + int(rng() % 250));
        const bool idAsText = rng() % 2;
        QByteArray rating;
        switch (rng() % 10) {
        case 0: case 1: rating = "\"\""; break;
        case 2: case 3: rating = QByteArray::number(double(rng() % 100) / 10.0, 'g', 3); break;
        case 4: rating = "null"; break;
        default: rating = "\"" + QByteArray::number(double(rng() % 100) / 10.0, 'f', 1) + "\""; break;
        }
        const bool arabic = rng() % 10 == 0;
        out += "{\"num\":" + QByteArray::number(i + 1);
        out += ",\"name\":\"" + name(rng, arabic) + '"';
        out += ",\"stream_type\":\"movie\"";
        out += ",\"stream_id\":" + (idAsText ? '"' + id + '"' : id);
        out += ",\"stream_icon\":\"https:\\/\\/image.tmdb.org\\/t\\/p\\/w600_and_h900_bestv2\\/"
            + token(rng, 27) + ".jpg\"";
        out += ",\"rating\":" + rating;
        out += ",\"rating_5based\":" + QByteArray::number(double(rng() % 50) / 10.0, 'g', 2);
        out += ",\"added\":\"" + QByteArray::number(1500000000 + int(rng() % 200000000)) + '"';
        out += ",\"is_adult\":\"0\"";
        out += ",\"category_id\":\"" + category + '"';
        out += ",\"category_ids\":[" + category + ']';
        out += ",\"container_extension\":\"" + QByteArray(extensions[rng() % std::size(extensions)]) + '"';
        out += ",\"custom_sid\":\"\"";
        out += ",\"direct_source\":\"\"";
        out += ",\"tmdb\":\"" + QByteArray::number(int(rng() % 900000)) + "\"";
        out += ",\"trailer\":\"\"}";
    }
    out += ']';
    return out;
}

QByteArray channelsAnswer()
{
    std::mt19937 rng(7);
    QByteArray out;
    out += '[';
    for (int i = 0; i < channelCount; ++i) {
        if (i)
            out += ',';
        const bool arabic = rng() % 10 == 0;
        out += "{\"num\":" + QByteArray::number(i + 1);
        out += ",\"name\":\"" + name(rng, arabic) + " HD\"";
        out += ",\"stream_type\":\"live\"";
        out += ",\"stream_id\":" + QByteArray::number(5000 + i);
        out += ",\"stream_icon\":\"http:\\/\\/logos.example.net\\/ch\\/" + token(rng, 12) + ".png\"";
        out += ",\"epg_channel_id\":\"" + token(rng, 8) + ".tv\"";
        out += ",\"added\":\"" + QByteArray::number(1500000000 + int(rng() % 200000000)) + '"';
        out += ",\"is_adult\":\"0\"";
        out += ",\"category_id\":\"" + QByteArray::number(1 + int(rng() % 60)) + '"';
        out += ",\"custom_sid\":\"\",\"tv_archive\":0,\"direct_source\":\"\",\"tv_archive_duration\":0}";
    }
    out += ']';
    return out;
}

// Milliseconds of CPU time of this thread (user and system, page faults included). The
// machines we measure on are shared, so wall-clock time mostly measures the neighbours;
// both sides of the ratio are measured the same way.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Page faults of this thread so far (each first touch of fresh memory is one; on some virtual
// machines they make up much of the decoders' time).
long threadPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Microseconds of CPU time a first touch of a fresh 4 KB page costs on this machine (a fraction
// of a microsecond on bare metal, far more on some virtual machines).
double pageFaultUs()
{
    constexpr size_t bytes = size_t(16) << 20;
    std::vector<double> us;
    for (int r = 0; r < 3; ++r) {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return 0;
        volatile char* pages = static_cast<char*>(memory);
        const double cpu = threadCpuMs();
        for (size_t at = 0; at < bytes; at += 4096)
            pages[at] = 1;
        us.push_back((threadCpuMs() - cpu) * 1e3 / double(bytes / 4096));
        munmap(memory, bytes);
    }
    return bench::median(us);
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A fresh, unshared copy of the body, as the network layer hands it over.
QByteArray freshCopy(const QByteArray& body)
{
    return QByteArray(body.constData(), body.size());
}

int benchDecode(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    // simdjson picks its kernel for this CPU at run time: the DOM parse runs on it, and so do
    // the list decoders (their scan, their unescaping and their own walk, which is compiled for
    // each kernel).
    const std::string parseKernel = simdjson::get_active_implementation()->name();
    const std::string decodeKernel = listDecoderKernel();
    if (decodeKernel != parseKernel)
        std::printf("warning: the list decoders run on the %s kernel, the parse on %s\n",
                    decodeKernel.c_str(), parseKernel.c_str());

    const QByteArray movies = moviesAnswer();
    const QByteArray channels = channelsAnswer();
    std::printf("answers: %d movies in %.1f MB (%.0f bytes each), %d channels in %.1f MB\n", movieCount,
                movies.size() / 1e6, double(movies.size()) / movieCount, channelCount, channels.size() / 1e6);

    // The floor, simdjson's DOM parse (parser reused and warm), and ours, bytes to records the
    // whole way, alternate in each round so that both meet the same machine.
    const simdjson::padded_string padded(movies.constData(), size_t(movies.size()));
    simdjson::dom::parser dom;
    std::vector<double> parseMs, parseWallMs, decodeMs, decodeWallMs, channelMs;
    std::vector<double> parseFaultCounts, decodeFaultCounts;
    qsizetype decoded = 0;
    for (int r = 0; r < runs + 1; ++r) {
        QElapsedTimer t;
        t.start();
        long faults = threadPageFaults();
        double cpu = threadCpuMs();
        simdjson::dom::element root;
        if (dom.parse(padded).get(root)) {
            std::fprintf(stderr, "decode: the generated answer does not parse\n");
            return 1;
        }
        const double parseCpu = threadCpuMs() - cpu;
        const long parseFaults = threadPageFaults() - faults;
        const double parseWall = t.nsecsElapsed() / 1e6;

        QByteArray input = freshCopy(movies);
        t.start();
        faults = threadPageFaults();
        cpu = threadCpuMs();
        QList<VodStream> list = decodeVodStreams(std::move(input));
        const double decodeCpu = threadCpuMs() - cpu;
        const long decodeFaults = threadPageFaults() - faults;
        const double decodeWall = t.nsecsElapsed() / 1e6;
        decoded = list.size();

        QByteArray live = freshCopy(channels);
        cpu = threadCpuMs();
        QList<LiveStream> liveList = decodeLiveStreams(std::move(live));
        const double channelCpu = threadCpuMs() - cpu;
        if (liveList.size() != channelCount) {
            std::fprintf(stderr, "decode: %lld channels decoded\n", qlonglong(liveList.size()));
            return 1;
        }
        if (r == 0)
            continue; // the first round sizes both parsers
        parseMs.push_back(parseCpu);
        parseFaultCounts.push_back(double(parseFaults));
        decodeFaultCounts.push_back(double(decodeFaults));
        parseWallMs.push_back(parseWall);
        decodeMs.push_back(decodeCpu);
        decodeWallMs.push_back(decodeWall);
        channelMs.push_back(channelCpu);
    }
    dom = simdjson::dom::parser(); // give its memory back before measuring ours

    if (decoded != movieCount) {
        std::fprintf(stderr, "decode: %lld movies decoded\n", qlonglong(decoded));
        return 1;
    }

    // Memory held by the kept records (the body and the parser are gone by then).
    malloc_trim(0);
    const size_t before = heapInUse();
    QList<VodStream> kept = decodeVodStreams(freshCopy(movies));
    const size_t after = heapInUse();
    const double bytesPerMovie = (double(after) - double(before)) / double(kept.size());

    const double parse = bench::median(parseMs);
    const double ours = bench::median(decodeMs);
    std::printf("simdjson DOM parse: median %.1f ms CPU (%.1f ms wall) over %d runs\n", parse,
                bench::median(parseWallMs), runs);
    std::printf("decodeVodStreams: median %.1f ms CPU (%.1f ms wall) over %d runs (%.0f MB/s)\n", ours,
                bench::median(decodeWallMs), runs, movies.size() / 1e6 / (ours / 1e3));
    const double faultUs = pageFaultUs();
    std::printf("page faults: median %.0f in the parse, %.0f in decodeVodStreams (%.1f us each here: "
                "%.0f ms of the decode)\n",
                bench::median(parseFaultCounts), bench::median(decodeFaultCounts), faultUs,
                bench::median(decodeFaultCounts) * faultUs / 1e3);
    std::printf("decodeLiveStreams (%d channels): median %.1f ms CPU\n", channelCount, bench::median(channelMs));
    std::printf("memory: %.1f MB held by %lld movies\n", (double(after) - double(before)) / 1e6,
                qlonglong(kept.size()));
    std::printf("decode-150k-movies-ms: %.0f\n", ours);
    std::printf("decode-ratio-to-parse: %.2f\n", ours / parse);
    std::printf("bytes-per-movie: %.0f\n", bytesPerMovie);
    std::printf("decode-kernel: %s\n", decodeKernel.c_str());
    std::printf("parse-kernel: %s\n", parseKernel.c_str());
    return 0;
}

} // namespace

CORVEL_BENCH("decode", "Xtream list decoding: 150k movies to records, against simdjson's DOM parse", benchDecode);
