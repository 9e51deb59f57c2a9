// Simulated annealing (OP3) on the linear-dewatering example, run as a user runs it from the
// feasible strategy of STIR.DAT (every well at its largest extraction), against the optimum of
// the example's linear programme: its best feasible strategy must come within 3 % of the least
// withdrawal.
#include <gtest/gtest.h>

#include <filesystem>

#include "examples/example_run.h"
#include "examples/linear_dewatering_lp.h"

namespace fs = std::filesystem;

namespace valto::test {
namespace {

const fs::path kProgram = VALTO_TEST_PROGRAM_DIR;
const fs::path kExample = fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering";

TEST(LinearDewateringOp3, BestFeasibleStrategyIsWithinThreePercentOfTheLinearOptimum) {
    const LpOptimum lp = linearOptimum(kExample, kProgram);
    ASSERT_TRUE(lp.optimal) << lp.status;

    TempDir dir;
    const ProcessResult r = runExampleFolder(dir, kExample, kProgram, "STIMULI_OP3.DAT", "op2-op3");
    ASSERT_EQ(r.status, 0) << readText(dir / "stderr.txt");

    const fs::path work = dir / "data" / "SOWORK";
    const double best = bestFeasibleObjective(readText(work / "STIR_OBJ.OUT"));
    std::cout << "LP optimum " << lp.objective << ", OP3 best feasible " << best << " ("
              << 100.0 * (best - lp.objective) / lp.objective << " % above)\n";
    EXPECT_GE(best, lp.objective * (1 - 1e-6)) << "a strategy beat the linear optimum";
    EXPECT_LE(best, lp.objective * 1.03);
    // The report is that of the best strategy.
    const std::string report = readText(work / "HO.out");
    const size_t at = report.find("Objective Value:\t");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(report.substr(at + 17)), best, 1e-6 * best);
}

}  // namespace
}  // namespace valto::test
