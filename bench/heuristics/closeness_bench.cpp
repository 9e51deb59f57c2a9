// One closeness test of a candidate against 10,000 recorded strategies of 50 decision
// variables in 12 stress periods, the size at which the near-strategy search of tabu search
// must stay well below one simulator run. Rates are drawn uniformly over a bound range of
// 0 .. -1000 (B = 500); the tolerances are fractions of B as TS.DAT enters them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/random.h"
#include "heuristics/tabu.h"

namespace valto {
namespace {

constexpr int kStrategies = 10000, kNper = 12, kNwb = 50;
constexpr double kB = 500;

struct Recorded {
    NearStrategies near{kNper, kNwb, 0};
    std::vector<std::vector<double>> rows;
    std::vector<double> candidate;
    Recorded() {
        Random random;
        random.seed(2024);
        const auto draw = [&] {
            std::vector<double> v(kNper * kNwb);
            for (double& x : v) x = random.uniform(-1000, 0);
            return v;
        };
        for (int n = 0; n < kStrategies; ++n) {
            rows.push_back(draw());
            near.add(rows.back());
        }
        candidate = draw();
    }
};

const Recorded& recorded() {
    static const Recorded r;
    return r;
}

TabuSettings tolerances(double fraction, bool ranked) {
    TabuSettings ts;
    ts.TSFAC5 = fraction * kB;
    if (ranked) {
        ts.NTOP = 5, ts.tabuGeneration = true, ts.TSFAC1 = 0.001 * kB;
        ts.W = 25, ts.TSFAC3 = 0.05 * kB;
    }
    return ts;
}

// A candidate near no recorded strategy: every row in the index window is compared.
void BM_NearStrategySearch(benchmark::State& state) {
    const Recorded& r = recorded();
    const TabuSettings ts =
        tolerances(static_cast<double>(state.range(0)) / 100000.0, state.range(1));
    bool found = false;
    for (auto _ : state) {
        found = r.near.findNear(r.candidate, ts);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
}
// TSFAC5 = 0.00001 B (the setting without TS.DAT), 0.001 B, 0.05 B; plain and ranked groups.
BENCHMARK(BM_NearStrategySearch)
    ->Args({1, 0})
    ->Args({100, 0})
    ->Args({5000, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMicrosecond);

// The same test as an early-exit scan of every row without the index, for comparison.
void BM_EarlyExitScan(benchmark::State& state) {
    const Recorded& r = recorded();
    const double c = 0.001 * kB;
    for (auto _ : state) {
        bool found = false;
        for (const std::vector<double>& row : r.rows) {
            bool match = true;
            for (size_t i = 0; match && i < row.size(); ++i)
                match = std::fabs(row[i] - r.candidate[i]) <= c;
            if (match) {
                found = true;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_EarlyExitScan)->Unit(benchmark::kMicrosecond);

// Filling the index from 10,000 rows, as after each generation.
void BM_Rebuild(benchmark::State& state) {
    const Recorded& r = recorded();
    const TabuSettings ts = tolerances(0.001, false);
    for (auto _ : state) {
        NearStrategies near(kNper, kNwb, 0);
        for (const std::vector<double>& row : r.rows) near.add(row);
        benchmark::DoNotOptimize(near.findNear(r.candidate, ts));
    }
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace valto

BENCHMARK_MAIN();
