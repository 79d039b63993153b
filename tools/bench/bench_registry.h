#pragma once

// Each benchmark registers one subcommand of corvel-bench. A benchmark makes its own
// application object, prints its figures last as "name: value" lines and returns the exit code.
using BenchMain = int (*)(int argc, char** argv);

struct BenchRegistration
{
    BenchRegistration(const char* name, const char* summary, BenchMain main);
};

#define CORVEL_BENCH(name, summary, function) \
    static const BenchRegistration benchRegistration_##function(name, summary, function)
