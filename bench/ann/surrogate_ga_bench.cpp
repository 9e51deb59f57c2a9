// The genetic algorithm on the networks as a cycle of OP4 runs it on the confined example (6
// pumping blocks, 12 heads and 2 gradients: 14 networks of 4 hidden nodes): 100 generations of
// 100 children, each repaired and evaluated on the networks. Reported per 1000 children, beside
// the predictions alone for the same children, so that the cost around the predictions shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "ann/surrogate.h"
#include "ann/surrogate_ga.h"
#include "core/front_end.h"
#include "engine/session.h"
#include "examples/example_problem.h"
#include "heuristics/ga_settings.h"
#include "input/problem.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

// Bundles the confined example as the surrogate GA sees it, and the members must stay in this
// order: `silent` is declared before `s` because `s` is built with a reference to it, and members
// are initialized in declaration order.
struct ConfinedProblem {
    SilentFrontEnd silent;
    Session s{silent};
    fs::path folder;
    std::unique_ptr<Surrogate> sur;
    SurrogateGa ga;
    EvaluationState e;
    std::vector<std::vector<double>> seeds;

    ConfinedProblem() {
        // The process id in the folder name keeps concurrent benchmark processes apart, and
        // `remove_all` clears anything a previous process with the same id left behind.
        folder = fs::temp_directory_path() / ("valto_ga_bench_" + std::to_string(getpid()));
        fs::remove_all(folder);
        const fs::path example = fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30";
        test::readExampleProblem(s, example, folder, folder, "STIMULI_OP4.DAT");
        // `overwrite_existing` lets the copy replace a GA.DAT that is already in the folder
        // instead of failing.
        fs::copy_file(example / "GA_OP4.DAT", folder / "GA.DAT",
                      fs::copy_options::overwrite_existing);
        ga.ga = readGaDat(s, 4);
        // Forcing 100 children and 100 generations makes each iteration 10,000 children, which is
        // the 10 thousand the counters below divide by.
        ga.ga.POP = 100;
        ga.ga.maxGenerations = 100;
        e.penaltyCoefficient = ga.ga.C;

        const StirLayout layout = stirLayout(s.problem);
        // N is the decision variables per period times the periods; it is the input count for both
        // the links and `randomWeights`.
        const int N = layout.dvPerPeriod() * layout.nper;
        Mat<int> links = fullLinks(N, 4);
        DecisionRanges ranges;
        const StimuliModel& st = s.problem.stimuli;
        // Bounds come from period 1 only, with one entry per pumping block, so `ranges` has NWB
        // entries.
        for (int j = 1; j <= st.NWB; ++j) {
            ranges.lo.push_back(s.problem.rhs.WBLO(j, 1));
            ranges.up.push_back(s.problem.rhs.WBUP(j, 1));
        }
        sur = std::make_unique<Surrogate>(layout, neededColumns(s.problem, layout), links, ranges,
                                          false);
        Random random;
        random.seed(7);
        // Weights are random from a fixed seed and nothing is trained, so each process predicts
        // the same values; the cost is what is measured, not the accuracy.
        for (Surrogate::Entry& entry : sur->entries()) {
            entry.net.randomWeights(random, N);
            entry.out = scaleFor(90, 100);
            entry.trained = true;
        }
        // Ten strategies are drawn uniformly within each block's period-1 bounds. Both benchmarks
        // use them.
        for (int k = 0; k < 10; ++k) {
            std::vector<double> x(static_cast<size_t>(st.NWB));
            for (int j = 1; j <= st.NWB; ++j)
                x[static_cast<size_t>(j - 1)] =
                    random.uniform(s.problem.rhs.WBLO(j, 1), s.problem.rhs.WBUP(j, 1));
            seeds.push_back(x);
        }
    }
    ~ConfinedProblem() { fs::remove_all(folder); }
};

void BM_SurrogateGaConfined(benchmark::State& state) {
    ConfinedProblem p;
    // The session's generator is seeded once, before the loop, so later iterations continue the
    // stream rather than repeat the first one.
    p.s.random.seed(2000);
    for (auto _ : state) {
        p.ga.initialized = false;
        runSurrogateGa(p.s, p.ga, *p.sur, p.e, p.s.heuristics.repair, {3, 1, 1, 0}, p.seeds);
        benchmark::DoNotOptimize(p.ga.best.objective);
    }
    // Each iteration is 100 x 100 / 1000 = 10 thousand children. The rate flag scales this by the
    // iteration count over the elapsed time, and `kInvert` turns the result into time per thousand
    // children.
    state.counters["per 1000 children (ms)"] =
        benchmark::Counter(100.0 * 100.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
// Process CPU time also counts work done on threads other than the benchmark's.
BENCHMARK(BM_SurrogateGaConfined)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The predictions alone of the same number of children.
void BM_PredictionsConfined(benchmark::State& state) {
    ConfinedProblem p;
    const StirLayout layout = stirLayout(p.s.problem);
    // Each row is zero except its first NWB values, which are copied from the seeds in turn (row k
    // takes seed k % 10).
    std::vector<std::vector<double>> rows(100, std::vector<double>(layout.valuesPerRow(), 0.0));
    for (size_t k = 0; k < rows.size(); ++k)
        for (size_t j = 0; j < p.seeds[0].size(); ++j) rows[k][j] = p.seeds[k % 10][j];
    for (auto _ : state) {
        for (int generation = 0; generation < 100; ++generation)
            for (auto& row : rows) p.sur->predict(row);
        benchmark::DoNotOptimize(rows[0].back());
    }
    state.counters["per 1000 children (ms)"] =
        benchmark::Counter(100.0 * 100.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_PredictionsConfined)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace valto
