/*
 * Tests the ranking and selection of simulated strategies: exchangeSort orders objective entries,
 * evaluateAndRank scores the rows of a STIR file and writes the objective list, the ranked files
 * and statistics, findBestSimulation picks the best row under several modes, and selectElites with
 * appendElites write the top rows and feed them back. The StirEvaluation fixture writes the same
 * three two-period strategies to STIR.$$$ and STIR.OUT in a temporary folder and keeps one
 * EvaluationState, which some modes carry across calls. The expected texts pin down the exact
 * widths and line breaks of each output.
 */
#include "strategies/stir_evaluation.h"

#include <gtest/gtest.h>

#include <random>

#include "strategies/evaluation_problem.h"
#include "support/test_support.h"

namespace valto {
namespace {

using test::addObjective;
using test::makeMat;
using test::readText;
using test::stopsWith;
using test::writeText;

// " %15.10lg " of a value whose %lg text is given.
std::string field(const std::string& text) {
    // Right-aligns the text in 15 columns between single blanks; the text must not be longer than
    // 15.
    return " " + std::string(15 - text.size(), ' ') + text + " ";
}

TEST(ExchangeSort, TiesRankAsTheProcedureGives) {
    const struct {
        std::vector<double> objectives;
        std::vector<int> positions;  // in rank order
    } cases[] = {
        // positions 1 and 2 equal, 3 better: i = 1 swaps with j = 3 first, giving 3, 2, 1
        {{5, 5, 1}, {3, 2, 1}},
        // equal entries alone are never swapped
        {{5, 5}, {1, 2}},
    };
    for (const auto& c : cases) {
        std::vector<ObjectiveEntry> e;
        for (size_t k = 0; k < c.objectives.size(); ++k)
            e.push_back({static_cast<int>(k + 1), "", c.objectives[k], 1});
        exchangeSort(e);
        std::vector<int> positions;
        for (const ObjectiveEntry& entry : e) positions.push_back(entry.position);
        EXPECT_EQ(positions, c.positions);
    }
}

// Long lists, with and without ties, in the order of the plain exchange procedure.
TEST(ExchangeSort, LongListsAsTheProcedureGives) {
    std::mt19937 random(7);
    // The fixed seed makes the lists repeatable; a range of 1000000 almost never repeats a value,
    // while 5 gives many ties.
    for (const int values : {1000000, 5}) {  // almost surely distinct; many ties
        std::vector<ObjectiveEntry> e;
        for (int k = 1; k <= 400; ++k)
            e.push_back({k, "", static_cast<double>(random() % values) - values / 2, 1});
        std::vector<ObjectiveEntry> expected = e;
        // Reference ordering: each later entry strictly smaller than the one at i is swapped in at
        // once, which does not keep tied entries in their first order.
        for (size_t i = 0; i < expected.size(); ++i)
            for (size_t j = i + 1; j < expected.size(); ++j)
                if (expected[j].objective < expected[i].objective)
                    std::swap(expected[i], expected[j]);
        exchangeSort(e);
        for (size_t k = 0; k < e.size(); ++k) ASSERT_EQ(e[k].position, expected[k].position) << k;
    }
}

TEST(ExchangeSort, OrdersByObjective) {
    // Entry 3's 0 in the last field does not change its place: by objective -1, 0, 2, 3 the
    // positions are 2, 4, 3, 1.
    std::vector<ObjectiveEntry> e = {{1, "", 3, 1}, {2, "", -1, 1}, {3, "", 2, 0}, {4, "", 0, 1}};
    exchangeSort(e);
    EXPECT_EQ(e[0].position, 2);
    EXPECT_EQ(e[1].position, 4);
    EXPECT_EQ(e[2].position, 3);
    EXPECT_EQ(e[3].position, 1);
}

// The tiny problem with objective = sum of rates, C = 10 and F = 0.8 (scale 1, offset 0).
//   a: rates -1 0 | 0 0        objective -1, feasible
//   b: rates 0 -1 | 0 0        objective -1, feasible
//   c: rates -2 -3 | 0 0, head of p2 110.25 (0.25 over 110): -5 + 8 x 0.25 = -3, infeasible
class StirEvaluation : public ::testing::Test {
  protected:
    test::TempDir dir;
    ProblemModel pm = test::tinyProblem();
    EvaluationState e;

    void SetUp() override {
        addObjective(pm, 1, kObjWeightedRates);
        makeMat(pm.objectives.CWB, 2, 2, 1.0);
        pm.stimuli.NSIMS = 3;
        // STIR.OUT is what evaluateAndRank reads through stirFile, while findBestSimulation reads
        // STIR.$$$.
        writeText(dir / "STIR.$$$", rows);
        writeText(dir / "STIR.OUT", rows);
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    // In these tests kind 1 writes only the objective list, kind 2 adds the ranked files, kind 4
    // handles rows without names and kind 6 ranks an existing objective list.
    RankRequest request(int kind) const {
        RankRequest r;
        r.folder = dir.str();
        r.stirFile = "STIR.OUT";
        r.kind = kind;
        r.objectiveList = "STIR_OBJ.OUT";
        return r;
    }

    const std::string rows =
        "a -1 0 100 5 50 0.5 7 3\n 0 0 95 6 60 0.6 8 4\n"
        "b 0 -1 100 5 50 0.5 7 3\n 0 0 95 6 60 0.6 8 4\n"
        "c -2 -3 100 5 50 0.5 7 3\n 0 0 110.25 6 60 0.6 8 4\n";
};

TEST_F(StirEvaluation, ObjectiveListInFileOrder) {
    // Returns the number of rows evaluated; c scores -3 through its penalty and is marked 0.
    EXPECT_EQ(evaluateAndRank(pm, e, request(1)), 3);
    EXPECT_EQ(readText(dir / "STIR_OBJ.OUT"), "     a " + field("-1") + "    1\n" + "     b " +
                                                  field("-1") + "    1\n" + "     c " +
                                                  field("-3") + "    0\n");
    // The ranked STIR file is not written for kind 1.
    EXPECT_FALSE(std::filesystem::exists(dir / "STIR_ranked.$$$"));
}

TEST_F(StirEvaluation, RankedFiles) {
    EXPECT_EQ(evaluateAndRank(pm, e, request(2)), 3);
    // c first; a and b are equal, and the sort leaves them as b, a (c was swapped into 1)
    EXPECT_EQ(readText(dir / "STIR_ranked_ObjList.$$$"), "     c " + field("-3") + "      0\n" +
                                                             "     b " + field("-1") + "      1\n" +
                                                             "     a " + field("-1") + "      1\n");
    // Each row: name, period 1, a line feed and nine blanks, period 2, two line feeds.
    const std::string p2 = "\n         " + field("0") + field("0") + field("95") + field("6") +
                           field("60") + field("0.6") + field("8") + field("4") + "\n\n";
    auto p1 = [](const char* b1, const char* b2) {
        return field(b1) + field(b2) + field("100") + field("5") + field("50") + field("0.5") +
               field("7") + field("3");
    };
    const std::string p2c = "\n         " + field("0") + field("0") + field("110.25") + field("6") +
                            field("60") + field("0.6") + field("8") + field("4") + "\n\n";
    EXPECT_EQ(readText(dir / "STIR_ranked.$$$"), "     c " + p1("-2", "-3") + p2c + "     b " +
                                                     p1("0", "-1") + p2 + "     a " +
                                                     p1("-1", "0") + p2);
}

TEST_F(StirEvaluation, LongRankedRowsAreSplitAsInStirOut) {
    // 315 values per period: 249 on the first line of a period, the other 66 on a line of
    // their own that starts with nine blanks.
    pm.constraints.NHD = 308;
    ASSERT_EQ(stirLayout(pm).valuesPerPeriod(), 315);
    std::string stir = "a";
    for (int k = 1; k <= 630; ++k) stir += " " + std::to_string(k);
    stir += "\nb";
    for (int k = 1; k <= 630; ++k) stir += " -" + std::to_string(k);
    writeText(dir / "STIR.OUT", stir + "\n");
    // An existing list ranks b at 1 before a at 2, and kind 6 sorts that list rather than scoring
    // the rows.
    writeText(dir / "STIR_OBJ.OUT", "a 2 1\nb 1 1\n");
    RankRequest r = request(6);
    r.rows = 2;
    EXPECT_EQ(evaluateAndRank(pm, e, r), 2);

    auto row = [](const std::string& name, const std::string& sign) {
        std::string text = "     " + name + " ";
        for (int p = 0; p < 2; ++p) {
            if (p > 0) text += "\n         ";
            for (int i = 1; i <= 315; ++i) {
                // Value 250 of each period starts a new line of nine blanks.
                if (i == 250) text += "\n         ";
                text += field(sign + std::to_string(315 * p + i));
            }
        }
        return text + "\n\n";
    };
    EXPECT_EQ(readText(dir / "STIR_ranked.$$$"), row("b", "-") + row("a", ""));
}

TEST_F(StirEvaluation, RowsWithoutNamesUsePositions) {
    writeText(dir / "STIR.OUT",
              "-1 0 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n"
              "-2 0 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n");
    // Unnamed rows are named by position, 1 and 2, in the ranked list; the objective list omits
    // the name column.
    EXPECT_EQ(evaluateAndRank(pm, e, request(4)), 2);
    EXPECT_EQ(readText(dir / "STIR_OBJ.OUT"), field("-1") + "    1\n" + field("-2") + "    1\n");
    EXPECT_EQ(readText(dir / "STIR_ranked_ObjList.$$$"),
              "     2 " + field("-2") + "      1\n" + "     1 " + field("-1") + "      1\n");
}

TEST_F(StirEvaluation, TrailerIsSkipped) {
    std::string trailer = "Minimum";
    // A trailer of a Minimum row and a Maximum row, 16 values each, must not be counted as
    // strategies.
    for (int i = 0; i < 16; ++i) trailer += " 0";
    trailer += " Maximum";
    for (int i = 0; i < 16; ++i) trailer += " 1";
    writeText(dir / "STIR.OUT", "a -1 0 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n" + trailer +
                                    "\nb 0 -1 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n");
    EXPECT_EQ(evaluateAndRank(pm, e, request(1)), 2);
}

TEST_F(StirEvaluation, ShortRowsStop) {
    // A named row with too few values stops with a message naming the row; an unnamed row gets a
    // general message.
    writeText(dir / "STIR.OUT", "a -1 0 100\n");
    EXPECT_TRUE(stopsWith([&] { evaluateAndRank(pm, e, request(2)); },
                          "Error occurs while reading a in STIR file for determining obj. values",
                          0));
    writeText(dir / "STIR.OUT", "-1 0 100\n");
    EXPECT_TRUE(stopsWith([&] { evaluateAndRank(pm, e, request(4)); },
                          "Error occurs while evaluating the STIR file. Check this file", 0));
}

TEST_F(StirEvaluation, RankingAnExistingObjectiveList) {
    writeText(dir / "STIR_OBJ.OUT", "a 4 1\nb 2 0\nc 3 1\nd 1 1\n");
    RankRequest r = request(6);
    // Only the first three entries are ranked, so d with the best objective of 1 is left out: b 2,
    // c 3, a 4.
    r.rows = 3;  // d is beyond the run's last simulation
    EXPECT_EQ(evaluateAndRank(pm, e, r), 3);
    EXPECT_EQ(readText(dir / "STIR_ranked_ObjList.$$$"), "     b " + field("2") + "      0\n" +
                                                             "     c " + field("3") + "      1\n" +
                                                             "     a " + field("4") + "      1\n");
}

TEST_F(StirEvaluation, StatisticsFileIsWritten) {
    RankRequest r = request(2);
    r.statistics = true;
    r.statisticsFile = "STIR_STAT.OUT";
    evaluateAndRank(pm, e, r);
    const std::string stats = readText(dir / "STIR_STAT.OUT");
    // The file must begin with the strategy count and the feasible count, 3 and 2.
    EXPECT_EQ(stats.rfind("Total number of strategies:     3 \nTotal number of feasible "
                          "strategies:     2 ",
                          0),
              0u)
        << stats;
}

// ---- Find the best simulation ----

TEST_F(StirEvaluation, BestSimulationOfStirWorking) {
    BestRequest r{dir.str(), 1, false, 2, 3};
    BestSimulation best;
    // Returns the feasible count; c wins with -3, since the penalty of 8 × 0.25 = 2 only raises
    // -5, and -1 is the worst.
    EXPECT_EQ(findBestSimulation(pm, e, r, best), 2);  // a and b are feasible
    EXPECT_EQ(best.position, 3);
    EXPECT_DOUBLE_EQ(best.best, -3);
    EXPECT_DOUBLE_EQ(best.worst, -1);
    EXPECT_DOUBLE_EQ(best.pureObjective, -5);  // OP2 keeps the objective without penalties
    EXPECT_EQ(best.rates, (std::vector<double>{-2, -3, 0, 0}));
}

TEST_F(StirEvaluation, EqualObjectivesKeepTheEarlierRow) {
    BestRequest r{dir.str(), 1, false, 0, 2};
    BestSimulation best;
    // Only a and b are read, both -1, so the first one found is kept.
    findBestSimulation(pm, e, r, best);
    EXPECT_EQ(best.position, 1);
}

TEST_F(StirEvaluation, MissingRowsStopOnlyWhenStrict) {
    BestRequest r{dir.str(), 1, false, 0, 5};
    BestSimulation best;
    // Five rows are asked for but three exist: without strict the three are used, with strict the
    // run stops.
    EXPECT_EQ(findBestSimulation(pm, e, r, best), 2);
    EXPECT_EQ(best.position, 3);
    r.strict = true;
    EXPECT_TRUE(stopsWith([&] { findBestSimulation(pm, e, r, best); },
                          "The total number of simulations defined in STIMULI.DAT file is larger "
                          "than the number of simulations in STIR.$$$",
                          -1));
}

TEST_F(StirEvaluation, ModeThreeKeepsEarlierValues) {
    BestRequest r{dir.str(), 3, false, 4, 0, 3};
    BestSimulation best;
    // Mode 3 keeps the best from earlier calls, so reading row a alone cannot replace c.
    findBestSimulation(pm, e, r, best);
    EXPECT_DOUBLE_EQ(best.best, -3);
    r.rows = 1;  // row a alone is worse than the kept best
    findBestSimulation(pm, e, r, best);
    EXPECT_DOUBLE_EQ(best.best, -3);
    EXPECT_EQ(best.position, 3);
    r.restartMode3 = true;  // the whole file again, from fresh values
    findBestSimulation(pm, e, r, best);
    EXPECT_EQ(best.position, 3);
    // mode 1 always starts again
    writeText(dir / "STIR.$$$", "a -1 0 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n");
    BestRequest one{dir.str(), 1, false, 0, 1};
    // Mode 1 starts from fresh values, so a file holding only row a gives -1 despite the earlier
    // -3.
    findBestSimulation(pm, e, one, best);
    EXPECT_DOUBLE_EQ(best.best, -1);
}

TEST_F(StirEvaluation, ModeFourReadsStir001) {
    // Mode 4 reads STIR.001 instead of STIR.$$$ and finds its one row of -4.
    writeText(dir / "STIR.001", "x -4 0 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n");
    BestRequest r{dir.str(), 4, false, 3};
    BestSimulation best;
    EXPECT_EQ(findBestSimulation(pm, e, r, best), 1);
    EXPECT_DOUBLE_EQ(best.best, -4);
}

// ---- Elites ----

TEST_F(StirEvaluation, ElitesOfTheRanking) {
    evaluateAndRank(pm, e, request(2));
    // Takes the top two of the ranking, c then b.
    selectElites(pm, e, dir.str(), 1, 2);
    auto values = [](const char* b1, const char* b2, const char* head) {
        // "%15.10lg " per value; periods after the first begin with twelve blanks
        auto v = [](const std::string& t) { return std::string(15 - t.size(), ' ') + t + " "; };
        return v(b1) + v(b2) + v("100") + v("5") + v("50") + v("0.5") + v("7") + v("3") + "\n" +
               std::string(12, ' ') + v("0") + v("0") + v(head) + v("6") + v("60") + v("0.6") +
               v("8") + v("4") + "\n";
    };
    // Each elite row puts its name right-aligned in 12 columns, then each value in 15 columns and
    // a blank, with period 2 indented twelve blanks.
    EXPECT_EQ(readText(dir / "STIR_ELITES.$$$"),
              std::string(11, ' ') + "c" + values("-2", "-3", "110.25") + std::string(11, ' ') +
                  "b" + values("0", "-1", "95"));
    // The elite objectives are written in scientific notation with 15 decimals, followed by the 1
    // or 0 mark.
    EXPECT_EQ(readText(dir / "STIR_ELITES_OBJ.$$$"),
              "           c    -3.000000000000000e+00    0\n"
              "           b    -1.000000000000000e+00    1\n");
}

TEST_F(StirEvaluation, NoElitesWithoutNelite) {
    evaluateAndRank(pm, e, request(2));
    // With no elites requested, neither elite file is written.
    selectElites(pm, e, dir.str(), 1, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "STIR_ELITES.$$$"));
    EXPECT_FALSE(std::filesystem::exists(dir / "STIR_ELITES_OBJ.$$$"));
}

TEST_F(StirEvaluation, AppendedElitesAreReadableRows) {
    evaluateAndRank(pm, e, request(2));
    selectElites(pm, e, dir.str(), 1, 1);
    // Appends the single elite row to STIR.$$$, raising its rows from 3 to 4, and copies the elite
    // objective list to the named file and to a temporary list.
    appendElites(stirLayout(pm), dir.str(), "STIR_2_GA.$$$");
    EXPECT_EQ(countStirRows(path("STIR.$$$"), stirLayout(pm), true), 4);
    EXPECT_EQ(readText(dir / "STIR_2_GA.$$$"), readText(dir / "STIR_ELITES_OBJ.$$$"));
    EXPECT_EQ(readText(dir / "STIR_OBJList_GASimulation_temp.$$$"),
              readText(dir / "STIR_ELITES_OBJ.$$$"));
}

}  // namespace
}  // namespace valto
