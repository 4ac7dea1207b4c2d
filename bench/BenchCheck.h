#pragma once

// A bench that measured nothing must not print figures that pass for a
// result: it says what went wrong and exits non-zero, so that a broken bench
// cannot read as a fast one. scripts/bench-smoke runs every bench this way.

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace benchcheck {

// Ends the run, failed, unless ok. Exits at once: a bench that failed may hold
// threads and windows whose teardown would only hide the message.
inline void require(bool ok, const char *what)
{
    if (ok)
        return;
    std::fflush(stdout);
    std::fprintf(stderr, "bench failed: %s\n", what);
    std::fflush(stderr);
    std::_Exit(2);
}

// A time that can stand under a ratio: measured, and more than nothing.
inline void requireTime(double ms, const char *what)
{
    require(ms > 0 && ms < 1e299, what);
}

// Smoke runs (LUMARO_BENCH_SMOKE set) only prove that a bench still runs and
// measures: a bench then shrinks the sizes and repetitions it does not take
// from its arguments.
inline bool smoke()
{
    return qEnvironmentVariableIsSet("LUMARO_BENCH_SMOKE");
}

// The exit status of a run that measured: 2 when its goals were missed. A
// smoke run under the sanitizers only has to measure, so it passes.
inline int goalStatus(bool met)
{
    return met || smoke() ? 0 : 2;
}

// value, or small in a smoke run.
template <typename T>
T unlessSmoke(T value, T small)
{
    return smoke() ? small : value;
}

} // namespace benchcheck
