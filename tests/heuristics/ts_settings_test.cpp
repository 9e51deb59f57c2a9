/*
 * Tests the reading of TS.DAT and the tolerance helpers that the tabu search uses. TsText holds
 * seven tables whose default values pass every check, so a test replaces only the table it is
 * about. TsFolder prepares a session with two pumping blocks and GA settings, writes the text into
 * the data folder and calls readTsDat with an operation and a generation count. The reading tests
 * check stored values, AutoGA-TS presets, and the messages and exit codes of refused files through
 * stopsWith. The tolerance tests call the scaling, rank, parent and relaxation functions directly
 * on hand-built settings.
 */
#include "heuristics/ts_settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "heuristics/ga_settings.h"
#include "input/table_reader.h"
#include "support/test_support.h"

namespace valto::test {
namespace {

// The seven tables of TS.DAT, each replaceable.
struct TsText {
    // Table 1 as the error cases read it: NTOP; activation, TS crossover, TS mutation; W; TSFAC1
    // and TSFAC2; TSFAC3 and TSFAC4. The defaults keep TSFAC1 < TSFAC2 < TSFAC4 and TSFAC1 <
    // TSFAC3 < TSFAC4, so none of the ordering checks fires.
    std::string t1 = "2\n0.3 0.6 0.05\n25\n0.01 0.2\n0.05 1.0";
    // TSFAC5 then TSFAC6. TSFAC5 may not exceed TSFAC6, and neither may be negative.
    std::string t2 = "0.001 0.3";
    // Subset option 0 alone. With option 1 the error cases expect four more entries: the
    // multiple-stress-periods flag, the start generation and the two subset counts.
    std::string t3 = "0";
    // The first entry is MinRelaxFactor, which may not be negative.
    std::string t4 = "0.01 200 0.1 0.005";
    // The first entry is the smallest meaningful pumping rate. It may not be negative or larger
    // than the pumping limit of every block, which is 1000 with this fixture.
    std::string t5 = "0 0";
    // The first entry is AutoGA-TS (0 to 3) and the second the advanced option (0 or 1, allowed
    // only with AutoGA-TS 1).
    std::string t6 = "0 0 0 0 1 1 1 1 1 1 1 0.01";
    // All twelve entries are needed; three are refused as missing data.
    std::string t7 = "0 0 0 0 0 0 0 0 0 0 0 0";
    std::string text() const {
        std::string all;
        // The order of the pointers gives the table numbers 1 to 7, and each table is closed by
        // its own END line.
        for (const std::string* t : {&t1, &t2, &t3, &t4, &t5, &t6, &t7}) all += *t + "\nEND\n";
        return all;
    }
};

// Two pumping blocks in one stress period with bounds -1000 .. 0 and -500 .. 0.
struct TsFolder : SessionFixture {
    GaSettings ga;
    TabuSettings ts;
    // Bounds give ranges of 1000 and 500. The smallest range is also set directly, because the
    // presets scale MMRP by it.
    TsFolder() {
        StimuliModel& st = s.problem.stimuli;
        st.NWB = 2;
        st.NPER = 1;
        // Matrices are one-based, indexed by block and stress period.
        createMat(s.problem.rhs.WBLO, 2, 1, "WBLO");
        createMat(s.problem.rhs.WBUP, 2, 1, "WBUP");
        s.problem.rhs.WBLO(1, 1) = -1000;
        s.problem.rhs.WBLO(2, 1) = -500;
        s.problem.rhs.WBUP(1, 1) = s.problem.rhs.WBUP(2, 1) = 0;
        s.problem.rhs.smallestWellBlockRange = 500;
        // NELITE 4 gives an AutoGA-TS preset NTOP of 4 - 2 = 2 and passes the check that elites
        // exist when NTOP is 2.
        ga.NELITE = 4;
        // Current and base rates start equal, so a test can see which of the two a preset changes.
        ga.crossoverProbability = ga.baseCrossover = 0.7;
        ga.mutationProbability = ga.baseMutation = 0.02;
    }
    // OP2 with 20 generations by default. The count bounds the subset start generation and turns a
    // negative activation into a start generation.
    void read(const std::string& text, int operation = 2, int generations = 20) {
        writeText(data("TS.DAT"), text);
        readTsDat(s, ts, &ga, {operation, generations});
    }
};

TEST(TsDat, ReadsEveryTableAndKeepsTheEnteredValues) {
    TsFolder f;
    TsText t;
    // Subset option 1, multiple-stress-periods flag 0, start at generation 5, two subsets ranked
    // on feasibility and one on objective value.
    t.t3 = "1 0 5 2 1";
    // MMRP 3, which reading also copies into the problem's smallest meaningful pumping rate.
    t.t5 = "3 0";
    f.read(t.text());
    const TabuSettings& ts = f.ts;
    EXPECT_TRUE(ts.read);
    EXPECT_EQ(ts.NTOP, 2);
    // A positive activation is a fraction stored as a percentage, so startGeneration stays 0.
    EXPECT_FLOAT_EQ(ts.activation, 30);  // 0.3 stored as a percentage
    EXPECT_EQ(ts.startGeneration, 0);
    EXPECT_FLOAT_EQ(ts.tsCrossover, 0.6f);
    EXPECT_FLOAT_EQ(ts.W, 25);
    EXPECT_FLOAT_EQ(ts.TSFAC2, 0.2f);
    EXPECT_FLOAT_EQ(ts.enteredTSFAC2, 0.2f);
    // Reading keeps the TSFAC5 fraction as entered; scaling by the bound range is a separate step.
    EXPECT_DOUBLE_EQ(ts.TSFAC5, 0.001);
    EXPECT_DOUBLE_EQ(ts.enteredTSFAC6, 0.3);
    EXPECT_EQ(ts.subsetOption, 1);
    EXPECT_TRUE(ts.patternForAllPeriods);  // multiple-stress-periods flag 0
    EXPECT_EQ(ts.subsetStartGeneration, 5);
    EXPECT_EQ(ts.feasibilitySubsets, 2);
    EXPECT_EQ(ts.objectiveSubsets, 1);
    EXPECT_TRUE(ts.softBound);
    EXPECT_FLOAT_EQ(ts.MMRP, 3);
    // The window stays 0 because table 6 has advanced option 0.
    EXPECT_EQ(ts.adjustmentWindow, 0);  // advanced option 0
    EXPECT_DOUBLE_EQ(f.s.problem.rhs.smallestMeaningfulPumpingRate, 3);

    // Read once per program session: a changed file is not read again.
    writeText(f.data("TS.DAT"), "garbage");
    readTsDat(f.s, f.ts, &f.ga, {2, 20});
    EXPECT_EQ(f.ts.NTOP, 2);
}

// A negative flag a is kept as it is and gives start = G - int(|a| x G). For -0.25 over 20 that is
// 20 - 5 = 15, for -1 over 10 it is 0, and for -0.5 over 7 it is 7 - int(3.5) = 4. A positive flag
// is stored times 100.
TEST(TsDat, ActivationGivesPercentageOrStartGeneration) {
    struct Case {
        const char* flag;
        int generations;
        double stored;
        int start;
    } cases[] = {{"0.3", 20, 30, 0},
                 {"-0.25", 20, -0.25, 15},
                 {"-1", 10, -1, 0},
                 {"-0.5", 7, -0.5, 4},
                 {"1", 5, 100, 0}};
    for (const Case& c : cases) {
        TsFolder f;
        TsText t;
        // Only the activation entry of table 1 changes.
        t.t1 = std::string("2\n") + c.flag + " 0.6 0.05\n25\n0.01 0.2\n0.05 1.0";
        f.read(t.text(), 2, c.generations);
        EXPECT_FLOAT_EQ(f.ts.activation, c.stored) << c.flag;
        EXPECT_EQ(f.ts.startGeneration, c.start) << c.flag;
    }
}

// The lambda stands for the random draw with probability p. Returning false keeps the draw from
// making any generation tabu, so only the start generation (15 here) decides.
TEST(TsDat, TabuGenerationsFollowTheActivation) {
    TabuSettings ts;
    ts.activation = -0.25;
    ts.startGeneration = tabuStartGeneration(-0.25, 20);
    const auto never = [](double) { return false; };
    std::vector<int> tabu;
    for (int r = 2; r <= 20; ++r)
        if (startTabuGeneration(ts, r, false, never)) tabu.push_back(r);
    EXPECT_EQ(tabu, (std::vector<int>{15, 16, 17, 18, 19, 20}));
    // The third argument marks a generation within subset optimization; there the generation is
    // tabu before the start generation.
    EXPECT_TRUE(startTabuGeneration(ts, 3, true, never));  // in a subset every generation

    // A percentage: each generation decided by its own draw with the stored fraction.
    ts.activation = 30;
    std::vector<double> asked;
    const auto record = [&](double p) {
        asked.push_back(p);
        return asked.size() == 2;
    };
    EXPECT_FALSE(startTabuGeneration(ts, 2, false, record));
    EXPECT_TRUE(startTabuGeneration(ts, 3, false, record));
    EXPECT_TRUE(ts.tabuGeneration);
    EXPECT_EQ(asked, (std::vector<double>{0.3, 0.3}));
}

TEST(TsDat, BadInputNamesTheFileAndTheTable) {
    struct Case {
        const char* what;
        TsText text;
        std::string message;
        int exitCode;
    };
    // Builds the default tables with only one table, counted from 1, replaced. The exit code
    // expected with each message is 0 or -1 as listed.
    const auto with = [](int table, const std::string& value) {
        TsText t;
        std::string* tables[] = {&t.t1, &t.t2, &t.t3, &t.t4, &t.t5, &t.t6, &t.t7};
        *tables[table - 1] = value;
        return t;
    };
    const Case cases[] = {
        {"activation 1.5", with(1, "2\n1.5 0.6 0.05\n25\n0.01 0.2\n0.05 1.0"),
         "TS activation flag must be a non-zero value between -1 and 1.", -1},
        {"activation 0", with(1, "2\n0 0.6 0.05\n25\n0.01 0.2\n0.05 1.0"),
         "You must enter a non-zero value for the TS activation flag", -1},
        {"W 101", with(1, "2\n0.3 0.6 0.05\n101\n0.01 0.2\n0.05 1.0"),
         "The percentage of worst strategies counted towards the tabu list must be between 0 and "
         "100.",
         -1},
        {"W -1", with(1, "2\n0.3 0.6 0.05\n-1\n0.01 0.2\n0.05 1.0"),
         "The percentage of worst strategies counted towards the tabu list must be between 0 and "
         "100.",
         -1},
        {"TSFAC2 0 with TSFAC1 0.001", with(1, "2\n0.3 0.6 0.05\n25\n0.001 0\n0.05 1.0"),
         "TSFAC1 must be smaller than TSFAC2 (data table 1 in TS.DAT)", 0},
        {"TSFAC2 0 with TSFAC4 1", with(1, "2\n0.3 0.6 0.05\n25\n0 0\n0.05 1.0"),
         "TSFAC4 must be larger than TSFAC2 (data table 1 in TS.DAT)", -1},
        {"TSFAC4 0 with TSFAC3 0.05", with(1, "2\n0.3 0.6 0.05\n25\n0.01 0.2\n0.05 0"),
         "TSFAC3 must be smaller than TSFAC4 (data table 1 in TS.DAT)", 0},
        {"TSFAC3 below TSFAC1", with(1, "2\n0.3 0.6 0.05\n25\n0.01 0.2\n0.005 1.0"),
         "TSFAC3 must be larger than TSFAC1 (data table 1 in TS.DAT)", -1},
        {"table 1 cut off", with(1, "2\n0.3 0.6"),
         "Data is missing or incorretly entered in data table 1 in TS.DAT.", -1},
        {"TSFAC5 above TSFAC6", with(2, "0.4 0.3"), "TSFAC5 cannot be larger than TSFAC6", 0},
        {"negative TSFAC6", with(2, "0.001 -0.3"),
         "TSFAC5 and TSFAC6 cannot be negative (data table 2 in TS.DAT).", -1},
        {"table 2 cut off", with(2, "0.001"),
         "TSFAC5 and TSFAC6 are entered incorrectly in TS.DAT (data table 2).", -1},
        {"subset option 2", with(3, "2"),
         "Enter 0 or 1 in the first entry of data table 3 in TS.DAT.", -1},
        {"subset start beyond the run", with(3, "1 0 21 1 1"),
         "The generation at which subset optimization starts (21, data table 3 in TS.DAT) must "
         "lie between 2 and the number of generations (20).",
         -1},
        {"table 3 cut off", with(3, "1 0 5"),
         "Data is missing or incorretly entered in data table 3 in TS.DAT.", -1},
        {"negative MinRelaxFactor", with(4, "-0.1 200 0.1 0.005"),
         "MinRelaxFactor cannot have a negative value (data table 4 in TS.DAT). Enter a value "
         "between 0 and 1.",
         -1},
        {"negative MMRP", with(5, "-1 0"),
         "MinMeaningfulPumpingRate must be greater than or equal to zero (data table 5 in "
         "TS.DAT).",
         -1},
        {"MMRP above every bound", with(5, "1001 0"),
         "The smallest meaningful pumping rate can not be larger than the maximum pumping rate "
         "for any pumping block.",
         -1},
        {"table 5 cut off", with(5, "1"),
         "Data is missing or incorretly entered in data table 5 in TS.DAT.", -1},
        {"AutoGA-TS 4", with(6, "4 0 0 0 1 1 1 1 1 1 1 0.01"),
         "An invalid number is entered in data entry 1 in data table 6 in TS.DAT. Enter a value "
         "from 0 to 3.",
         0},
        {"advanced without AutoGA-TS", with(6, "0 1 5 3 1 1 1 1 1 1 1 0.01"),
         "Advanced GA-TS option can only be used when Auto GA-TS = 1. Check data table 6 in "
         "TS.DAT.",
         0},
        {"advanced 2", with(6, "1 2 5 3 1 1 1 1 1 1 1 0.01"),
         "You entered an invalid number in data table 6 in TS.DAT. Enter 0 or 1.", 0},
        {"table 6 cut off", with(6, "0 0 0 0 1 1"),
         "Data is missing or incorretly entered in data table 6 in TS.DAT.", -1},
        {"table 7 short", with(7, "0 0 0"),
         "Data is missing or incorretly entered in data table 7 in TS.DAT.", -1},
    };
    for (const Case& c : cases) {
        TsFolder f;
        // A value that a valid earlier reading could have left. Every refusal must happen before
        // anything is stored, and ts.read must stay false so a corrected file can be read later.
        f.ts.NTOP = 7;  // what an earlier reading left
        EXPECT_TRUE(stopsWith([&] { f.read(c.text.text()); }, c.message, c.exitCode)) << c.what;
        EXPECT_EQ(f.ts.NTOP, 7) << c.what << ": a refused file changes nothing";
        EXPECT_FALSE(f.ts.read) << c.what;
    }
}

TEST(TsDat, OptionClashesEndTheRun) {
    TsFolder f;
    TsText t;
    // Subset option 1 together with AutoGA-TS 1 is refused.
    t.t3 = "1 0 5 1 1";
    t.t6 = "1 0 0 0 1 1 1 1 1 1 1 0.01";
    EXPECT_TRUE(stopsWith([&] { f.read(t.text()); },
                          "You cannot yet use subset optimization (data table 3 in TS.DAT) when "
                          "using Auto GA-TS (data table 6 in TS.DAT)",
                          0));
    TsFolder op3;
    TsText u;
    // AutoGA-TS 1 is refused when reading for operation 3.
    u.t6 = "1 0 0 0 1 1 1 1 1 1 1 0.01";
    EXPECT_TRUE(stopsWith([&] { op3.read(u.text(), 3, 10); },
                          "Enter 0 for AutoGA-TS in data table 6 in TS.DAT when running OP3. "
                          "AutoGA-TS can only be used when running OP2",
                          0));
    TsFolder noElites;
    // The default table 1 has NTOP 2, which requires elites.
    noElites.ga.NELITE = 0;
    EXPECT_TRUE(stopsWith([&] { noElites.read(TsText{}.text()); },
                          "Number of elites (data table 5 in GA.DAT) must be greater than zero if "
                          "TS Type 1 is used (data table 1 in TS.DAT).",
                          -1));
    TsFolder missing;
    EXPECT_TRUE(stopsWith(
        [&] {
            // No TS.DAT was written for this folder.
            readTsDat(missing.s, missing.ts, &missing.ga, {2, 20});
        },
        "You forgot to create TS.DAT.", 0));
}

// A negative TSFAC1 does not refuse the file outright; it raises one warning. With OK the reading
// completes, and with cancel a Stop is thrown before ts.read is set.
TEST(TsDat, NegativeClosenessAsksWhetherToGoOn) {
    TsFolder f;
    TsText t;
    t.t1 = "2\n0.3 0.6 0.05\n25\n-0.01 0.2\n0.05 1.0";
    f.ui.answerOk = true;
    f.read(t.text());
    ASSERT_EQ(f.ui.warnings.size(), 1u);
    EXPECT_NE(f.ui.warnings[0].find("negative values for TSFAC1 or TSFAC2"), std::string::npos);
    EXPECT_TRUE(f.ts.read);

    TsFolder cancel;
    cancel.ui.answerOk = false;
    EXPECT_THROW(cancel.read(t.text()), Stop);
    EXPECT_FALSE(cancel.ts.read);
}

// NTOP 0 ends table 1 after one entry, and NELITE 0 is allowed because no tabu elites are asked
// for. The remaining table 1 values end up zero.
TEST(TsDat, NoTabuTableZerosTheRest) {
    TsFolder f;
    TsText t;
    t.t1 = "0";
    f.ga.NELITE = 0;
    f.read(t.text());
    EXPECT_EQ(f.ts.NTOP, 0);
    EXPECT_EQ(f.ts.activation, 0);
    EXPECT_EQ(f.ts.W, 0);
    EXPECT_FALSE(f.ts.tabuGeneration);
}

// AutoGA-TS 3 presets: an entered TSFAC6 of 0.5 is kept, and an entered TSFAC5 of 0 takes the
// preset 0.005. NTOP becomes NELITE - 2, activation 0.85 is stored as 85, W becomes 30 and only
// elites are used. Crossover rises to 0.8 while its base stays 0.7.
TEST(TsDat, AutoPresetKeepsTheEnteredStepLimit) {
    TsFolder f;
    TsText t;
    t.t2 = "0 0.5";
    t.t6 = "3 0 0 0 1 1 1 1 1 1 1 0.01";
    f.read(t.text());
    EXPECT_DOUBLE_EQ(f.ts.TSFAC6, 0.5);  // not the preset 0.15
    EXPECT_DOUBLE_EQ(f.ts.TSFAC5, 0.005);
    EXPECT_EQ(f.ts.NTOP, 2);  // NELITE 4 - 2
    EXPECT_FLOAT_EQ(f.ts.activation, 85);
    EXPECT_FLOAT_EQ(f.ts.W, 30);
    EXPECT_EQ(f.ga.elitesOnly, 1);
    EXPECT_DOUBLE_EQ(f.ga.crossoverProbability, 0.8);
    EXPECT_DOUBLE_EQ(f.ga.baseCrossover, 0.7);  // preset 3 leaves the base values
    EXPECT_TRUE(f.ts.softBound);
    EXPECT_DOUBLE_EQ(f.ts.softBoundFactor, 0.01f);

    // AutoGA-TS 1 with MinRelaxFactor 0 takes 0.005, MMRP becomes 0.001 x 500 = 0.5, and the base
    // mutation moves from 0.02 to 0.04.
    TsFolder one;
    TsText u;
    u.t4 = "0 200 0.1 0.005";
    u.t6 = "1 0 0 0 1 1 1 1 1 1 1 0.01";
    one.read(u.text());
    EXPECT_DOUBLE_EQ(one.ts.MMRP, 0.5);  // 0.001 x the smallest bound range
    EXPECT_DOUBLE_EQ(one.ts.minRelaxFactor, 0.005);
    EXPECT_DOUBLE_EQ(one.ga.baseMutation, 0.04);
}

// The fifth argument of scaleTolerances is the mean pumping range of 100: 0.2 gives 20, 1.0 gives
// 100, 0.001 gives 0.1 and 0.3 gives 30. A TSFAC5 of 0 is first raised to 0.00001, so it ends at
// 0.001. The 1.0E38 marker survives only in TSFAC6, and 1.0E307 times 100 runs past 1e307.
TEST(TabuTolerances, ScalingByTheMeanBoundRange) {
    struct Case {
        const char* what;
        double t2, t4, t5, t6;
        int ntop;
        double want2, want4, want5, want6;
    } cases[] = {
        {"fractions become rates", 0.2, 1.0, 0.001, 0.3, 2, 20, 100, 0.1, 30},
        {"TSFAC6 of exactly 1.0E38 stays", 0.2, 1.0, 0.001, kNoStepLimit, 2, 20, 100, 0.1,
         kNoStepLimit},
        {"TSFAC2 and TSFAC4 of 1.0E38 are multiplied", kNoStepLimit, kNoStepLimit, 0.001, 0.3, 2,
         1e40, 1e40, 0.1, 30},
        {"1.0E307 is multiplied", 0.2, 1.0, 0.001, kUnsetStepLimit, 2, 20, 100, 0.1, HUGE_VAL},
        {"TSFAC5 of 0 becomes 0.00001", 0.2, 1.0, 0, 0.3, 2, 20, 100, 0.001, 30},
        {"NTOP 0 leaves types 1 and 2 alone", 0.2, 1.0, 0.001, 0.3, 0, 0.2, 1.0, 0.1, 30},
    };
    for (const Case& c : cases) {
        TabuSettings ts;
        ts.NTOP = c.ntop;
        ts.TSFAC2 = c.t2;
        ts.TSFAC4 = c.t4;
        ts.TSFAC5 = c.t5;
        ts.TSFAC6 = c.t6;
        // Every case calls with no diversion blocks and a diversion range of 0.
        scaleTolerances(ts, 2, 3, 0, 100, 0);
        EXPECT_DOUBLE_EQ(ts.TSFAC2, c.want2) << c.what;
        EXPECT_DOUBLE_EQ(ts.TSFAC4, c.want4) << c.what;
        EXPECT_DOUBLE_EQ(ts.TSFAC5, c.want5) << c.what;
        if (std::isinf(c.want6))
            EXPECT_TRUE(ts.TSFAC6 > 1e307) << c.what;
        else
            EXPECT_DOUBLE_EQ(ts.TSFAC6, c.want6) << c.what;
    }
    // Diversion blocks by their own range; a diversion TSFAC6 of 1.0E38 stays.
    TabuSettings d;
    d.divTSFAC5 = 0.01;
    d.divTSFAC6 = kNoStepLimit;
    // The diversion pair scales by the last argument: 0.01 x 40 = 0.4.
    scaleTolerances(d, 2, 0, 2, 100, 40);
    EXPECT_DOUBLE_EQ(d.divTSFAC5, 0.4);
    EXPECT_EQ(d.divTSFAC6, kNoStepLimit);
    EXPECT_EQ(d.TSFAC5, 0);  // no pumping blocks, nothing scaled
}

// With N = 8 and W = 25 the worst 2 ranks (7 and 8) take TSFAC3/TSFAC4 in any generation. Ranks up
// to NTOP take TSFAC1/TSFAC2 only in tabu generations, and every other rank takes TSFAC5/TSFAC6.
TEST(TabuTolerances, ChosenByRank) {
    TabuSettings ts;
    ts.NTOP = 2;
    ts.W = 25;
    ts.TSFAC1 = 1, ts.TSFAC2 = 2, ts.TSFAC3 = 3, ts.TSFAC4 = 4, ts.TSFAC5 = 5, ts.TSFAC6 = 6;
    struct Case {
        int k, N;
        bool tabu;
        double closeness, maxChange;
    } cases[] = {
        {1, 8, true, 1, 2}, {2, 8, true, 1, 2},  {3, 8, true, 5, 6},  {6, 8, true, 5, 6},
        {7, 8, true, 3, 4}, {8, 8, false, 3, 4}, {1, 8, false, 5, 6}, {6, 8, false, 5, 6},
    };
    for (const Case& c : cases) {
        ts.tabuGeneration = c.tabu;
        const Tolerance t = tolerancesForRank(ts, c.k, c.N);
        EXPECT_EQ(t.closeness, c.closeness) << "rank " << c.k << (c.tabu ? " tabu" : "");
        EXPECT_EQ(t.maxChange, c.maxChange) << "rank " << c.k << (c.tabu ? " tabu" : "");
    }
    // With W 0 no rank counts as worst, so rank 8 falls back to TSFAC5.
    ts.W = 0;
    EXPECT_EQ(tolerancesForRank(ts, 8, 8).closeness, 5);
}

TEST(TabuTolerances, ChildAgainstParentWithDiversions) {
    TabuSettings ts;
    ts.TSFAC5 = 1;
    ts.TSFAC6 = 10;
    ts.divTSFAC5 = 0.5;
    ts.divTSFAC6 = 2;
    // One period: two pumping blocks and one diversion block.
    const double parent[] = {-100, -50, 20};
    struct Case {
        const char* what;
        double child[3];
        ParentTest want;
    } cases[] = {
        {"the parent itself", {-100, -50, 20}, ParentTest::TooClose},
        {"within closeness everywhere", {-99, -50.5, 20.5}, ParentTest::TooClose},
        {"one pumping rate beyond closeness", {-98, -50, 20}, ParentTest::Acceptable},
        {"diversion beyond its closeness", {-100, -50, 21}, ParentTest::Acceptable},
        {"pumping step too large", {-111, -50, 20}, ParentTest::TooLargeStep},
        {"diversion step too large", {-100, -50, 22.1}, ParentTest::TooLargeStep},
    };
    for (const Case& c : cases)
        EXPECT_EQ(testAgainstParent(ts, c.child, parent, 1, 2, 1, 1, 1), c.want) << c.what;

    // Clamping pulls each entry back to within the maximum change of the parent: -130 to -100 - 10
    // = -110, and 25 to 20 + 2 = 22. The 5 of the second entry is within 10, so it is kept.
    double child[] = {-130, -45, 25};
    clampToParent(ts, child, parent, 1, 2, 1, 1, 1);
    EXPECT_DOUBLE_EQ(child[0], -110);
    EXPECT_DOUBLE_EQ(child[1], -45);
    EXPECT_DOUBLE_EQ(child[2], 22);
}

TEST(TabuTolerances, RelaxationSteps) {
    TabuSettings ts;
    ts.TSFAC1 = 1, ts.TSFAC2 = 10, ts.TSFAC3 = 2, ts.TSFAC4 = 20, ts.TSFAC5 = 4, ts.TSFAC6 = 40;
    ts.divTSFAC5 = 3, ts.divTSFAC6 = 30;
    ts.tabuGeneration = true;
    // A closeness relaxation multiplies by 0.9: 1, 2 and 4 become 0.9, 1.8 and 3.6.
    relaxTolerances(ts, RelaxKind::Closeness, 100);
    EXPECT_DOUBLE_EQ(ts.TSFAC1, 0.9);
    EXPECT_DOUBLE_EQ(ts.TSFAC3, 1.8);
    EXPECT_DOUBLE_EQ(ts.TSFAC5, 3.6);
    ts.tabuGeneration = false;
    relaxTolerances(ts, RelaxKind::Closeness, 100);
    // Outside tabu generations only TSFAC5 shrinks, from 3.6 to 3.24.
    EXPECT_DOUBLE_EQ(ts.TSFAC1, 0.9);  // only in tabu generations
    EXPECT_DOUBLE_EQ(ts.TSFAC5, 3.24);
    // Eight more calls make ten in all, and the tenth sets all three closeness factors to 0.
    for (int c = 3; c <= 10; ++c) relaxTolerances(ts, RelaxKind::Closeness, 100);
    EXPECT_EQ(ts.closenessRelaxations, 10);
    EXPECT_EQ(ts.TSFAC1, 0);
    EXPECT_EQ(ts.TSFAC3, 0);
    EXPECT_EQ(ts.TSFAC5, 0);

    ts.tabuGeneration = true;
    // A step relaxation multiplies by 1.1: 10, 20 and 40 become 11, 22 and 44.
    relaxTolerances(ts, RelaxKind::Step, 100);
    EXPECT_DOUBLE_EQ(ts.TSFAC2, 11);
    EXPECT_DOUBLE_EQ(ts.TSFAC4, 22);
    EXPECT_DOUBLE_EQ(ts.TSFAC6, 44);
    for (int c = 2; c <= 9; ++c) relaxTolerances(ts, RelaxKind::Step, 100);
    const double before = ts.TSFAC6;
    // The tenth step relaxation also multiplies by the third argument, here 100.
    relaxTolerances(ts, RelaxKind::Step, 100);  // the tenth: times 1.1, then times B
    EXPECT_DOUBLE_EQ(ts.TSFAC6, before * 1.1 * 100);
    EXPECT_DOUBLE_EQ(ts.divTSFAC5, 3);  // the diversion pair is never relaxed
    EXPECT_DOUBLE_EQ(ts.divTSFAC6, 30);

    // The 1.0E38 marker survives every step relaxation, including the tenth with its extra factor.
    TabuSettings unlimited;
    unlimited.TSFAC6 = kNoStepLimit;
    for (int c = 1; c <= 12; ++c) relaxTolerances(unlimited, RelaxKind::Step, 100);
    EXPECT_EQ(unlimited.TSFAC6, kNoStepLimit);
}

}  // namespace
}  // namespace valto::test
