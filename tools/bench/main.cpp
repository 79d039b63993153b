/*
 * Picks a benchmark by its first argument from a name-keyed table that BenchRegistration objects
 * fill before the lookup.
 */
#include "bench_registry.h"

#include "allocator_tuning.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

std::map<std::string, std::pair<const char*, BenchMain>>& registry()
{
    // Built on first call, so registrations running during static initialisation, in whatever
    // order, find it constructed.
    static std::map<std::string, std::pair<const char*, BenchMain>> benches;
    return benches;
}

} // namespace

BenchRegistration::BenchRegistration(const char* name, const char* summary, BenchMain main)
{
    // A repeated name replaces the earlier entry; summary is kept as a pointer and must stay
    // valid.
    registry()[name] = {summary, main};
}

int main(int argc, char** argv)
{
    // As the program does, so that memory and timing figures are the program's.
    tuneAllocator();
    // The benchmark sees its own name as argv[0]: three arguments here become two there.
    if (argc >= 2) {
        auto it = registry().find(argv[1]);
        if (it != registry().end())
            return it->second.second(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "usage: corvel-bench <benchmark> [options]\n\nbenchmarks:\n");
    for (const auto& [name, entry] : registry())
        std::fprintf(stderr, "  %-14s %s\n", name.c_str(), entry.first);
    return 2;
}
