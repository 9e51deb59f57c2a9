// OP0 of the example river-stream-2layer through the valto command line: one user-defined state
// variable extracted by userSVs.dat from the listing file, one computed by the example's user
// program, both checked against the listing of the last simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "core/process.h"
#include "formats/stir_file.h"
#include "support/example_layouts.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::readText;
using test::writeText;

// This is the folder of the built programs: valto itself and, when configured, modflw96.
const fs::path kProgram = VALTO_TEST_PROGRAM_DIR;

class UserExample : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test is skipped rather than failed when the simulator was not built.
        if (!fs::exists(kProgram / "modflw96"))
            GTEST_SKIP() << "modflw96 is not in this build (configure with VALTO_SIMULATORS=ON)";
        data_ = dir_ / "river";
        // The example is copied into the temporary folder, so the run writes its SOWORK outputs
        // there and never into the source tree.
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "river-stream-2layer", data_,
                 fs::copy_options::recursive);
        // The OP0 stimuli file is copied over STIMULI.DAT, the name the run reads, so this test
        // runs option 0.
        fs::copy_file(data_ / "STIMULI_OP0.DAT", data_ / "STIMULI.DAT",
                      fs::copy_options::overwrite_existing);
    }
    int runOp0(std::vector<std::string> options = {}) {
        // The fixed arguments are appended after the caller's options, so an option such as
        // --user-timeout comes before --data.
        options.insert(options.end(), {"--data", data_.string(), "op0-op1"});
        const ProcessResult r = runProgram((kProgram / "valto").string(), options, dir_.str(),
                                           {.stdoutPath = "out.txt", .stderrPath = "err.txt"});
        // If the program was not started, r.error explains why. Otherwise the caller gets the exit
        // status.
        EXPECT_TRUE(r.started) << r.error;
        return r.status;
    }
    test::TempDir dir_;
    fs::path data_;
};

// Rates of the last time step (the last number of a budget line), outflow counted negative,
// added over the budgets of a listing.
double netRate(const std::string& listing, const std::string& term) {
    std::istringstream in(listing);
    std::string line;
    // side stays 0 until an IN: or OUT: header is seen, so a term line before any header adds
    // nothing.
    double net = 0, side = 0;
    while (std::getline(in, line)) {
        if (line.find("IN:") != std::string::npos) side = 1;
        if (line.find("OUT:") != std::string::npos) side = -1;
        if (line.find(term + " =") == std::string::npos) continue;
        // Only the text after the last '=' is read. For example, "RIVER LEAKAGE = 4.0" under OUT:
        // subtracts 4.0. std::stod throws if that text does not start with a number.
        net += side * std::stod(line.substr(line.rfind('=') + 1));
    }
    return net;
}

TEST_F(UserExample, Op0RecordsBothUserDefinedVariablesInEveryRow) {
    ASSERT_EQ(runOp0(), 0) << readText(dir_ / "err.txt");
    const fs::path work = data_ / "SOWORK";
    const StirLayout l = test::riverStreamLayout();
    StirReader reader((work / "STIR.OUT").string(), l, true);
    std::vector<StirRow> rows;
    StirRow row;
    StirReader::Next next;
    while ((next = reader.next(row)) == StirReader::Next::Row) rows.push_back(row);
    EXPECT_EQ(next, StirReader::Next::End);
    ASSERT_EQ(rows.size(), 3u);
    // For every row, the two user-defined values of positions 2 and 3 must equal those of position
    // 1.
    for (const StirRow& r : rows)
        for (int p = 2; p <= 3; ++p)
            for (int j = 0; j < 2; ++j)
                EXPECT_EQ(r.values[l.svIndex(p, SvKind::UserDefined) + size_t(j)],
                          r.values[l.svIndex(1, SvKind::UserDefined) + size_t(j)])
                    << r.name;
    // The listing left in the result folder is that of the last strategy.
    const std::string listing = readText(work / "OP0" / "model.lst");
    // River leakage is counted as outflow, so the sign is flipped to compare a positive amount.
    const double riverOut = -netRate(listing, "RIVER LEAKAGE");
    const double streamNet = netRate(listing, "STREAM LEAKAGE");
    const size_t u = l.svIndex(1, SvKind::UserDefined);
    ASSERT_GT(riverOut, 0);
    // The comparison uses a relative tolerance of 1e-6, since the row stores the value the user
    // program computed from the same listing.
    EXPECT_NEAR(rows[2].values[u], riverOut, 1e-6 * riverOut);
    EXPECT_NEAR(rows[2].values[u + 1], streamNet, 1e-6 * std::fabs(streamNet));
    // Other pumping, other leakage.
    EXPECT_NE(rows[0].values[u], rows[1].values[u]);
    EXPECT_NE(rows[0].values[u + 1], rows[1].values[u + 1]);
    // One .ATF file is kept per strategy, named with the strategy number after
    // "streamnet.txt00000": streamnet.txt000001 to streamnet.txt000003.
    for (int q = 1; q <= 3; ++q)
        EXPECT_TRUE(fs::exists(work / "OP0" / ("streamnet.txt00000" + std::to_string(q) + ".ATF")));
}

TEST_F(UserExample, Op0StrategiesWhoseProgramFailsAreUnqualified) {
    // The example's user program is replaced by one that exits with 4. valto itself still exits 0,
    // but every strategy is marked 0 in the status file and the log names variable #2.
    writeText(data_ / "streamnet.sh", "#!/bin/sh\nexit 4\n");
    fs::permissions(data_ / "streamnet.sh", fs::perms::owner_all);
    ASSERT_EQ(runOp0(), 0) << readText(dir_ / "err.txt");
    const fs::path work = data_ / "SOWORK";
    EXPECT_EQ(readText(work / "OP0" / "Simulation_status_OP0.$$$"),
              "         1  0\n         2  0\n         3  0\n");
    const std::string log = readText(work / "Msg.$$$");
    EXPECT_NE(log.find(" !!! Error occurs when running the user defined program - streamnet.sh. "
                       "User-defined state variable #2: the program ended with exit status 4. "
                       "The simulation is unqualified."),
              std::string::npos)
        << log;
}

TEST_F(UserExample, Op0EndsAProgramThatHangsAtTheTimeLimitOfTheCommandLine) {
    // The program sleeps for 600 seconds, while --user-timeout 1 limits it to one second, so the
    // program is ended and every strategy is unqualified.
    writeText(data_ / "streamnet.sh", "#!/bin/sh\nsleep 600\n");
    fs::permissions(data_ / "streamnet.sh", fs::perms::owner_all);
    ASSERT_EQ(runOp0({"--user-timeout", "1"}), 0) << readText(dir_ / "err.txt");
    const fs::path work = data_ / "SOWORK";
    EXPECT_EQ(readText(work / "OP0" / "Simulation_status_OP0.$$$"),
              "         1  0\n         2  0\n         3  0\n");
    EXPECT_NE(readText(work / "Msg.$$$")
                  .find("User-defined state variable #2: the program did not finish within the "
                        "time limit of 1 seconds and was ended."),
              std::string::npos);
}

}  // namespace
}  // namespace valto
