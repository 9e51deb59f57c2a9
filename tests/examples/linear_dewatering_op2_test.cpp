// The genetic algorithm (OP2) on the linear-dewatering example, run as a user runs it, against
// the optimum of the example's linear programme: its best feasible strategy must come within 2 %
// of the least withdrawal.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "examples/example_run.h"
#include "examples/linear_dewatering_lp.h"

namespace fs = std::filesystem;

namespace valto::test {
namespace {

const fs::path kProgram = VALTO_TEST_PROGRAM_DIR;
const fs::path kExample = fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering";

TEST(LinearDewateringOp2, BestFeasibleStrategyIsWithinTwoPercentOfTheLinearOptimum) {
    const LpOptimum lp = linearOptimum(kExample, kProgram);
    ASSERT_TRUE(lp.optimal) << lp.status;

    TempDir dir;
    const ProcessResult r = runExampleFolder(dir, kExample, kProgram, "STIMULI_OP2.DAT", "op2-op3");
    ASSERT_EQ(r.status, 0) << readText(dir / "stderr.txt");

    const double best = bestFeasibleObjective(readText(dir / "data" / "SOWORK" / "STIR_OBJ.OUT"));
    std::cout << "LP optimum " << lp.objective << ", OP2 best feasible " << best << " ("
              << 100.0 * (best - lp.objective) / lp.objective << " % above)\n";
    EXPECT_GE(best, lp.objective * (1 - 1e-6)) << "a strategy beat the linear optimum";
    EXPECT_LE(best, lp.objective * 1.02);
}

}  // namespace
}  // namespace valto::test
