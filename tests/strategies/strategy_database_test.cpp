/*
 * Exercises StrategyDatabase and the pattern helpers it uses. activityPatterns turns decision
 * values into strings of 1s for nonzero blocks, and registeredSubset numbers those patterns
 * through SubsetRecord.$$$ in a directory. The database keeps only distinct strategies, ranks them
 * by objective, groups them into subsets by pattern, writes its statistics and rank files, and
 * judges how near a candidate lies to the strategies it holds. Tests that read ranks, subsets,
 * reports or distances first add strategies and call sortAndGroup.
 */
#include "strategies/strategy_database.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace valto {
namespace {

using test::readText;
using test::stopsWith;

// A layout with decision variables only, so every value of a record is a pumping rate.
StirLayout blocksOnly(int nper, int blocks) {
    StirLayout l;
    l.nper = nper;
    l.pumpingBlocks = blocks;
    return l;
}

StrategyRecord record(const char* name, double objective, int feasible,
                      std::vector<double> values) {
    StrategyRecord r;
    r.name = name;
    r.objective = objective;
    r.feasible = feasible;
    r.values = std::move(values);
    return r;
}

// One value field of width 15 as the report and rank files write it: a blank, the right-aligned
// text, a blank.
std::string field(const std::string& text) {
    return " " + std::string(15 - text.size(), ' ') + text + " ";
}

TEST(ActivityPatterns, PerPeriodAndAllPeriods) {
    // NPER 2, three blocks: (5, 0, 0) then (0, 0, 3)
    std::string perPeriod, allPeriods;
    activityPatterns(blocksOnly(2, 3), {5, 0, 0, 0, 0, 3}, perPeriod, allPeriods);
    // One character per block per period, 1 where the value is nonzero: period 1 gives 100 and
    // period 2 gives 001.
    EXPECT_EQ(perPeriod, "100001");
    // A block shows 1 here when it is nonzero in any period.
    EXPECT_EQ(allPeriods, "101");
}

TEST(SubsetRegistry, NumbersBySetting) {
    // per-period patterns 10 and 01 share the all-periods pattern 1
    test::TempDir dir;
    // With the all-periods setting the all-periods pattern decides the number, so 10 and 01 both
    // get 1, yet the record file gains a line for each new per-period pattern.
    EXPECT_EQ(registeredSubset(dir.str(), "10", "1", true), 1);
    EXPECT_EQ(registeredSubset(dir.str(), "01", "1", true), 1);
    // Each line holds a running count in eight columns, the per-period pattern, the subset number
    // in six columns and the all-periods pattern.
    EXPECT_EQ(readText(dir / "SubsetRecord.$$$"),
              "       1 10     1 1\n"
              "       2 01     1 1\n");
    test::TempDir other;
    // Without the setting the per-period pattern decides: 10 gets 1, 01 gets 2, and 10 asked again
    // gets its earlier number.
    EXPECT_EQ(registeredSubset(other.str(), "10", "1", false), 1);
    EXPECT_EQ(registeredSubset(other.str(), "01", "1", false), 2);
    EXPECT_EQ(registeredSubset(other.str(), "10", "1", false), 1);  // known pattern
    EXPECT_EQ(registeredSubset(other.str(), "11", "1", true), 1);   // shares "1"
    EXPECT_EQ(registeredSubset(other.str(), "00", "0", true), 2);   // a new subset
}

TEST(SubsetRegistry, PatternOfAnotherLengthStartsAgain) {
    test::TempDir dir;
    registeredSubset(dir.str(), "10", "1", false);
    registeredSubset(dir.str(), "01", "1", false);
    // A three-character pattern after two-character ones discards the earlier record, so numbering
    // restarts at 1 and the file holds only the new line.
    EXPECT_EQ(registeredSubset(dir.str(), "110", "110", false), 1);
    EXPECT_EQ(readText(dir / "SubsetRecord.$$$"), "       1 110     1 110\n");
}

class Database : public ::testing::Test {
  protected:
    // Declared before db, so it exists when db is built from dir.str(); members are initialised in
    // declaration order.
    test::TempDir dir;
    // One period of two blocks, with room for 10 strategies.
    StrategyDatabase db{blocksOnly(1, 2), 10, dir.str()};

    // 2_4 (0, 4) objective 1.25 infeasible; 1_4 (3, 0) 2.5 and 3_4 (5, 0) 4 feasible
    void fill() {
        db.add(record("1_4", 2.5, 1, {3, 0}), false);
        db.add(record("2_4", 1.25, 0, {0, 4}), false);
        db.add(record("3_4", 4, 1, {5, 0}), false);
        // sortAndGroup ranks by rising objective and forms the subsets that the tests read.
        db.sortAndGroup(false);
    }
};

TEST_F(Database, EqualStrategiesAreHeldOnce) {
    fill();
    // 4_4 has 1_4's values, so it is not added despite its other name and objective.
    db.add(record("4_4", 9, 1, {3, 0}), false);
    EXPECT_EQ(db.count(), 3);
    fill();  // evaluating the same file again changes nothing
    EXPECT_EQ(db.count(), 3);
    EXPECT_EQ(db.feasibleCount(), 2);
}

TEST_F(Database, RanksAndGroups) {
    fill();
    // Ranks are 1-based and rise with the objective: 1.25 is first and 4 is third.
    EXPECT_EQ(db.strategyAt(1).name, "2_4");
    EXPECT_EQ(db.strategyAt(3).name, "3_4");
    ASSERT_EQ(db.subsets().size(), 2u);
    const SubsetRecord& first = db.subsets()[0];  // the most feasible strategies
    EXPECT_EQ(first.perPeriodPattern, "10");
    EXPECT_EQ(first.strategies, 2);
    EXPECT_EQ(first.feasible, 2);
    EXPECT_EQ(first.subset, 1);
    // (2.5 + 4) / 2 over both strategies of pattern 10.
    EXPECT_DOUBLE_EQ(first.averageObjective, 3.25);
    // The subset with no feasible strategy comes second and takes number 2.
    EXPECT_EQ(db.subsets()[1].subset, 2);
}

TEST_F(Database, EqualFeasibleCountsByRisingAverage) {
    db.add(record("a", 9, 1, {1, 0}), false);
    db.add(record("b", 1, 1, {0, 1}), false);
    db.add(record("c", 5, 1, {1, 1}), false);
    // With one feasible strategy in each subset, the averages 1 (01), 5 (11) and 9 (10) decide the
    // order.
    db.sortAndGroup(false);
    ASSERT_EQ(db.subsets().size(), 3u);
    EXPECT_EQ(db.subsets()[0].perPeriodPattern, "01");
    EXPECT_EQ(db.subsets()[1].perPeriodPattern, "11");
    EXPECT_EQ(db.subsets()[2].perPeriodPattern, "10");
}

TEST_F(Database, RankOfAnObjective) {
    fill();                         // 1.25, 2.5, 4
    // As these cases show, the result is one more than the number of held objectives not above the
    // value, compared in single precision, or 1 when no held objective is above it. For 2, only
    // 1.25 counts, giving 2. For 2.5000000001, which equals 2.5 as a float, 1.25 and 2.5 count,
    // giving 3. For 4 and 100 nothing is above, giving 1.
    EXPECT_EQ(db.rankOf(1.25), 2);  // the best strategy's own objective
    EXPECT_EQ(db.rankOf(2), 2);
    EXPECT_EQ(db.rankOf(4), 1);  // nothing larger
    EXPECT_EQ(db.rankOf(100), 1);
    EXPECT_EQ(db.rankOf(0), 1);
    EXPECT_EQ(db.rankOf(2.5000000001), 3);  // equal in single precision
}

TEST_F(Database, StatisticsReport) {
    fill();
    // Besides the report, the call writes the sum and rank files read below into the database
    // directory.
    db.writeStatistics((dir / "STIR_STAT.OUT").string(), true, false, 3);
    // Thirty blanks indent the column ruler above the detailed strategies.
    const std::string blank30(30, ' ');
    // Best and worst give the per-period pattern and the objective with ten decimals. Subsets are
    // ranked by feasible count and strategies by objective, and in the detailed part each
    // strategy's values follow on a line indented by nine blanks. The report has no final line
    // end.
    const std::string expected =
        "Total number of strategies:     3 "
        "\nTotal number of feasible strategies:     2 "
        "\n\nStrategy with nonzero pumping block indices: "
        "\n\t              (tens)   1         2"
        "\n               12345678901234567890"
        "\nBest strategy: 01, OBJ(with penalty):     1.2500000000"
        "\nWorst strategy:10, OBJ(with penalty):     4.0000000000"
        "\n\nRanked subsets having the most feasible strategies:"
        "\n           total      No. of"
        "\nSubset#  strategies  feasible       Avg. OBJ              Subset"
        "\n    1       2            2      3.2500000000     10"
        "\n    2       1            0      1.2500000000     01"
        "\n\nRanked strategies having the best objective function value:"
        "\nRank Subset#   Sim#      OBJ(with penalty)          Subset"
        "\n   1     2      2_4      1.2500000000      01"
        "\n   2     1      1_4      2.5000000000      10"
        "\n   3     1      3_4      4.0000000000      10"
        "\n\nRanked strategiess on OBJ with more details:"
        "\nRank Subset#    OBJ(with penalty)           Subset            detailed Strategy-->"
        "\n" +
        blank30 +
        "      (tens)   1         2"
        "\n" +
        blank30 +
        "      12345678901234567890"
        "\n   1     2      1.2500000000        01\n         " +
        field("0") + field("4") + "\n   2     1      2.5000000000        10\n         " +
        field("3") + field("0") + "\n   3     1      4.0000000000        10\n         " +
        field("5") + field("0");
    EXPECT_EQ(readText(dir / "STIR_STAT.OUT"), expected);

    // Each sum line holds the rank, the subset number, the pattern twice and the subset's strategy
    // count; by feasibility, 10 comes first.
    EXPECT_EQ(readText(dir / "STIR_RankOnFeasible_sum.$$$"),
              "         1          1 10 10          2\n"
              "         2          2 01 01          1\n");
    // File 0001 holds the rows of the first-ranked subset, with each name right-aligned in nine
    // columns before its values.
    EXPECT_EQ(
        readText(dir / "STIR_RankOnFeasible0001.$$$"),
        "      1_4" + field("3") + field("0") + "\n      3_4" + field("5") + field("0") + "\n");
    // By objective, 01 (1.25) ranks ahead of 10 (2.5 and 4).
    EXPECT_EQ(readText(dir / "STIR_RankOnOBJ_sum.$$$"),
              "         1          2 01 01 1\n"
              "         2          1 10 10 2\n");
    EXPECT_EQ(readText(dir / "STIR_RankOnOBJ0001.$$$"),
              "      2_4" + field("0") + field("4") + "\n");
}

TEST_F(Database, LargeObjectivesChangeTheFormat) {
    // Strategies are added and grouped with the all-periods setting.
    db.add(record("a", 1, 1, {1, 0}), true);
    db.add(record("b", 250000, 1, {0, 1}), true);
    db.sortAndGroup(true);
    db.writeStatistics((dir / "s.$$$").string(), false, true, 2);
    const std::string text = readText(dir / "s.$$$");
    // An objective of 250000 prints with three decimals in a wider field, where the report above
    // printed 4 with ten decimals.
    EXPECT_NE(text.find("\nWorst strategy:01, OBJ(with penalty):       250000.000"),
              std::string::npos)
        << text;
    StrategyDatabase small{blocksOnly(1, 2), 10, dir.str()};
    small.add(record("a", 1, 1, {1, 0}), true);
    small.sortAndGroup(true);
    small.writeStatistics((dir / "t.$$$").string(), false, true, 1);
    // the subset table uses six decimals with the all-periods setting
    EXPECT_NE(readText(dir / "t.$$$").find("\n    1       1            1          1.000000  10"),
              std::string::npos)
        << readText(dir / "t.$$$");
}

TEST_F(Database, MismatchedStrategyStops) {
    db.add(record("a", 1, 1, {1, 0}), false);
    EXPECT_TRUE(stopsWith(
        [&] {
            // Three values against held strategies of two stop the add.
            db.add(record("b", 1, 1, {1, 0, 0}), false);
        },
        "The strategies in the existing database do not match with newly "
        "added strategy.",
        0));
}

TEST(DatabaseCapacity, TheRunDatabaseRefusesStrategy5001) {
    test::TempDir dir;
    // kDatabaseCapacity is 5000, as the count below shows.
    StrategyDatabase db{blocksOnly(1, 1), kDatabaseCapacity, dir.str()};
    // Each strategy's single value k keeps all 5000 distinct.
    for (int k = 1; k <= kDatabaseCapacity; ++k) db.add(record("s", k, 1, {double(k)}), false);
    EXPECT_EQ(db.count(), 5000);
    db.add(record("again", 1, 1, {1.0}), false);  // an equal strategy is still accepted
    EXPECT_TRUE(stopsWith([&] { db.add(record("new", 1, 1, {5001.0}), false); },
                          "The maximum allowable number of strategies in the database has been "
                          "reached.",
                          0));
}

TEST(DatabaseCapacity, AStrategyOfMoreThan6000Values) {
    test::TempDir dir;
    // 6001 periods of one block give 6001 values, one more than a database strategy can hold.
    StrategyDatabase db{blocksOnly(6001, 1), 10, dir.str()};
    EXPECT_TRUE(stopsWith([&] { db.add(record("s", 1, 1, std::vector<double>(6001, 1.0)), false); },
                          "A strategy of 6001 values exceeds the 6000 values a strategy of the "
                          "database can hold.",
                          0));
    StrategyDatabase fits{blocksOnly(6000, 1), 10, dir.str()};
    // Exactly 6000 values are accepted.
    fits.add(record("s", 1, 1, std::vector<double>(6000, 1.0)), false);
    EXPECT_EQ(fits.count(), 1);
}

// ---- CheckDistance: one period, one pumping block; held rates 0, 10, 20 (objectives rising)

class Distances : public ::testing::Test {
  protected:
    test::TempDir dir;
    StrategyDatabase db{blocksOnly(1, 1), 10, dir.str()};
    void SetUp() override {
        // Objectives 1, 2 and 3 give a, b and c the ranks 1, 2 and 3.
        db.add(record("a", 1, 1, {0}), false);
        db.add(record("b", 2, 1, {10}), false);
        db.add(record("c", 3, 1, {20}), false);
        db.sortAndGroup(false);
    }
    // Sets only the middle group. c5 is the distance within which a held strategy makes the
    // candidate too close, and m5 the distance within which a held strategy counts as within
    // reach; every other tolerance stays at its default.
    static DistanceTolerances middle(double closeness, double step) {
        DistanceTolerances t;
        t.c5 = closeness;
        t.m5 = step;
        return t;
    }
};

TEST_F(Distances, Cases) {
    struct Case {
        double candidate, closeness, step;
        Distance expected;
    } cases[] = {
        {10.5, 1, 100, Distance::TooClose},   // within 1 of b
        {15, 1, 100, Distance::NotClose},     // not close, every held strategy within reach
        {15, 1, 2, Distance::BeyondReach},    // no held strategy within 2
        {15, 1, 5, Distance::NotClose},       // b and c are within 5
        {-11, -12, 100, Distance::TooClose},  // tolerances are taken as absolute values
    };
    // With 0, 0 and false no strategy falls into the top or bottom group, so all three are judged
    // by the middle tolerances. The result is too close if any held strategy lies within c5,
    // beyond reach if none lies within m5, and not close otherwise.
    for (const Case& c : cases)
        EXPECT_EQ(db.checkDistance({c.candidate}, middle(c.closeness, c.step), 0, 0, false),
                  c.expected)
            << c.candidate << " " << c.closeness << " " << c.step;
}

TEST_F(Distances, AllGroupsOffIsNeverClose) {
    // Default tolerances switch every group off, so even a candidate equal to b's rate is not
    // close, and nothing stops.
    EXPECT_EQ(db.checkDistance({10}, DistanceTolerances{}, 3, 50, true), Distance::NotClose);
}

TEST_F(Distances, TopAndBottomGroups) {
    DistanceTolerances t;
    t.c1 = 1;  // top group: the best strategy (a, rate 0) with the tabu-generation flag
    t.m1 = 100;
    // The candidate lies 0.5 from a, inside c1 = 1.
    EXPECT_EQ(db.checkDistance({0.5}, t, 1, 0, true), Distance::TooClose);
    // without the flag a falls into the middle group, which is off; b and c are skipped too
    EXPECT_TRUE(stopsWith([&] { db.checkDistance({0.5}, t, 1, 0, false); },
                          "The optimization problem has been defined too tightly or inputs are "
                          "contradicting. Check those inputs that control decision variables or "
                          "the development of a new strategy (GA/SA/TS input parameters).",
                          0));
    // Here b and c fall into the bottom group and are judged by c3, while a stays in the middle
    // group and is judged by c5 = 0.1.
    DistanceTolerances bottom;
    bottom.c3 = 1;  // bottom 40 %: 3 x 0.6 = 1.8 > i only for i = 1; b and c are the bottom
    bottom.m3 = 100;
    bottom.c5 = 0.1;
    // 20.5 lies 0.5 from c, inside c3 = 1.
    EXPECT_EQ(db.checkDistance({20.5}, bottom, 0, 40.9, false), Distance::TooClose);
    // 0.5 is more than 0.1 from a and more than 1 from b and c, yet within m3 = 100 of them, so it
    // is not close.
    EXPECT_EQ(db.checkDistance({0.5}, bottom, 0, 40.9, false), Distance::NotClose);
}

}  // namespace
}  // namespace valto
