// The checks a Google Benchmark benchmark makes of what it timed: that the
// program and its limit did the same work with the same result. A check that
// fails ends the repetition with its error, every later repetition of the
// same check too (the medians of the others would otherwise hide it), and
// makes the process exit with a failure; the reason goes to standard error.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace checks {

namespace detail {
// What was checked, for which argument: true while it held.
inline std::map<std::pair<std::string, int64_t>, bool>& outcomes()
{
    static std::map<std::pair<std::string, int64_t>, bool> made;
    return made;
}
} // namespace detail

// Whether any check failed in this process: its exit status.
inline bool anyFailed()
{
    for (const auto& [what, held] : detail::outcomes())
        if (!held)
            return true;
    return false;
}

// Records the outcome of the check `what` made in this repetition; false
// (and the repetition fails) when it did not hold, now or before.
inline bool holds(benchmark::State& state, const std::string& what, bool ok, const std::string& why)
{
    auto [at, first] = detail::outcomes().try_emplace({what, state.range(0)}, ok);
    if (!first && !at->second) {
        state.SkipWithError(("failed earlier: " + why).c_str());
        return false;
    }
    if (ok)
        return true;
    at->second = false;
    std::fprintf(stderr, "check failed: %s (argument %lld): %s\n", what.c_str(), static_cast<long long>(state.range(0)),
                 why.c_str());
    state.SkipWithError(why.c_str());
    return false;
}

// Whether `what` failed in an earlier repetition; this one then fails too,
// before it times anything.
inline bool failedBefore(benchmark::State& state, const std::string& what)
{
    const auto at = detail::outcomes().find({what, state.range(0)});
    if (at == detail::outcomes().end() || at->second)
        return false;
    state.SkipWithError(("failed earlier: " + what).c_str());
    return true;
}

// The check `what`, made once per argument (`check()` gives whether it
// holds); repetitions after the first take its outcome.
template <typename Check>
bool once(benchmark::State& state, const std::string& what, Check&& check, const std::string& why)
{
    const auto at = detail::outcomes().find({what, state.range(0)});
    if (at != detail::outcomes().end())
        return at->second || !failedBefore(state, what);
    return holds(state, what, check(), why);
}

} // namespace checks
