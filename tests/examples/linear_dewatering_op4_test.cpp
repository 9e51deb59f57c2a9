// OP4 (networks in place of the simulators, cycle after cycle in a tube around the best strategy)
// on the linear-dewatering example, run as a user runs it: its best simulated feasible strategy
// must come within 2 % of the linear optimum with at most 300 real simulations, the strategy of
// STIR.DAT included.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "examples/example_run.h"
#include "examples/linear_dewatering_lp.h"

namespace fs = std::filesystem;

namespace valto::test {
namespace {

const fs::path kProgram = VALTO_TEST_PROGRAM_DIR;
const fs::path kExample = fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering";

int lines(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) ++n;
    return n;
}

TEST(LinearDewateringOp4, ReachesTheLinearOptimumWithinTwoPercentInAtMost300Simulations) {
    const LpOptimum lp = linearOptimum(kExample, kProgram);
    ASSERT_TRUE(lp.optimal) << lp.status;

    TempDir dir;
    // The example with GA.DAT in the form OP4 reads, as its README tells.
    const fs::path example = dir / "example";
    fs::copy(kExample, example, fs::copy_options::recursive);
    fs::copy_file(example / "GA_OP4.DAT", example / "GA.DAT", fs::copy_options::overwrite_existing);
    const ProcessResult r = runExampleFolder(dir, example, kProgram, "STIMULI_OP4.DAT", "op4");
    ASSERT_EQ(r.status, 0) << readText(dir / "stderr.txt");

    // STIR_OBJ.OUT lists every simulated strategy: STIR.DAT's, the cycles' new, gradient and
    // verification simulations.
    const std::string objectives = readText(dir / "data" / "SOWORK" / "STIR_OBJ.OUT");
    const int simulations = lines(objectives);
    const double best = bestFeasibleObjective(objectives);
    std::cout << "LP optimum " << lp.objective << ", OP4 best feasible " << best << " ("
              << 100.0 * (best - lp.objective) / lp.objective << " % above) after " << simulations
              << " simulations\n";
    EXPECT_LE(simulations, 300);
    EXPECT_GT(simulations, 1);
    EXPECT_GE(best, lp.objective * (1 - 1e-6)) << "a strategy beat the linear optimum";
    EXPECT_LE(best, lp.objective * 1.02);
}

}  // namespace
}  // namespace valto::test
