// Wall time and transport steps of a 100 x 100 x 1 model with 3 species over 2 years.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "test_problem.h"
#include "transport/simulation.h"

namespace valto::transport::test {
namespace {

constexpr int kSide = 100;

// Uniform flow of 1 m/d along the rows through 10 m cells; a mass source in the middle of
// the western part; species 2 sorbs and decays, species 3 sorbs strongly.
Problem benchmarkProblem(int mixelm) {
    const double theta = 0.3, v = 1.0, dx = 10.0, dz = 10.0;
    Problem p;
    p.nrow = p.ncol = kSide;
    p.ncomp = 3;
    p.delr.assign(kSide, dx);
    p.delc.assign(kSide, dx);
    p.dz = dz;
    p.porosity = theta;
    p.timprs = {182.5, 365, 547.5, 730};
    // Implicit: 5-day steps; TVD: the Courant limit decides.
    p.periods = {PeriodSpec{730, 1, 1, mixelm == 0 ? 5.0 : 0.0, 100000}};
    p.adv = i10(mixelm) + f10(0.75) + i10(0) + i10(1) + "\n";
    p.dsp = constantArray(10.0) + constantArray(0.1) + constantArray(0.01) + constantArray(1e-4);
    p.ssm = " F F F F F F\n" + i10(5) + "\n" + i10(1) + "\n" + i10(1) + i10(50) + i10(20) + f10(0) +
            i10(15) + " 100 50 20\n";
    p.rct = i10(1) + i10(1) + i10(1) + i10(0) + "\n" + constantArray(1.6) + constantArray(0) +
            constantArray(0.05) + constantArray(0.5) + constantArray(0) + constantArray(0) +
            constantArray(0) + constantArray(0) + constantArray(0) + constantArray(0.002) +
            constantArray(0) + constantArray(0.002) + constantArray(0);
    p.gcg = "1 200 3 1\n1.0 1e-7 0\n";
    p.header = headerFor(1, kSide, kSide, {"CNH"});
    p.steps = {uniformColumnFlow(1, kSide, kSide, v * theta * dx * dz, dz)};
    return p;
}

int transportSteps(const TempFolder& folder) {
    std::istringstream listing(folder.read("MT3DMS.OUT"));
    std::string line;
    int steps = 0;
    while (std::getline(listing, line))
        if (line.find("END OF RUN:") != std::string::npos)
            std::sscanf(line.c_str(), " END OF RUN: %d", &steps);
    return steps;
}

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
    options.directSolverCells = state.range(1) ? kSide * kSide : 0;
    TempFolder folder;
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

BENCHMARK(runScheme)
    ->ArgsProduct({{0, -1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace valto::transport::test

BENCHMARK_MAIN();
