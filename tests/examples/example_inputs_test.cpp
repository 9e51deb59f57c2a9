// The OP2 inputs of the example data folders as the engine reads them: GA.DAT is accepted, the
// number of simulations of STIMULI_OP2.DAT fits whole generations of GA.DAT, and STIR.DAT holds
// complete rows of strategies within the rate bounds of the problem.
#include <gtest/gtest.h>

#include "examples/example_problem.h"
#include "formats/stir_file.h"
#include "heuristics/ga_settings.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto::test {
namespace {

const fs::path kExamples = fs::path(VALTO_SOURCE_DIR) / "examples";

class ExampleInputs : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        readExampleProblem(s_, kExamples / GetParam(), VALTO_TEST_PROGRAM_DIR, dir_ / "data",
                           "STIMULI_OP2.DAT");
    }
    TempDir dir_;
    RecordingFrontEnd ui_;
    Session s_{ui_};
};

TEST_P(ExampleInputs, GaDatIsAcceptedAndTheSimulationsMakeWholeGenerations) {
    const StimuliModel& st = s_.problem.stimuli;
    ASSERT_EQ(st.OP, 2);
    const GaSettings ga = readGaDat(s_, 2);
    EXPECT_TRUE(ui_.notices.empty()) << ui_.notices.front();
    ASSERT_GT(ga.POP, 0);
    ASSERT_GE(ga.N1, ga.POP);
    // The run's generation count and the check it must pass.
    const int generations = (st.NSIMS - st.firstSimulation - ga.N1 + 1) / ga.POP + 1;
    EXPECT_GE(generations, 2);
    EXPECT_EQ(st.firstSimulation + ga.N1 + (generations - 1) * ga.POP, st.NSIMS + 1);
}

// The examples that bring a STIR.DAT.
class ExampleStirInputs : public ExampleInputs {};

TEST_P(ExampleStirInputs, StirDatRowsAreCompleteStrategiesWithinTheRateBounds) {
    const fs::path stir = kExamples / GetParam() / "STIR.DAT";
    ASSERT_TRUE(fs::exists(stir));
    const StimuliModel& st = s_.problem.stimuli;
    const RhsModel& rhs = s_.problem.rhs;
    const StirLayout layout = stirLayout(s_.problem);
    StirReader reader(stir.string(), layout, true);
    StirRow row;
    int rows = 0;
    StirReader::Next next;
    while ((next = reader.next(row)) == StirReader::Next::Row) {
        ++rows;
        for (int p = 1; p <= st.NPER; ++p) {
            for (int b = 1; b <= st.NWB; ++b) {
                const double q = row.values[layout.index(p, b)];
                EXPECT_GE(q, rhs.WBLO(b, p) - 1e-5) << row.name << " block " << b;
                EXPECT_LE(q, rhs.WBUP(b, p) + 1e-5) << row.name << " block " << b;
            }
            for (int b = 1; b <= st.NDB; ++b) {
                const double q = row.values[layout.index(p, st.NWB + b)];
                EXPECT_GE(q, rhs.DBLO(b, p) - 1e-5) << row.name << " diversion " << b;
                EXPECT_LE(q, rhs.DBUP(b, p) + 1e-5) << row.name << " diversion " << b;
            }
        }
    }
    EXPECT_EQ(next, StirReader::Next::End) << "a short row after " << rows << " rows";
    EXPECT_GE(rows, 1);
    // Generation 1 of initial population option 1 is these rows completed up to N1.
    EXPECT_LE(rows, readGaDat(s_, 2).N1);
}

std::string testName(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleInputs,
                         ::testing::Values("confined-30x30", "river-stream-2layer",
                                           "linear-dewatering"),
                         testName);
INSTANTIATE_TEST_SUITE_P(Examples, ExampleStirInputs,
                         ::testing::Values("confined-30x30", "river-stream-2layer"), testName);

}  // namespace
}  // namespace valto::test
