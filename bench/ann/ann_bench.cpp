// Training one network (20 inputs, 10 hidden nodes) on 500 strategies for 5000 epochs, and the
// predictions of 12 such networks that a genetic algorithm of 100 generations x 100 children
// asks for.
#include <benchmark/benchmark.h>

#include "ann/network.h"
#include "ann/surrogate.h"

namespace valto {
namespace {

constexpr int kInputs = 20;
constexpr int kHidden = 10;

Mat<int> allLinks() {
    Mat<int> links(1, kInputs + 1, 1, kHidden, "links");
    for (int i = 1; i <= kInputs + 1; ++i)
        for (int h = 1; h <= kHidden; ++h) links(i, h) = 1;
    return links;
}

// A smooth target of the scaled inputs, in -0.8..0.8.
ExampleSet examples(int count, Random& random) {
    ExampleSet set;
    set.inputs.resize(count, kInputs + 1);
    set.targets.resize(count);
    for (int r = 0; r < count; ++r) {
        double sum = 0;
        for (int i = 0; i < kInputs; ++i) {
            set.inputs(r, i) = random.uniform(-0.8, 0.8);
            sum += (i % 3 - 1) * 0.05 * set.inputs(r, i);
        }
        set.inputs(r, kInputs) = 1.0;
        set.targets(r) = std::tanh(sum);
    }
    return set;
}

// One session of 5000 iterations, each over the whole training set (400 of the 500 strategies),
// with the RMS of the training set after every step as the training does it.
void BM_TrainOneNetwork(benchmark::State& state) {
    Random random;
    random.seed(2000);
    const ExampleSet set = examples(500, random);
    TrainingSettings st;
    st.iterations = 5000;
    st.sessions = 1;
    st.smallestChange = 0;
    st.acceptableTestRms = 0;
    st.trainingPercent = 80;
    st.epochSize = 400;
    for (auto _ : state) {
        Network net(allLinks());
        net.randomWeights(random, kInputs);
        Eigen::VectorXd rates = Eigen::VectorXd::Constant(net.parameters(), 0.1);
        const TrainingReport r = trainNetwork(net, set, Scale{}, st, random, rates, kInputs, 1, 1);
        benchmark::DoNotOptimize(r.learnRms);
    }
}
BENCHMARK(BM_TrainOneNetwork)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 generations x 100 children, each child's state variables predicted by 12 networks.
void BM_PredictTwelveNetworks(benchmark::State& state) {
    StirLayout layout;
    layout.nper = 1;
    layout.pumpingBlocks = kInputs;
    layout.svCounts[static_cast<int>(SvKind::Head)] = 12;
    std::vector<SvColumn> columns;
    for (int j = 1; j <= 12; ++j)
        columns.push_back({1, j, 1, layout.svIndex(1, SvKind::Head) + static_cast<size_t>(j - 1)});
    DecisionRanges ranges{std::vector<double>(kInputs, -2000.0), std::vector<double>(kInputs, 0.0)};
    Surrogate sur(layout, columns, allLinks(), ranges, false);
    Random random;
    random.seed(7);
    for (Surrogate::Entry& e : sur.entries()) {
        e.net.randomWeights(random, kInputs);
        e.out = scaleFor(90, 100);
        e.trained = true;
    }
    std::vector<std::vector<double>> rows(100, std::vector<double>(layout.valuesPerRow(), 0.0));
    for (auto& row : rows)
        for (int d = 0; d < kInputs; ++d) row[static_cast<size_t>(d)] = random.uniform(-2000, 0);
    for (auto _ : state) {
        for (int generation = 0; generation < 100; ++generation)
            for (auto& row : rows) sur.predict(row);
        benchmark::DoNotOptimize(rows[0][kInputs]);
    }
    state.counters["per 1000 predictions (ms)"] =
        benchmark::Counter(100.0 * 100.0 / 1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_PredictTwelveNetworks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace valto

BENCHMARK_MAIN();
