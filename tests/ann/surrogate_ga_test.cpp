// The genetic algorithm on the networks of the confined example: every individual it leaves
// behind carries the objective its rates have on the networks of that search, also when the
// networks changed since the search before (a search reuses the evaluations of rates it has
// seen, and must not reuse those of another search).
#include "ann/surrogate_ga.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ann/surrogate.h"
#include "examples/example_problem.h"
#include "heuristics/ga_settings.h"
#include "input/problem.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto::test {
namespace {

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SurrogateGaSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path example = fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30";
        readExampleProblem(s_, example, VALTO_TEST_PROGRAM_DIR, dir_ / "data", "STIMULI_OP4.DAT");
        fs::copy_file(example / "GA_OP4.DAT", dir_ / "data" / "GA.DAT",
                      fs::copy_options::overwrite_existing);
        run_.ga = readGaDat(s_, 4);
        run_.ga.POP = 20;
        run_.ga.maxGenerations = 15;
        e_.penaltyCoefficient = run_.ga.C;

        const StirLayout layout = stirLayout(s_.problem);
        N_ = layout.dvPerPeriod() * layout.nper;
        const StimuliModel& st = s_.problem.stimuli;
        DecisionRanges ranges;
        for (int j = 1; j <= st.NWB; ++j) {
            ranges.lo.push_back(s_.problem.rhs.WBLO(j, 1));
            ranges.up.push_back(s_.problem.rhs.WBUP(j, 1));
        }
        sur_ = std::make_unique<Surrogate>(layout, neededColumns(s_.problem, layout),
                                           fullLinks(N_, 3), ranges, false);
        Random random;
        random.seed(11);
        for (int k = 0; k < 6; ++k) {
            std::vector<double> x;
            for (int j = 1; j <= st.NWB; ++j)
                x.push_back(random.uniform(s_.problem.rhs.WBLO(j, 1), s_.problem.rhs.WBUP(j, 1)));
            seeds_.push_back(x);
        }
    }

    void drawWeights(uint32_t seed) {
        Random random;
        random.seed(seed);
        for (Surrogate::Entry& entry : sur_->entries()) {
            entry.net.randomWeights(random, N_);
            entry.out = scaleFor(90, 100);
            entry.trained = true;
        }
    }

    void search() {
        runSurrogateGa(s_, run_, *sur_, e_, s_.heuristics.repair, {3, 1, 2, 0}, seeds_);
    }

    // Every individual of the last population against a fresh evaluation of its rates.
    void expectPopulationMatchesTheNetworks() {
        ASSERT_EQ(run_.oldPop.size(), 20u);
        for (const Individual& ind : run_.oldPop) {
            EvaluationState fresh = e_;
            const Evaluation v = evaluateOnNetworks(s_, *sur_, fresh, ind, run_.ga.C);
            EXPECT_TRUE(sameBits(ind.objective, v.penalized))
                << ind.objective << " held, " << v.penalized << " on the networks";
            EXPECT_EQ(ind.feasible, v.feasibility == kFeasible ? 1 : 0);
        }
    }

    TempDir dir_;
    RecordingFrontEnd ui_;
    Session s_{ui_};
    int N_ = 0;
    std::unique_ptr<Surrogate> sur_;
    SurrogateGa run_;
    EvaluationState e_;
    std::vector<std::vector<double>> seeds_;
};

TEST_F(SurrogateGaSearch, IndividualsCarryTheirObjectiveOnTheNetworksOfTheirSearch) {
    drawWeights(7);
    search();
    expectPopulationMatchesTheNetworks();
    // Retrained networks (a later cycle): the same rates now evaluate otherwise. Without
    // generations the population is the seeds, which the first search evaluated too.
    drawWeights(8);
    run_.ga.maxGenerations = 0;
    search();
    expectPopulationMatchesTheNetworks();
    run_.ga.maxGenerations = 15;
    search();
    expectPopulationMatchesTheNetworks();
}

}  // namespace
}  // namespace valto::test
