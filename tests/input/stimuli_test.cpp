/*
 * Tests the STIMULI.DAT reader through a ProblemFolder fixture. Each test edits the fixture's data
 * files by replacing text and calls readStimuli. It then checks the StimuliModel left in
 * f.s.problem.stimuli, the DuplicateFlag.$$$ file written to the work folder, or the Stop that is
 * thrown. A parameterized suite pairs one edit with the exact text, exit code and caption of the
 * Stop it must cause. Table-driven tests cover cases that need a different operation flag or
 * several edits. Deferred data from CONSTRAINTS.DAT and RHS.DAT is resolved inside readStimuli,
 * and ResolutionStep also calls resolveDeferredStimuli on its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/run_log.h"
#include "input/problem_folder.h"

namespace valto::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The unedited fixture's table 1, "3 1 7 2 10 2 1 0", gives QERN 3, NSIMS 10 and OP 2. This one
// read covers the basic package header, the well and diversion blocks, the group bounds and the
// sizes of the strategy arrays.
TEST(StimuliReader, ReadsTheFixtureAndResolvesDeferredData) {
    ProblemFolder f;
    f.readStimuli();
    const StimuliModel& st = f.s.problem.stimuli;

    EXPECT_EQ(st.QERN, 3);
    EXPECT_EQ(st.OP, 2);
    EXPECT_EQ(st.NSIMS, 10);
    EXPECT_EQ(st.modelFiles.hi(), 7);
    EXPECT_EQ(st.modelFiles[2].name, "model3.bas");
    EXPECT_EQ(st.basicFile, "model3.bas");
    EXPECT_EQ(st.mt3dmsFiles[2], "model.btn");
    EXPECT_EQ(st.NLAY, 3);
    EXPECT_EQ(st.NROW, 10);
    EXPECT_EQ(st.NCOL, 10);
    EXPECT_EQ(st.NPER, 2);
    EXPECT_FALSE(st.freeFormat);
    // BASICUNIT holds the units from the basic package header. The 11, 12 and 18 match the BCF,
    // well and stream units named in STIMULI.DAT, and a slot with no package reads 0.
    EXPECT_EQ(st.BASICUNIT[1], 11);
    EXPECT_EQ(st.BASICUNIT[2], 12);
    EXPECT_EQ(st.BASICUNIT[18], 18);
    EXPECT_EQ(st.BASICUNIT[25], 0);
    EXPECT_EQ(st.wellUnit, 12);
    EXPECT_EQ(st.wellFile, "model.wel");
    EXPECT_EQ(st.streamFile, "model.str");
    EXPECT_TRUE(st.streamPresent);

    // NDV is the count of decision variables, the 3 pumping blocks plus the 1 diversion block.
    EXPECT_EQ(st.NWB, 3);
    EXPECT_EQ(st.NDB, 1);
    EXPECT_EQ(st.NDV(), 4);
    // The largest per-block cell count, here the 3 cells of block 3.
    EXPECT_EQ(st.maxCellsPerWellBlock, 3);
    EXPECT_EQ(st.NINWB[1], 2);
    EXPECT_EQ(st.NINWB[3], 3);
    // Block tables are indexed (block, cell), starting from 1.
    EXPECT_EQ(st.WBCOL(1, 2), 4);
    EXPECT_EQ(st.WBLAY(3, 3), 3);
    EXPECT_DOUBLE_EQ(st.WBRADIUS(3, 3), 0.15);
    // Shares 0.5 and 0.5 make TUNITWB 1, so TINITWB equals INITWB in every period.
    EXPECT_DOUBLE_EQ(st.TUNITWB[1], 1.0);
    EXPECT_DOUBLE_EQ(st.INITWB(1, 2), -500.0);
    EXPECT_DOUBLE_EQ(st.TINITWB(1, 2), -500.0);
    // Block 3 has a share total of 4, so its -200 from table 5 becomes a total of -800 in period
    // 1.
    EXPECT_DOUBLE_EQ(st.TUNITWB[3], 4.0);
    EXPECT_DOUBLE_EQ(st.TINITWB(3, 1), -800.0);
    // Diversion block 1 has the rates 100 and 150, one per period, from its block line in table 6.
    EXPECT_DOUBLE_EQ(st.INITDB(1, 1), 100.0);
    EXPECT_DOUBLE_EQ(st.INITDB(1, 2), 150.0);
    // Cell 2 of diversion block 1 is on segment 1, reach 3, as given in its cell line.
    EXPECT_EQ(st.DBSEG(1, 2), 1);
    EXPECT_EQ(st.DBRCH(1, 2), 3);
    EXPECT_DOUBLE_EQ(st.TINITDB(1, 2), 150.0);

    // Groups and bounds come from CONSTRAINTS.DAT and RHS.DAT.
    EXPECT_EQ(st.NPINPGROUP[1], 2);
    EXPECT_EQ(st.PINPGRP(1, 2), -2);
    EXPECT_EQ(st.NPINPGROUP[2], 3);
    EXPECT_EQ(st.PINPGRP(2, 3), -3);
    EXPECT_EQ(st.PGWellNoSelected(2, 2), 2);
    EXPECT_DOUBLE_EQ(st.PGroupLO(2, 1), -2000.0);
    EXPECT_DOUBLE_EQ(st.LOWBRATE(2, 1), -800.0);
    EXPECT_DOUBLE_EQ(st.UPWBRATE(3, 2), -100.0);
    EXPECT_DOUBLE_EQ(st.LOSUMWB[2], -2500.0);
    EXPECT_DOUBLE_EQ(st.UPDBRATE(1, 2), 250.0);
    EXPECT_DOUBLE_EQ(st.UPSUMDB[1], 200.0);
    EXPECT_TRUE(f.s.problem.constraints.read);
    EXPECT_TRUE(f.s.problem.rhs.read);

    // Capacity floor(1.1 x 10) = 11 strategies.
    EXPECT_EQ(st.strategyCapacity, 11);
    // WBRATES is indexed (strategy, period, block), so its extents are 11 strategies, 2 periods
    // and 3 blocks.
    EXPECT_EQ(st.WBRATES.hi(0), 11);
    EXPECT_EQ(st.WBRATES.hi(1), 2);
    EXPECT_EQ(st.WBRATES.hi(2), 3);
    EXPECT_EQ(st.DBRATES.rowHi(), 11);

    // The reader writes one three-character field per flag. resolveDeferredStimuli reads them
    // back, and ResolutionStep shows that two fields are not enough.
    EXPECT_EQ(readText(f.work("DuplicateFlag.$$$")), "  1  1  1  1");
    // These are static counters on ModelInputLog, not members of the session.
    EXPECT_EQ(ModelInputLog::superfile, 1);
    EXPECT_EQ(ModelInputLog::modelFiles, 1);
    EXPECT_TRUE(st.read);
}

// A second read must rebuild the model rather than add to it. This check covers the block counts,
// the groups and the per-period rates.
TEST(StimuliReader, ReadingTwiceGivesTheSameModel) {
    ProblemFolder f;
    f.readStimuli();
    // This is a copy, because the second read overwrites f.s.problem.stimuli, and `second` below
    // refers to that same object.
    const StimuliModel first = f.s.problem.stimuli;
    f.readStimuli();
    const StimuliModel& second = f.s.problem.stimuli;
    EXPECT_EQ(second.NWB, first.NWB);
    EXPECT_EQ(second.NPINPGROUP[2], first.NPINPGROUP[2]);
    for (int b = 1; b <= 3; ++b)
        for (int p = 1; p <= 2; ++p) {
            EXPECT_EQ(second.TINITWB(b, p), first.TINITWB(b, p));
            EXPECT_EQ(second.LOWBRATE(b, p), first.LOWBRATE(b, p));
        }
    // DuplicateFlag.$$$ is rewritten, not appended to.
    EXPECT_EQ(readText(f.work("DuplicateFlag.$$$")), "  1  1  1  1");
}

// With announce set, the run log starts with the RUN location line and logs each file as it is
// opened. Without announce, the log stays empty.
TEST(StimuliReader, AnnouncesWhileTheFlagIsSet) {
    ProblemFolder f;
    f.s.log.open(f.s.folders.work);
    f.s.announce = true;
    f.readStimuli();
    f.s.log.close();
    const std::string log = readText(f.work(kRunLogName));
    EXPECT_EQ(
        log.rfind("\n\nRUN location:  " + f.s.folders.data + "\n\nOpening.....STIMULI.001", 0), 0u);
    EXPECT_THAT(log, HasSubstr("\nOpening.....CONSTRAINTS.001"));

    ProblemFolder quiet;
    quiet.s.log.open(quiet.s.folders.work);
    quiet.readStimuli();
    quiet.s.log.close();
    EXPECT_EQ(readText(quiet.work(kRunLogName)), "");
}

TEST(StimuliReader, OtherBasicPackages) {
    {
        // One layer: the blocks of layers 2 and 3 lie outside its grid.
        ProblemFolder f;
        f.edit("STIMULI.DAT", "BAS   1 model3.bas", "BAS   1 model1.bas");
        // The stop names the first cell that falls outside the grid, reports its layer, row and
        // column, and ends the run with exit code -1. NLAY is already set from the header when the
        // stop is thrown.
        EXPECT_TRUE(stopsWith([&] { f.readStimuli(); },
                              "Pumping block 2, cell 1 in data table 5 of STIMULI.DAT lies outside "
                              "the model grid: layer 2, row 5, column 5, where the basic package "
                              "has 1 layers, 10 rows and 10 columns.",
                              -1));
        EXPECT_EQ(f.s.problem.stimuli.NLAY, 1);
    }
    {
        // Free format: no package units, and a unit/type mismatch is not checked.
        ProblemFolder f;
        f.edit("STIMULI.DAT", "BAS   1 model3.bas", "BAS   1 modelfree.bas");
        // With a free-format basic package, this BCF/LPF unit mismatch does not stop the read,
        // although BcfUnit below shows that it does in fixed format.
        f.edit("STIMULI.DAT", "BCF  11 model.bcf", "LPF  11 model.bcf");
        f.readStimuli();
        EXPECT_TRUE(f.s.problem.stimuli.freeFormat);
        EXPECT_EQ(f.s.problem.stimuli.BASICUNIT[1], 0);
    }
}

TEST(StimuliReader, ParsesTheBasicPackageHeader) {
    // The third line is read as NLAY 2, then 3 and 4, then NPER 5. The fourth line holds the unit
    // fields.
    const BasicHeader h = parseBasicHeader("t1\nt2\n 2 3 4 5\n 11 1  12    18\nrest\n");
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.NLAY, 2);
    EXPECT_EQ(h.NPER, 5);
    // Fields of three characters with blanks read as zeros: " 1 " is 10.
    EXPECT_EQ(h.units[0], 11);
    // Traced field by field, " 11 1  12    18" splits into " 11", " 1 ", " 12", "   " and " 18",
    // which gives 11, 10, 12, 0 and 18.
    EXPECT_EQ(h.units[1], 10);
    EXPECT_EQ(h.units[2], 12);
    EXPECT_EQ(h.units[3], 0);
    EXPECT_EQ(h.units[4], 18);
    EXPECT_EQ(h.units[24], 0);
    // A units line containing "Free format" sets freeFormat.
    EXPECT_TRUE(parseBasicHeader("a\nb\n1 1 1 1\n  Free format\n").freeFormat);
    // Fewer than four header numbers, or a zero among them, makes the header invalid.
    EXPECT_FALSE(parseBasicHeader("a\nb\n1 1 1\n").ok);
    EXPECT_FALSE(parseBasicHeader("a\nb\n1 1 0 1\n").ok);
    // A line is read 293 characters at a time, so an overlong first line counts twice.
    EXPECT_FALSE(parseBasicHeader(std::string(300, 'x') + "\nb\n1 1 1 1\n").ok);
}

TEST(StimuliReader, StrategyCapacity) {
    // The capacity is the strategy count grown by the percentage and rounded down. For example, 25
    // × 1.10 = 27.5 gives 27. A zero or negative percentage adds nothing, and zero strategies stay
    // zero.
    EXPECT_EQ(strategyCapacity(25, 10), 27);
    EXPECT_EQ(strategyCapacity(10, 0), 10);
    EXPECT_EQ(strategyCapacity(10, -50), 10);
    EXPECT_EQ(strategyCapacity(0, 10), 0);

    ProblemFolder f;
    // With the stochastic flag set, the strategy dimension grows to 33, three times the 11 of the
    // plain fixture, and the array is given the name "WBRATES for MR".
    f.s.problem.stochastic = {true, 2, 3};
    f.readStimuli();
    EXPECT_EQ(f.s.problem.stimuli.WBRATES.name(), "WBRATES for MR");
    EXPECT_EQ(f.s.problem.stimuli.WBRATES.hi(0), 33);
}

TEST(StimuliReader, UserStrategiesOfOp0) {
    ProblemFolder f;
    // This table 1 sets NSIMS to 3 and OP to 0. Its seventh value, 2, becomes firstSimulation, so
    // the user rates table starts at strategy 2.
    f.edit("STIMULI.DAT", "3 1 7 2 10 2 1 0", "3 1 7 2 3 0 2 0");
    f.edit("STIMULI.DAT", ProblemFolder::kBoundsTables,
           "2 -1 -2 -3  -4 -5 -6\n3 -7 -8 -9 -10 -11 -12\nEND\n-2 5\n3 6\nEND\n");
    f.readStimuli();
    const StimuliModel& st = f.s.problem.stimuli;
    EXPECT_EQ(st.firstSimulation, 2);
    EXPECT_EQ(st.SIMNUM[3], 3);
    EXPECT_DOUBLE_EQ(st.WBRATES(2, 2, 1), -4);
    EXPECT_DOUBLE_EQ(st.WBRATES(3, 1, 3), -9);
    // The diversion rows "-2 5" and "3 6" fill DBRATES for strategies 2 and 3.
    EXPECT_DOUBLE_EQ(st.DBRATES(2, 1), 5);
    EXPECT_DOUBLE_EQ(st.DBRATES(3, 1), 6);
    EXPECT_FALSE(f.s.problem.constraints.read);  // no resolution step for OP0
    // OP0 without objective values reads table 8 up to its first integer: no flag for it.
    EXPECT_EQ(readText(f.work("DuplicateFlag.$$$")), "  1");
}

TEST(StimuliReader, ExplicitBoundsOfOp1) {
    ProblemFolder f;
    // OP 1 reads explicit bounds from tables 8, 9 and 10 instead of from CONSTRAINTS.DAT and
    // RHS.DAT.
    f.edit("STIMULI.DAT", "3 1 7 2 10 2 1 0", "3 1 7 2 10 1 1 0");
    f.edit("STIMULI.DAT", "/* Data table 8: group bounds */\n0\n",
           "1  2 0 -100 0  1 0 -90 0\n2  3 0 -300 0  3 0 -200 0\n");
    f.edit("STIMULI.DAT", ProblemFolder::kBoundsTables,
           "1 -10 0 -11 0\n2 -20 0 -21 0\n3 -30 0 -31 0\n-60 0 -70 0\nEND\n"
           "1 0 5 0 6\n0 5 0 6\nEND\n");
    f.readStimuli();
    const StimuliModel& st = f.s.problem.stimuli;
    EXPECT_EQ(st.PGWellNoSelected(2, 1), 3);
    EXPECT_DOUBLE_EQ(st.PGroupUP(1, 1), 0);
    EXPECT_DOUBLE_EQ(st.PGroupLO(1, 2), -90);
    EXPECT_DOUBLE_EQ(st.LOWBRATE(3, 2), -31);
    EXPECT_DOUBLE_EQ(st.LOSUMWB[2], -70);
    EXPECT_DOUBLE_EQ(st.UPDBRATE(1, 2), 6);
    EXPECT_EQ(st.NPINPGROUP[1], 2);  // membership still from CONSTRAINTS.DAT
    // Only the first flag stays 1 under OP1, and RHS.DAT is not read.
    EXPECT_EQ(readText(f.work("DuplicateFlag.$$$")), "  1  0  0  0");
    EXPECT_FALSE(f.s.problem.rhs.read);
}

TEST(StimuliReader, CreatesAMissingWellFileAndCopiesTheModelOptions) {
    ProblemFolder f;
    // With the well file removed, the reader creates one containing only "0".
    std::filesystem::remove(f.data("model.wel"));
    // modoptions.dat is copied unchanged into the work folder, and its contents set
    // skipConvergenceCheck.
    f.put("modoptions.dat", "0.5 1\n");
    f.s.problem.master.simulationLog = 1;
    f.readStimuli();
    EXPECT_EQ(f.text("model.wel"), "0");
    EXPECT_EQ(readText(f.work("modoptions.dat")), "0.5 1\n");
    EXPECT_TRUE(f.s.problem.stimuli.skipConvergenceCheck);
    EXPECT_EQ(f.s.problem.master.simulationLog, 1);  // cleared for OP0 only
}

TEST(StimuliReader, CopiesTheStreamFileWithoutDiversionBlocks) {
    ProblemFolder f;
    f.makeStimuliOp0WithOneStrategy();
    // Table 4's fourth value drops to 0 diversion blocks. Table 6's body and the diversion line of
    // table 10 are removed to match.
    f.edit("STIMULI.DAT", "0 0 3 1 2 0 0", "0 0 3 0 2 0 0");
    f.edit("STIMULI.DAT",
           "/* Data table 6: diversion blocks */\n1 2 100.0 150.0\n   1 1 3 6 1 2 0.4\n"
           "   2 1 4 6 1 3 0.6\nEND\n",
           "");
    f.edit("STIMULI.DAT", "END\n1 10.0\nEND\n/* Data table 13", "END\n/* Data table 13");
    f.readStimuli();
    // Without diversion blocks, the stream file reaches the work folder byte for byte.
    EXPECT_EQ(readText(f.work("model.str")), f.text("model.str"));
}

// One change to the fixture per case and the stop it must give.
struct StopCase {
    // This is the test name shown in the output, set by the name generator below.
    const char* name;
    // The fixture text that is replaced by `to`.
    const char* from;
    const char* to;
    const char* message;  // empty: a file that cannot be opened
    int exitCode;
    // Most stops use the error caption. Notice-level stops give their caption here.
    const char* caption = kErrorCaption;
};

class StimuliStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(StimuliStops, StopsWithItsMessage) {
    const StopCase& c = GetParam();
    ProblemFolder f;
    f.edit("STIMULI.DAT", c.from, c.to);
    // A case that expects the generic table message is checked by stopsWithGenericAt against
    // STIMULI.DAT and its working copy STIMULI.001.
    if (std::string(c.message) == kGenericTableMessage) {
        EXPECT_TRUE(stopsWithGenericAt([&] { f.readStimuli(); }, "STIMULI.DAT", "STIMULI.001"));
        return;
    }
    try {
        f.readStimuli();
        // Reaching this line means readStimuli returned without throwing.
        FAIL() << "no stop";
    } catch (const Stop& stop) {
        // An empty message stands for a file that cannot be opened, so only the prefix is
        // compared.
        if (*c.message)
            EXPECT_EQ(stop.text, c.message);
        else
            EXPECT_THAT(stop.text, StartsWith("Cannot open "));
        EXPECT_EQ(stop.exitCode, c.exitCode);
        EXPECT_EQ(stop.caption, c.caption);
    }
}

const char* kGeneric =
    "Data is missing or incorretly entered in a data table in one of the VALTO "
    "*.DAT files.";
// This is the fixture's table 1 line exactly as it appears, so each case can replace it whole.
const char* kTable1 = "3 1 7 2 10 2 1 0";
const char* kWrongActivationFlag =
    "You have specified wrong flags for activating blocks during the random strategies "
    "generation.";

// Each case gets a fresh ProblemFolder and exactly one edit. The lambda names each instance after
// its case so that failures are identified in the output.
INSTANTIATE_TEST_SUITE_P(
    Cases, StimuliStops,
    ::testing::Values(
        StopCase{"QernNot3", kTable1, "1 1 7 2 10 2 1 0",
                 "This VALTO version allows you to run QERN3 only. Check QERN flag in data table "
                 "#1 in STIMULI.DAT",
                 0, kNoticeCaption},
        StopCase{"Table1Short", kTable1, "3 1 7 2 10 2 1\nEND",
                 "Data input not completed for Data table #1 in STIMULI.DAT", -1},
        StopCase{"Table1Word", kTable1, "3 1 7 2 10 2 x 0",
                 "Data input not completed for Data table #1 in STIMULI.DAT", -1},
        StopCase{"Table1TooLarge", kTable1, "3 1 7 2 99999999999 2 1 0",
                 "Data input not completed for Data table #1 in STIMULI.DAT", -1},
        StopCase{"ActivationFlagAboveThree", kTable1, "3 1 7 2 10 2 1 4", kWrongActivationFlag, 0,
                 kNoticeCaption},
        StopCase{"ActivationFlagBelowMinusOne", kTable1, "3 1 7 2 10 2 1 -2", kWrongActivationFlag,
                 0, kNoticeCaption},
        StopCase{"OperationAboveFour", kTable1, "3 1 7 2 10 5 1 0",
                 "An input setting has a value that this version of VALTO does not handle.", 0},
        StopCase{"Activation2Short", kTable1, "3 1 7 2 10 2 1 2 3 2",
                 "Data entering is not completed in data table #1 regarding the activating of "
                 "new decision variables for different stress periods.",
                 -1},
        StopCase{"Activation2HugeCount", kTable1, "3 1 7 2 10 2 1 2 2000000000 2",
                 "Data entering is not completed in data table #1 regarding the activating of "
                 "new decision variables for different stress periods.",
                 -1},
        StopCase{"Activation3Short", kTable1, "3 1 7 2 10 2 1 3 2 1\nEND",
                 "Data entering is not completed for data table #1 regarding specifying same "
                 "rates for different stress periods.",
                 -1},
        StopCase{"Activation2AboveNper", kTable1, "3 1 7 2 10 2 1 2 3 1 2 2",
                 "Error in data table 1: the number of periods having new blocks activated "
                 "cannot be larger than the number of stress periods defined in the simulation "
                 "models.",
                 -1},
        StopCase{"Activation3NotNper", kTable1, "3 1 7 2 10 2 1 3 3 1 1 2",
                 "Error in data table 1: the total number of stress periods should be equal to "
                 "the number of stress periods as specified in the simulation models.",
                 -1},
        StopCase{"Activation3NoEnd", kTable1, "3 1 7 2 10 2 1 3 2 1 1 1", kGeneric, -1},
        StopCase{"ReservedUnit", "OC   22 model.oc", "OC   98 model.oc",
                 "File Unit 97,98 and 99 were reserved for MODFLOW 96, Please change your unit "
                 "number.",
                 -1},
        StopCase{"BcfUnit", "BCF  11 model.bcf", "LPF  11 model.bcf",
                 "You specified a different file unit for BCF package in Basic package than in "
                 "STIMULI.DAT!",
                 -1},
        StopCase{"WellUnit", "wel  12 model.wel", "ghb  12 model.wel",
                 "You specified a different file unit for well package in Basic package than in "
                 "STIMULI.DAT!",
                 -1},
        StopCase{"StreamUnit", "str  18 model.str", "riv  18 model.str",
                 "You specified a different file unit for stream package in Basic package than "
                 "in STIMULI.DAT!",
                 -1},
        StopCase{"MissingBasicPackage", "BAS   1 model3.bas", "BAS   1 nothere.bas", "", 1},
        StopCase{"Table2Short", "PCG  23 model.pcg\n", "PCG  23\n", kGeneric, -1},
        StopCase{"LongFileName", "OC   22 model.oc",
                 "OC   22 a_file_name_that_is_longer_than_fifty_characters.oc", kGeneric, -1},
        StopCase{"Table3Extra", "model.btn\n", "model.btn model.adv\n", kGeneric, -1},
        StopCase{"Table4Short", "0 0 3 1 2 0 0", "0 0 3 1 2 0",
                 "Input data is missing in data table 4 in STIMULI.DAT", 0},
        StopCase{"NoDecisionVariables", "0 0 3 1 2 0 0", "5 5 0 0 2 0 0",
                 "You forgot to specify decision variables in data table 4 in STIMULI.DAT", 0},
        StopCase{"WellBlockOutOfSequence", "2 1 -300.0", "5 1 -300.0",
                 "Data input error (data is missing or incorrectly entered) in data table 5 in "
                 "STIMULI.DAT.",
                 0, kErrorCaptionPlain},
        StopCase{"WellCellOutOfSequence", "   2 3 4 5 2.0 0.0", "   4 3 4 5 2.0 0.0",
                 "Data input error (data is missing or incorrectly entered) in data table 5 in "
                 "STIMULI.DAT.",
                 0, kErrorCaptionPlain},
        StopCase{"WellCellsHugeCount", "3 3 -200.0", "3 2000000000 -200.0",
                 "Data input error (data is missing or incorrectly entered) in data table 5 in "
                 "STIMULI.DAT.",
                 0, kErrorCaptionPlain},
        StopCase{"DiversionCellOutOfSequence", "   2 1 4 6 1 3 0.6", "   3 1 4 6 1 3 0.6",
                 "An item of STIMULI.DAT is out of sequence or inconsistent: Stream Diversions "
                 "Blocks -- Expected = 2 -- Found = 3",
                 0},
        StopCase{"DiversionRateWord", "1 2 100.0 150.0", "1 2 100.0 x", kGeneric, -1},
        StopCase{"Table7NotZero", "/* Data table 7 */\n0", "/* Data table 7 */\n1",
                 "You must enter 0 in data table 7 in STIMULI.DAT.", -1},
        StopCase{"Table8NotZero", "/* Data table 8: group bounds */\n0",
                 "/* Data table 8: group bounds */\n-1",
                 "A data table is missing or you must enter 0 in data table 8 in STIMULI.DAT "
                 "for performing OP0, OP2, OP3 or OP4.",
                 -1},
        StopCase{"Table9MinusOne", "/* Data table 9: pumping-block bounds */\n0",
                 "/* Data table 9: pumping-block bounds */\n-1",
                 "You must enter 0 in data table 9 in STIMULI.DAT for running OP2, OP3 or OP4.",
                 -1},
        StopCase{"Table10Zero", "/* Data table 10: diversion-block bounds */\n-1",
                 "/* Data table 10: diversion-block bounds */\n0",
                 "An item of STIMULI.DAT is out of sequence or inconsistent: Stream Diversions "
                 "Blocks -- Expected = 1 -- Found = 0",
                 0},
        StopCase{"Table13Short", "0 0 0 0 0 0 0 0 0 0 0 0\nEND", "0 0 0\nEND", kGeneric, -1},
        StopCase{"MissingTerminator", "-1\nEND\n/* Data table 13 */", "-1\n/* Data table 13 */",
                 kGeneric, -1},
        StopCase{"LowerCaseTerminator", "0 0 0 0 0 0 0 0 0 0 0 0\nEND",
                 "0 0 0 0 0 0 0 0 0 0 0 0\nend", kGeneric, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Cases that need the operation or more than one change.
TEST(StimuliReader, Op1TableRules) {
    // The fixture's table 1 with OP changed to 1.
    const std::string op1 = "3 1 7 2 10 1 1 0";
    struct Case {
        std::string table8, tables9and10, message;
        int exitCode;
        // Set only for the case that expects RHS.DAT to be absent.
        bool removeRhs = false;
    } cases[] = {
        {"5", "", "An invalid number is entered in data table 8 in STIMULI.DAT for performing OP1.",
         -1},
        {"-1", "",
         "You must create RHS.DAT if you entered -1 in data table 8 in STIMULI.DAT for "
         "running OP1.",
         -1, true},
        {"1 2 0 -100 0  1 0 -90 0\n2  3 0 -300 0  3 0 -200 -250", "",
         "An item of STIMULI.DAT is out of sequence or inconsistent: Lower bound is larger than "
         "upper bound in a Wells Group defined in STIMULI.DAT -- Expected = 2 -- Found = 2",
         0},
        {"1 2 0 -100 0  1 0 -90 0\n3  3 0 -300 0  3 0 -200 0", "",
         "An item of STIMULI.DAT is out of sequence or inconsistent: Pumping Blocks Groups in "
         "STIMULI.DAT -- Expected = 2 -- Found = 3",
         0},
        {"-1", "0\nEND\n-1\nEND\n",
         "Either an incorrect index number is entered in data table 9 in STIMULI.DAT or "
         "incorrect data tables are entered in STIMULI.DAT for running OP1.",
         -1},
        {"-1", "1 -10 0 -11 0\n3 -20 0 -21 0\n",
         "An item of STIMULI.DAT is out of sequence or inconsistent: Pumping Blocks -- Expected "
         "= 2 -- Found = 3",
         0},
        {"-1", "1 -10 0 -11 0\n2 -20 0 -21 -22\n",
         "HIWBRATE is smaller than LOWBRATE in data table 9 in STIMULI.DAT for block #2", -1},
        {"-1", "1 -10 0 -11 0\n2 -20 0 -21 0\n3 -30 0 -31 0\n-60 0 -70\nEND\n",
         "You forgot to enter upper bound and / or lower bound on total pumping from all pumping "
         "blocks in data table 9 in STIMULI.DAT",
         -1},
        {"-1", "1 -10 0 -11 0\n2 -20 0 -21 0\n3 -30 0 -31 0\n-60 0 0 -70\nEND\n",
         "LOTOTWB is larger than HITOTWB in data table 9 in STIMULI.DAT", -1},
        {"-1", "-1\nEND\n1 0 5 0 6\n0 5 0\nEND\n",
         "You forgot to enter upper bound and / or lower bound on total diversion rate in data "
         "table 10 in STIMULI.DAT",
         -1},
    };
    // A new ProblemFolder per case keeps edits from one case out of the next.
    for (const Case& c : cases) {
        // This adds the expected message to any failure report, because the cases have no names.
        SCOPED_TRACE(c.message);
        ProblemFolder f;
        f.edit("STIMULI.DAT", kTable1, op1);
        f.edit("STIMULI.DAT", "/* Data table 8: group bounds */\n0\n", c.table8 + "\n");
        if (!c.tables9and10.empty())
            f.edit("STIMULI.DAT", ProblemFolder::kBoundsTables, c.tables9and10);
        if (c.removeRhs) std::filesystem::remove(f.data("RHS.DAT"));
        EXPECT_TRUE(stopsWith([&] { f.readStimuli(); }, c.message, c.exitCode));
    }
}

TEST(StimuliReader, Op0TableRules) {
    ProblemFolder f;
    // NSIMS 2 and OP 0. A user rate row starting with index 0 must stop the read.
    f.edit("STIMULI.DAT", kTable1, "3 1 7 2 2 0 1 0");
    f.edit("STIMULI.DAT", ProblemFolder::kBoundsTables, "0 1 2 3 4 5 6\nEND\n");
    EXPECT_TRUE(stopsWith([&] { f.readStimuli(); },
                          "Either an incorrect index number is entered in data table 11 in "
                          "STIMULI.DAT or incorrect data tables are entered in STIMULI.DAT for "
                          "running OP0.",
                          -1));
    // Rows 1 and 3 skip strategy 2, so the sequence check reports "Expected = 2 -- Found = 3".
    f.edit("STIMULI.DAT", "0 1 2 3 4 5 6\nEND\n", "1 1 2 3 4 5 6\n3 1 2 3 4 5 6\nEND\n");
    EXPECT_TRUE(stopsWith([&] { f.readStimuli(); },
                          "An item of STIMULI.DAT is out of sequence or inconsistent: "
                          "Simulation Rates -- Expected = 2 -- Found = 3",
                          0));
}

TEST(StimuliReader, StochasticChecks) {
    ProblemFolder f;
    f.edit("STIMULI.DAT", kTable1, "3 1 7 2 10 1 1 0");
    // The stochastic settings are checked against table 1's OP. OP1 is rejected outright.
    f.s.problem.stochastic = {true, 1, 2};
    EXPECT_TRUE(stopsWith([&] { f.readStimuli(); },
                          "You can only run the Stochastic Model for OPO (robustness evaluator), "
                          "OP2 or OP4 (both multiple realizations optimization)",
                          -1));
    ProblemFolder g;
    // SMI.DAT's OP 4 differs from STIMULI.DAT's OP 2, and this stops with exit code 0.
    g.s.problem.stochastic = {true, 4, 2};
    EXPECT_TRUE(stopsWith([&] { g.readStimuli(); },
                          "You specified different OP flags in STIMULI.DAT and SMI.DAT", 0));
}

TEST(StimuliReader, ResolutionStep) {
    {
        ProblemFolder f;
        // The edit leaves CONSTRAINTS.DAT with one group, while STIMULI.DAT defines more.
        f.edit("CONSTRAINTS.DAT", "2 0 0 2 1 1", "1 0 0 2 1 1");
        f.edit("CONSTRAINTS.DAT", "2 -1\n", "");
        EXPECT_TRUE(stopsWith([&] { f.readStimuli(); },
                              "You defined a different number of groups in STIMULI.DAT and "
                              "CONTROL.DAT.",
                              0));
    }
    {
        ProblemFolder f;
        f.readStimuli();
        // The resolution step needs DuplicateFlag.$$$ from a completed read. It stops when the
        // file is missing, and also when the file holds too few fields.
        std::filesystem::remove(f.work("DuplicateFlag.$$$"));
        EXPECT_TRUE(stopsWith([&] { resolveDeferredStimuli(f.s); },
                              "VALTO does not find DuplicateFlag.$$$.", 0));
        writeText(f.work("DuplicateFlag.$$$"), "  1  1");
        EXPECT_TRUE(stopsWith([&] { resolveDeferredStimuli(f.s); },
                              "Error occurs while reading DuplicateFlag.$$$.", 0));
    }
}

}  // namespace
}  // namespace valto::test
