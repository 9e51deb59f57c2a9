// The linear programme of examples/linear-dewatering against the flow simulator itself: the
// optimal rates, simulated, meet the head bounds with at least one bound active, and the heads
// respond linearly to the rates, which is what makes the programme's optimum the problem's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "examples/example_problem.h"
#include "examples/linear_dewatering_lp.h"
#include "heuristics/ga_settings.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto::test {
namespace {

const fs::path kProgram = VALTO_TEST_PROGRAM_DIR;
const fs::path kExample = fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering";

// Heads are compared within 1e-5 m, the tolerance the engine allows on a state-variable bound.
// The model's solver closes at 1e-6 m and the simulator writes ten significant digits, so the
// simulated heads carry errors of about 1e-6 m.
constexpr double kHeadTolerance = 1e-5;

class LinearDewateringTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch_ = std::make_unique<TempDir>();
        problem_ = std::make_unique<LinearProblem>(
            readLinearProblem(kExample, kProgram, scratch_->path()));
        response_ =
            std::make_unique<ResponseModel>(responseModel(*problem_, kProgram, scratch_->path()));
    }
    static void TearDownTestSuite() {
        response_.reset();
        problem_.reset();
        scratch_.reset();
    }
    std::vector<double> simulate(const std::vector<double>& rates) {
        return simulateHeads(*problem_, kProgram, scratch_->path(), rates);
    }

    static inline std::unique_ptr<TempDir> scratch_;
    static inline std::unique_ptr<LinearProblem> problem_;
    static inline std::unique_ptr<ResponseModel> response_;
};

TEST_F(LinearDewateringTest, OptimalRatesMeetEveryHeadBoundWhenSimulatedWithSomeBoundActive) {
    // The whole path the optimizer tests take: reading, response model, programme.
    const LpOptimum lp = linearOptimum(kExample, kProgram);
    ASSERT_TRUE(lp.optimal) << lp.status;
    const size_t nb = problem_->blockCells.size();
    ASSERT_EQ(lp.rates.size(), nb);

    std::printf("LP optimum of linear-dewatering: objective %.3f (total withdrawal, m3/d)\n",
                lp.objective);
    for (size_t j = 0; j < nb; ++j) std::printf("  block %zu: %10.3f\n", j + 1, lp.rates[j]);

    for (size_t j = 0; j < nb; ++j) {
        EXPECT_GE(lp.rates[j], problem_->rateLower[j] - 1e-9) << "block " << j + 1;
        EXPECT_LE(lp.rates[j], problem_->rateUpper[j] + 1e-9) << "block " << j + 1;
    }
    // Dewatering takes pumping: with every block off the excavation is not dry.
    EXPECT_GT(lp.objective, 0.0);

    const std::vector<double> heads = simulate(lp.rates);
    int active = 0;
    for (size_t k = 0; k < heads.size(); ++k) {
        if (!problem_->headConstrained[k]) continue;
        std::printf("  head %zu: simulated %.6f, bound %.3f\n", k + 1, heads[k],
                    problem_->headUpper[k]);
        EXPECT_LE(heads[k], problem_->headUpper[k] + kHeadTolerance) << "location " << k + 1;
        EXPECT_GE(heads[k], problem_->headLower[k] - kHeadTolerance) << "location " << k + 1;
        EXPECT_NEAR(heads[k], lp.heads[k], kHeadTolerance) << "location " << k + 1;
        if (std::fabs(heads[k] - problem_->headUpper[k]) <= kHeadTolerance) ++active;
    }
    EXPECT_GE(active, 1) << "no head bound is active at the optimum";

    // Less withdrawal than the optimum, spread over the pumping blocks in proportion, leaves
    // some location above its bound.
    std::vector<double> less = lp.rates;
    for (double& q : less) q *= 0.99;
    const std::vector<double> lessHeads = simulate(less);
    bool violated = false;
    for (size_t k = 0; k < lessHeads.size(); ++k)
        violated |=
            problem_->headConstrained[k] && lessHeads[k] > problem_->headUpper[k] + kHeadTolerance;
    EXPECT_TRUE(violated);
}

TEST_F(LinearDewateringTest, HeadsOfWellCombinationsAreTheSuperpositionOfSingleWells) {
    struct Case {
        int blockA, blockB;  // 1-based
        double rateA, rateB;
    };
    // Pairs near and far apart, at rates other than the ones the response model was built with.
    const Case cases[] = {
        {1, 3, -800.0, -1500.0},
        {2, 6, -1999.0, -250.0},
        {4, 5, -100.0, -1200.0},
        {3, 4, -1700.0, -1700.0},
    };
    const size_t nb = problem_->blockCells.size();
    for (const Case& c : cases) {
        std::vector<double> rates(nb, 0.0);
        rates.at(static_cast<size_t>(c.blockA - 1)) = c.rateA;
        rates.at(static_cast<size_t>(c.blockB - 1)) = c.rateB;
        const std::vector<double> simulated = simulate(rates);
        const std::vector<double> predicted = response_->heads(rates);
        ASSERT_EQ(simulated.size(), predicted.size());
        for (size_t k = 0; k < simulated.size(); ++k) {
            EXPECT_NEAR(simulated[k], predicted[k], kHeadTolerance)
                << "blocks " << c.blockA << " and " << c.blockB << ", location " << k + 1;
            // The pair draws the head down: the comparison is not between two unchanged heads.
            EXPECT_LT(simulated[k], response_->h0[k] - 0.01) << "location " << k + 1;
        }
    }
}

// The genetic algorithm of GA.DAT codes each rate in L bits, 2^L levels between the bounds; the
// level at or beyond each optimal rate toward its lower bound (more pumping) gives a strategy
// that is feasible and within 2 percent of the optimum, the margin an OP2 run is held to.
TEST_F(LinearDewateringTest, RateGridOfGaDatHoldsAFeasibleStrategyWithinTwoPercentOfTheOptimum) {
    const LpOptimum lp = solveLp(*problem_, *response_);
    ASSERT_TRUE(lp.optimal) << lp.status;
    RecordingFrontEnd ui;
    Session s{ui};
    readExampleProblem(s, kExample, kProgram, scratch_->path() / "ga", "STIMULI_OP2.DAT");
    const int levels = (1 << readGaDat(s, 2).L) - 1;

    std::vector<double> grid = lp.rates;
    double objective = 0;
    for (size_t j = 0; j < grid.size(); ++j) {
        const double lo = problem_->rateLower[j], up = problem_->rateUpper[j];
        const double code = std::floor(levels * (grid[j] - lo) / (up - lo) + 1e-9);
        grid[j] = code / levels * (up - lo) + lo;
        EXPECT_LE(grid[j], lp.rates[j] + 1e-9);
        objective += problem_->weight[j] * grid[j];
    }
    const std::vector<double> heads = simulate(grid);
    for (size_t k = 0; k < heads.size(); ++k) {
        if (problem_->headConstrained[k]) {
            EXPECT_LE(heads[k], problem_->headUpper[k] + kHeadTolerance) << "location " << k + 1;
        }
    }
    EXPECT_LE(objective, 1.02 * lp.objective);
    std::printf("Best strategy on the rate grid of GA.DAT: objective %.3f (%.2f %% above)\n",
                objective, 100 * (objective / lp.objective - 1));
}

}  // namespace
}  // namespace valto::test
