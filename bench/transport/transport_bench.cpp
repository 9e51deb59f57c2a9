// Wall time and transport steps of a 100 x 100 x 1 model with 3 species over 2 years.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "benchmark_problem.h"
#include "transport/simulation.h"

namespace valto::transport::test {
namespace {

// Returns the step count from the last "END OF RUN:" line of the listing, or 0 if there is no such
// line.
int transportSteps(const TempFolder& folder) {
    std::istringstream listing(folder.read("MT3DMS.OUT"));
    std::string line;
    int steps = 0;
    while (std::getline(listing, line))
        if (line.find("END OF RUN:") != std::string::npos)
            std::sscanf(line.c_str(), " END OF RUN: %d", &steps);
    return steps;
}

// Returns the largest absolute discrepancy over all species lines of the status file. Lines that
// do not yield both numbers are skipped, and the result is 0 when no line matches.
double largestDiscrepancy(const TempFolder& folder) {
    std::istringstream status(folder.read("MT3DSTAT.$$$"));
    std::string line;
    double largest = 0;
    while (std::getline(status, line)) {
        int species;
        double d;
        if (std::sscanf(line.c_str(), "Species %d mass balance discrepancy: %lf", &species, &d) ==
            2)
            largest = std::max(largest, std::fabs(d));
    }
    return largest;
}

void runScheme(benchmark::State& state) {
    const int mixelm = static_cast<int>(state.range(0));
    RunOptions options;
    // A nonzero second argument sets the direct-solver limit to 100 x 100 = 10,000 cells, which
    // covers the whole grid.
    options.directSolverCells = state.range(1) ? kSide * kSide : 0;
    TempFolder folder;
    // The problem is written once. Each iteration replays its answers through a fresh stream,
    // because a run consumes the stream it reads.
    const std::string answers = benchmarkProblem(mixelm).writeTo(folder.path());
    int steps = 0;
    double discrepancy = 0;
    for (auto _ : state) {
        std::istringstream in(answers);
        std::ostringstream errors;
        if (runTransport(in, folder.path(), errors, options) != 0)
            state.SkipWithError(errors.str().c_str());
        steps = transportSteps(folder);
        discrepancy = largestDiscrepancy(folder);
    }
    state.counters["transport_steps"] = steps;
    state.counters["discrepancy_percent"] = discrepancy;
    state.SetLabel(std::string(mixelm == 0 ? "implicit FD" : "explicit TVD") + ", " +
                   (options.directSolverCells > 0 ? "sparse LU" : "BiCGSTAB+ILUT"));
}

// The product gives four cases: MIXELM 0 or -1, each with the direct solver on or off. Each case
// runs once and is timed by wall clock.
BENCHMARK(runScheme)
    ->ArgsProduct({{0, -1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace valto::transport::test

BENCHMARK_MAIN();
