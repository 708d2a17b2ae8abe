// How every benchmark here is registered.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace registration {

// Fixed iteration counts, so that every repetition is short and many of
// them can be interleaved with the limit's.
inline void add(const char* name, void (*function)(benchmark::State&), int64_t argument, int64_t iterations)
{
    benchmark::RegisterBenchmark(name, function)
        ->Arg(argument)
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace registration
