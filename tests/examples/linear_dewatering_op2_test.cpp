// The genetic algorithm (OP2) on the linear-dewatering example, run as a user runs it, against
// the optimum of the example's linear programme: its best feasible strategy must come within 2 %
// of the least withdrawal.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sstream>

#include "core/process.h"
#include "examples/linear_dewatering_lp.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto::test {
namespace {

const fs::path kProgram = VALTO_TEST_PROGRAM_DIR;
const fs::path kExample = fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering";

// The smallest objective of a feasible strategy in an objective list (name, objective, flag).
double bestFeasible(const std::string& list) {
    double best = std::numeric_limits<double>::infinity();
    std::istringstream in(list);
    std::string name;
    double objective = 0;
    int feasible = 0;
    while (in >> name >> objective >> feasible)
        if (feasible == 1 && objective < best) best = objective;
    return best;
}

TEST(LinearDewateringOp2, BestFeasibleStrategyIsWithinTwoPercentOfTheLinearOptimum) {
    const LpOptimum lp = linearOptimum(kExample, kProgram);
    ASSERT_TRUE(lp.optimal) << lp.status;

    // A program folder of its own, without a configuration file: the built-in settings (seed
    // option 0) make the run the same every time.
    TempDir dir;
    const fs::path program = dir / "program";
    fs::create_directories(program);
    for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
        fs::create_symlink(kProgram / name, program / name);
    const fs::path data = dir / "data";
    fs::copy(kExample, data, fs::copy_options::recursive);
    fs::copy_file(data / "STIMULI_OP2.DAT", data / "STIMULI.DAT",
                  fs::copy_options::overwrite_existing);

    const ProcessResult r =
        runProgram((program / "valto").string(),
                   {"--program-folder", program.string(), "--data", data.string(), "op2-op3"},
                   dir.str(), {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    ASSERT_EQ(r.status, 0) << readText(dir / "stderr.txt");

    const double best = bestFeasible(readText(data / "SOWORK" / "STIR_OBJ.OUT"));
    std::cout << "LP optimum " << lp.objective << ", OP2 best feasible " << best << " ("
              << 100.0 * (best - lp.objective) / lp.objective << " % above)\n";
    EXPECT_GE(best, lp.objective * (1 - 1e-6)) << "a strategy beat the linear optimum";
    EXPECT_LE(best, lp.objective * 1.02);
}

}  // namespace
}  // namespace valto::test
