// CSV export of STIR files and objective lists, and the convergence table of a GA run, against
// tables written by hand.
#include "results/export.h"

#include <gtest/gtest.h>

#include "input/problem.h"
#include "support/test_support.h"

namespace valto {
namespace {

using test::readText;
using test::stopsWith;
using test::TempDir;
using test::writeText;

// Two stress periods; two pumping blocks, two head locations and one gradient: five values a
// period.
ProblemModel smallProblem() {
    // Only the counts and locations that shape kHeader are set; the rest of ProblemModel keeps its
    // defaults.
    ProblemModel p;
    p.stimuli.NPER = 2;
    p.stimuli.NWB = 2;
    ConstraintsModel& c = p.constraints;
    c.NHD = 2;
    c.NGRD = 1;
    // Each vector is created for indices 1 and 2, the HD1 and HD2 columns, so the assignments
    // below index from 1.
    for (Vec<int>* v : {&c.HDLAY, &c.HDROW, &c.HDCOL}) v->create(1, 2, "test");
    c.HDLAY[1] = 1, c.HDROW[1] = 5, c.HDCOL[1] = 7;
    c.HDLAY[2] = 2, c.HDROW[2] = 10, c.HDCOL[2] = 3;
    c.HDGRD1.create(1, 1, "test");
    c.HDGRD2.create(1, 1, "test");
    // Gradient 1 runs from head 2 to head 1, which kHeader spells GRD1_HD2_HD1.
    c.HDGRD1[1] = 2, c.HDGRD2[1] = 1;
    return p;
}

// Row, name and simulation come first. Each period's five values follow in the order blocks, heads
// with layer, row and column, then gradient. The objective and feasibility flag from the objective
// list come last.
const char* kHeader =
    "row,name,simulation,WB1_SP1,WB2_SP1,HD1_L1_R5_C7_SP1,HD2_L2_R10_C3_SP1,GRD1_HD2_HD1_SP1,"
    "WB1_SP2,WB2_SP2,HD1_L1_R5_C7_SP2,HD2_L2_R10_C3_SP2,GRD1_HD2_HD1_SP2,objective,feasible\n";

// Rows as the writers lay them out (a period per line), with the trailer of a finished run.
const char* kStir =
    "     1_4        -100.5             0    97.123456789          95.5         -1.25\n"
    "                  -200        -50.25            96.5  95.00000000001          -0.5\n"
    "ana_c001             0            -1              98            97             1\n"
    "                     0            -1              98            97             1\n"
    " Minimum -100.5 -1 97.123456789 95.5 -1.25 -200 -50.25 96.5 95 -0.5\n"
    " Maximum 0 0 98 97 1 0 -1 98 97 1\n";

// Members are initialised in declaration order, so problem exists before layout is built from it.
struct ExportTest : ::testing::Test {
    TempDir dir;
    ProblemModel problem = smallProblem();
    StirLayout layout = stirLayout(problem);

    // Writes the text as STIR.OUT and exports it. The display names are the ones the refusal
    // messages below quote, and a null objectives pointer leaves the last two columns empty.
    std::string csv(const std::string& stirText, const std::vector<ListedObjective>* objectives,
                    RowNames names = RowNames::Auto) {
        writeText(dir / "STIR.OUT", stirText);
        StirCsvRequest r;
        r.stirPath = (dir / "STIR.OUT").string();
        r.stirDisplayName = "STIR.OUT";
        r.names = names;
        r.objectives = objectives;
        r.objectivesDisplayName = "STIR_OBJ.OUT";
        return stirCsv(layout, stirColumnNames(problem), r);
    }
};

// Name 1_4 yields simulation 1, while ana_c001 leaves that column empty. Values keep the file's
// own text, such as 95.00000000001, and the Minimum and Maximum trailer lines give no rows.
TEST_F(ExportTest, NamedRowsWithTheirObjectiveListKeepTheFilesDigitsAndLeaveTheTrailerOut) {
    writeText(dir / "STIR_OBJ.OUT", "   1_4         -300.5     1\nana_c001          1e+30    0\n");
    const auto list = readObjectiveList((dir / "STIR_OBJ.OUT").string(), "STIR_OBJ.OUT");
    EXPECT_EQ(csv(kStir, &list),
              std::string(kHeader) +
                  "1,1_4,1,-100.5,0,97.123456789,95.5,-1.25,-200,-50.25,96.5,95.00000000001,-0.5,"
                  "-300.5,1\n"
                  "2,ana_c001,,0,-1,98,97,1,0,-1,98,97,1,1e+30,0\n");
}

TEST_F(ExportTest, RowsWithoutNamesAndWithoutAnObjectiveList) {
    // Without names, each row holds all ten values (two periods of five) on one line, and the
    // leading blank line gives no row.
    const char* unnamed = "\n 1 2 3 4 5 6 7 8 9 10\n 0.5 0 0 0 0 0 0 0 0 1e-05\n";
    EXPECT_EQ(
        csv(unnamed, nullptr),
        std::string(kHeader) + "1,,,1,2,3,4,5,6,7,8,9,10,,\n2,,,0.5,0,0,0,0,0,0,0,0,1e-05,,\n");
    // A ranked file names its rows by their positions: numbers, but names all the same.
    EXPECT_EQ(csv("     2 1 2 3 4 5 6 7 8 9 10\n", nullptr),
              std::string(kHeader) + "1,2,2,1,2,3,4,5,6,7,8,9,10,,\n");
}

TEST_F(ExportTest, FilesThatDoNotFitAreRefusedWithAMessage) {
    const std::vector<ListedObjective> one{{"1_4", -300.5, 1}};
    const std::vector<ListedObjective> otherName{{"1_4", 1, 1}, {"2_4", 2, 0}};
    // Strategy 2_4 holds three values, short of the ten needed, so the whole export stops.
    EXPECT_TRUE(stopsWith([&] { csv("   1_4 1 2 3 4 5 6 7 8 9 10\n   2_4 1 2 3\n", nullptr); },
                          "STIR.OUT does not fit the problem definition of the data folder: "
                          "strategy 2 (2_4) ends before its 10 values are read (2 stress periods "
                          "of 5 values). Nothing was exported.",
                          1));
    // A list of one strategy is refused against a file holding two.
    EXPECT_TRUE(stopsWith([&] { csv(kStir, &one); },
                          "STIR_OBJ.OUT lists 1 strategies but STIR.OUT holds 2. Export without "
                          "the objective list (--objectives none) or name the list that belongs "
                          "to it. Nothing was exported.",
                          1));
    EXPECT_TRUE(stopsWith([&] { csv(kStir, &otherName); },
                          "Line 2 of STIR_OBJ.OUT names strategy 2_4 where STIR.OUT holds "
                          "ana_c001. Nothing was exported.",
                          1));
    // A non-numeric objective is refused while the list is being read.
    writeText(dir / "bad.lst", "   1_4 -300.5 1\n   2_4 abc 1\n");
    EXPECT_TRUE(stopsWith([&] { readObjectiveList((dir / "bad.lst").string(), "bad.lst"); },
                          "Line 2 of bad.lst is not an objective list line ([name] objective "
                          "feasibility flag). Nothing was exported.",
                          1));
}

TEST(ExportNames, TheObjectiveListBesideEachStirFile) {
    // Each pair gives a STIR file and its objective list. An empty name means no list, as for the
    // elites file and for a list file itself.
    const std::pair<const char*, const char*> cases[] = {
        {"STIR.OUT", "STIR_OBJ.OUT"},
        {"stir_ranked.out", "STIR_ranked_OBJLIST.OUT"},
        {"STIR_007.$$$", "STIR_007_OBJ.$$$"},
        {"STIR_ELITES.$$$", ""},
        {"STIR_007_OBJ.$$$", ""},
    };
    for (const auto& [stir, list] : cases) EXPECT_EQ(objectiveListFor(stir), list) << stir;
}

// Generation 1 of a GA run, then generation 2 with one elite listed again; the run log holds an
// earlier run whose fitness lines must not count.
TEST(Convergence, GaGenerationsFromTheirObjectiveFilesAndTheRunLog) {
    TempDir work;
    // Generation 1 has three strategies and one feasible one (2_4 at -10). The best objective,
    // -20, is the lowest of 50, -10 and -20.
    writeText(work / "STIR_001_OBJ.$$$", "   1_4 50 0\n   2_4 -10 1\n   3_4 -20 0\n");
    // Generation 2 repeats elite 2_4, which is not counted again, giving 2 simulations and 5 so
    // far. The best objective becomes -30, and the best feasible value stays -10, below 4_4's -5.
    writeText(work / "STIR_002_OBJ.$$$",
              "      4_4   -5.000000000000000e+00    1\n"
              "      5_4   -3.000000000000000e+01    0\n"
              "         2_4     -1.000000000000000e+01    1\n");
    // Only the last run's lines give the fitness column: 1.25 and 1.75, not 9.00 and 9.5.
    writeText(work / "Msg.$$$",
              "\nThe average fitness for the random generation is:    9.00."
              "\nAverage fitness of generation 2: 9.5000"
              "\nThe average fitness for the random generation is:    1.25."
              "\nAverage fitness of generation 2: 1.7500");
    const Convergence c = readConvergence(work.str(), StirLayout{});
    EXPECT_EQ(convergenceCsv(c),
              "generation,simulations,simulations_so_far,feasible,feasible_so_far,best_objective,"
              "best_feasible_objective,average_fitness\n"
              "1,3,3,1,1,-20,-10,1.25\n"
              "2,2,5,1,2,-30,-10,1.75\n");
}

TEST(Convergence, SaTrialsFromTheirStirFilesAndTheBestStrategyUpdates) {
    TempDir work;
    // With one period and one block, each STIR line holds a name and one value.
    StirLayout one;
    one.nper = 1;
    one.pumpingBlocks = 1;
    writeText(work / "STIR_001.$$$", "   1_4 -1\n   2_4 -2\n");
    writeText(work / "STIR_002.$$$", "   3_4 -3\n");
    writeText(work / "STIR_003.$$$", "   4_4 -4\n   5_4 -5\n");
    // The best objective carries forward between updates: trial 1 gives 100, trial 2 keeps 100 and
    // trial 3 gives 25. Simulations count the lines of each trial file: 2, 1 and 2.
    writeText(work / "Updates.$$$",
              "\nBest Strategy: Simulation No.    1, Cost:  1.00000000E+02  Trial No.    1"
              "\nBest Strategy: Simulation No.    4, Cost:  2.50000000E+01  Trial No.    3");
    // Trials have no feasibility or fitness values, so those columns stay empty.
    EXPECT_EQ(convergenceCsv(readConvergence(work.str(), one)),
              "trial,simulations,simulations_so_far,feasible,feasible_so_far,best_objective,"
              "best_feasible_objective,average_fitness\n"
              "1,2,2,,,100,,\n"
              "2,1,3,,,100,,\n"
              "3,2,5,,,25,,\n");
    // An empty folder holds neither first generation file nor first trial file, so it is refused.
    TempDir empty;
    EXPECT_TRUE(stopsWith([&] { readConvergence(empty.str(), one); },
                          "The work folder " + empty.str() +
                              " holds no generation or trial files of an OP2 or OP3 run "
                              "(STIR_001_OBJ.$$$ or STIR_001.$$$, in the work folder or its OP2 "
                              "or OP3 folder; a finished run keeps them with the "
                              "KeepGenTrialCycleFiles option of MASTER.DAT). Nothing was "
                              "exported.",
                          1));
}

}  // namespace
}  // namespace valto
