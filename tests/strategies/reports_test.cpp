/*
 * Tests the result reports: writeOptOut writes OPT.OUT, and VALTO.SIM when asked, from a
 * ResultModel; readValtoSim reads VALTO.SIM back; writeAnalysisSection and appendMonteCarloSection
 * write the analysis text. The Reports fixture builds one small problem and derives its model
 * through resultModel, and each test changes a field and compares the exact text or looks for a
 * fragment of it. The state variable kind table and the status texts are checked directly. The
 * last test runs the whole STIR evaluation sequence on a tiny problem and checks which files it
 * leaves and which it shows.
 */
#include "results/reports.h"

#include <gtest/gtest.h>

#include "formats/sv_kinds.h"
#include "strategies/evaluation_problem.h"
#include "strategies/stir_evaluation.h"
#include "support/test_support.h"

namespace valto {
namespace {

using test::makeMat;
using test::makeVec;
using test::readText;

// A number text right-aligned in a field of the given width.
std::string pad(const std::string& text, size_t width) {
    // The text must not be longer than the width.
    return std::string(width - text.size(), ' ') + text;
}
std::string repeat(char c, size_t n) {
    return std::string(n, c);
}

// One pumping block of two cells (weights 1 and 3), one head location (90..110), two periods,
// one linear objective (-100..100). The strategy: block -2 then -3; heads 100 then 112.
class Reports : public ::testing::Test {
  protected:
    test::SessionFixture f;
    ResultModel m;

    void SetUp() override {
        ProblemModel& pm = f.s.problem;
        pm.stimuli.NPER = 2;
        pm.stimuli.NWB = 1;
        // Block 1 has two cells; the second gets weight 3 below, so the cells take 1/4 and 3/4 of
        // the block rate.
        makeVec(pm.stimuli.NINWB, 1, 2);
        makeMat(pm.stimuli.UNITWB, 1, 2, 1.0);
        pm.stimuli.UNITWB(1, 2) = 3;
        pm.constraints.NHD = 1;
        makeMat(pm.rhs.WBLO, 1, 2, -10.0);
        makeMat(pm.rhs.WBUP, 1, 2, 0.0);
        // A flag of 1 marks the head as constrained in both periods; a test clears one to show an
        // unconstrained value.
        makeMat(pm.rhs.HDFLAG, 1, 2, 1);
        makeMat(pm.rhs.HDLO, 1, 2, 90.0);
        makeMat(pm.rhs.HDUP, 1, 2, 110.0);
        test::addObjective(pm, 1, kObjWeightedRates, 1, -100, 100);
        f.s.problem.stimuli.OP = 0;
        // QERN 3 makes writeOptOut also write VALTO.SIM; with QERN 1 no VALTO.SIM is written.
        f.s.problem.stimuli.QERN = 3;
        // The values run period by period, block rate then head; the objective -5 is the weighted
        // sum -2 + -3 with weight 1.
        m = resultModel(f.s, {-2, 100, -3, 112}, 0, -5, {-5});
    }
};

TEST_F(Reports, OptOut) {
    writeOptOut(m, f.s.folders.work);
    // Each section opens with a line feed and 96 underscores.
    const std::string u96 = "\n" + repeat('_', 96);
    const std::string expected =
        "RUN Location: " + f.s.folders.data + "\n\n" +
        "\t\t VALTO: S/O Software for Groundwater Flow,\n\t\t Solute Transport, and Conjunctive "
        "Use Management" +
        "\n\t\t" + repeat('_', 53) + "\n\t\t\tBEST SIMULATED STRATEGY\n" + "\nObjective Value:\t" +
        pad("-5", 30) +
        // objective function
        u96 + "\nLinear Objective Function:\n" +
        "\n   Lower Bound        Value        Weight      Upper Bound" + "\n" + pad("-100", 14) +
        pad("-5", 13) + pad("1.000000", 14) + pad("100", 14) +
        // the block
        u96 + "\nComputed Groundwater Pumping Rates For Pumping Blocks [L^3/T]\n" +
        "\nNumber    Lower Bound       Value    Upper Bound                 Note" + "\n    1" +
        pad("-10", 14) + pad("-2", 14) + pad("0", 14) + "\n    1" + pad("-10", 14) + pad("-3", 14) +
        pad("0", 14) +
        // heads
        u96 + "\nComputed Hydraulic Head Values at Head Control Locations [L]\n" +
        "\nNumber    Lower Bound       Value    Upper Bound                 Note" + "\n    1" +
        pad("90", 14) + pad("100", 14) + pad("110", 14) + "\n    1" + pad("90", 14) +
        pad("112", 14) + pad("110", 14) + "        Upper Bound Violated" +
        // rate summaries
        u96 + "\nSummary of Computed Pumping Rates for Blocks By Time [L^3/T]" +
        "\n\nStress Period  Sum of P. Rates  Sum of Abs. P. Rates  Sum of Pos. P. Rates  Sum of "
        "Neg. P.Rates" +
        "\n       1" + pad("-2", 19) + pad("2", 20) + pad("0", 20) + pad("-2", 20) + "\n       2" +
        pad("-3", 19) + pad("3", 20) + pad("0", 20) + pad("-3", 20) + u96 +
        "\nSummary of Computed Pumping Rates By Block [L^3/T]" +
        "\n\nBlock     Sum of P. Rates  Sum of Abs. P. Rates  Sum of Pos. P. Rates  Sum of Neg. "
        "P.Rates" +
        "\n   1" + pad("-5", 19) + pad("5", 20) + pad("0", 20) + pad("-5", 20) + u96 +
        "\nComputed Pumping Rates for Individual Cells inside Blocks [L^3/T]" +
        "\n\nBlock       Cell Number    Stress Period    Pumping Rate" +
        // cell 1 takes 1/4 of the block rate, cell 2 3/4
        "\n   1" + pad("1", 19) + pad("1", 17) + pad("-0.5", 18) + "\n   1" + pad("1", 19) +
        pad("2", 17) + pad("-0.75", 18) + "\n   1" + pad("2", 19) + pad("1", 17) + pad("-1.5", 18) +
        "\n   1" + pad("2", 19) + pad("2", 17) + pad("-2.25", 18) + "\n";
    // The period 2 head of 112 lies above 110, so it gets the upper bound note; the sums by time
    // and by block add the signed, absolute, positive and negative rates.
    EXPECT_EQ(readText(f.work("OPT.OUT")), expected);
}

TEST_F(Reports, OptimalStatusAndMarginals) {
    // Status 1 adds the optimal status line, operation 2 switches the headings to optimal values
    // with a marginal column, and a FLAG of 0 hides the period 2 head.
    m.status = 1;
    m.operation = 2;
    m.qern = 1;
    m.kinds[0].FLAG(1, 2) = 0;
    writeOptOut(m, f.s.folders.work);
    const std::string text = readText(f.work("OPT.OUT"));
    EXPECT_NE(text.find("\n\nModel Status:\tOPTIMAL SOLUTION FOUND\nObjective Value:\t"),
              std::string::npos);
    EXPECT_NE(text.find("\nOptimal Hydraulic Head Values at Head Control Locations [L]\n"
                        "\nNumber    Lower Bound       Value    Upper Bound      Marginal"
                        "                 Note"),
              std::string::npos);
    // an unconstrained value is not shown
    EXPECT_NE(text.find("\n    1" + pad("90", 14) + "       xxxxxxx" + pad("110", 14) +
                        pad("0", 14) + "        Not Computed in Optimization"),
              std::string::npos);
    EXPECT_NE(text.find("\nSummary of Optimal Pumping Rates By Block [L^3/T]"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(f.work("VALTO.SIM")));  // QERN 1 writes none
}

TEST_F(Reports, BoundNotesUseTheTolerance) {
    // 0.00001 below the lower bound: no note; 0.00002 below: a note
    m.kinds[0].OBJ(1, 1) = 90 - 0.00001;
    m.kinds[0].OBJ(1, 2) = 90 - 0.00002;
    writeOptOut(m, f.s.folders.work);
    const std::string text = readText(f.work("OPT.OUT"));
    const size_t first = text.find("Lower Bound Violated");
    ASSERT_NE(first, std::string::npos);
    // Only the value 0.00002 below the bound is noted; a second hit would mean the tolerance was
    // not applied.
    EXPECT_EQ(text.find("Lower Bound Violated", first + 1), std::string::npos);
}

TEST_F(Reports, ObjectiveBoundViolationIsNamed) {
    // Status 11 appends the objective constraint note to the objective line.
    m.status = 11;
    writeOptOut(m, f.s.folders.work);
    EXPECT_NE(readText(f.work("OPT.OUT"))
                  .find("\nObjective Value:\t" + pad("-5", 30) +
                        "Objective Function Constraint Violated"),
              std::string::npos);
}

TEST_F(Reports, ValtoSimRoundTrip) {
    writeOptOut(m, f.s.folders.work);
    // Each line holds a value and 0.0000000, both right-aligned in 35 columns; after the status
    // and objective, both period rates come before both heads.
    auto pair = [](const char* a) { return "\n" + pad(a, 35) + " " + pad("0.0000000", 35); };
    EXPECT_EQ(readText(f.work("VALTO.SIM")),
              "\n         0 " + pad("-5.0000000", 35) + pair("-5.0000000") + pair("-2.0000000") +
                  pair("-3.0000000") + pair("100.0000000") + pair("112.0000000"));
    // Starts from a zeroed model with status 1, so the read itself must restore status 0, the
    // objective, the rates and the heads.
    ResultModel back = resultModel(f.s, {0, 0, 0, 0}, 1, 0, {});
    readValtoSim(f.s, back, f.s.folders.work);
    EXPECT_EQ(back.status, 0);
    EXPECT_DOUBLE_EQ(back.objective, -5);
    EXPECT_DOUBLE_EQ(back.objectives[0].value, -5);
    EXPECT_DOUBLE_EQ(back.pumpingBlocks.OBJ(1, 2), -3);
    EXPECT_DOUBLE_EQ(back.kinds[0].OBJ(1, 2), 112);
}

TEST_F(Reports, ShortValtoSimIsAnInputError) {
    // Three short lines hold fewer values than the model needs, so reading must throw Stop.
    test::writeText(f.work("VALTO.SIM"), "\n 0 -5\n -5 0\n -2");
    ResultModel back = resultModel(f.s, {0, 0, 0, 0}, 1, 0, {});
    EXPECT_THROW(readValtoSim(f.s, back, f.s.folders.work), Stop);
}

TEST_F(Reports, AnalysisSection) {
    // simulated heads 100.005 (close to the optimization's 100) and 0.5 (integer part 0)
    m.kinds[0].MARG(1, 1) = 100.005;
    m.kinds[0].MARG(1, 2) = 0.5;
    makeMat(m.kinds[0].ANN, 1, 2, 1);
    // Returns true here, where a bound is violated; the transport test, with no violation, gets
    // false.
    EXPECT_TRUE(writeAnalysisSection(m, f.s.folders.work, 1));
    const std::string title = "ANALYSIS OF HEADS AT HEAD CONTROL LOCATIONS";
    const std::string expected =
        "RUN Location: " + f.s.folders.data + "\n\n" +
        "\t\t VALTO: S/O Software for Groundwater Flow,\n\t\t Solute Transport, and Conjunctive "
        "Use Management\n\n\t\t\tOptimal Strategy Analysis" +
        "\n\t" + repeat('_', 64) + "\n" + "\nObjective Value:\t" + pad("-5", 25) + "\n\n\t\t" +
        title + "\n\t" + repeat('=', 59) +
        "\n\n              Head     Head                                " +
        "\n Loc  Time    in Optimization.\tin Simulation  Dif.  Perc. Dif. Violated Bound" + "\n" +
        repeat('_', 111) +
        // -0.005 / 100.005 x 100 = -0.0049998
        "\n   1     1" + pad("100.0000", 20) + pad("100.0050", 22) + pad("-0.0050", 20) +
        pad("-0.005", 21) +
        // 112 - 0.5 = 111.5; the integer part of 0.5 is 0, so the percentage is 0
        "\n   1     2" + pad("112.0000", 20) + pad("0.5000", 22) + pad("111.5000", 20) +
        pad("0.000", 21) + "    L  " + pad("90.000", 12) + "\n" + repeat('_', 111) +
        "\n\nWARNING: some bounds are violated. Examine above results for details\n\n";
    EXPECT_EQ(readText(f.work("ANALYSIS.OUT")), expected);
    // ANN starts at 1 for both periods; only the row within the 0.01 and 0.05 % limits keeps it.
    EXPECT_EQ(m.kinds[0].ANN(1, 1), 1);  // within 0.01 and 0.05 %
    EXPECT_EQ(m.kinds[0].ANN(1, 2), 0);
}

TEST_F(Reports, AnalysisRowsOfTransportKinds) {
    // a CMAX zone: no period column; a simulated value of 0 gives a percentage of 0
    ResultModel t = m;
    KindResults& c = t.kinds[10];
    c.count = 1;
    makeMat(c.FLAG, 1, 2, 1);
    makeMat(c.LO, 1, 2, 0.0);
    makeMat(c.UP, 1, 2, 10.0);
    makeMat(c.OBJ, 1, 2, 2.0);
    makeMat(c.MARG, 1, 2, 0.0);
    t.kinds[0].count = 0;
    EXPECT_FALSE(writeAnalysisSection(t, f.s.folders.work, 1));
    const std::string text = readText(f.work("ANALYSIS.OUT"));
    EXPECT_NE(text.find("\n\n                 Max.Conc. Calculated\tMax.Conc. Calculated"),
              std::string::npos);
    EXPECT_NE(text.find("\n   1" + pad("2.0000", 20) + pad("0.0000", 22) + pad("2.0000", 20) +
                        pad("0.000", 21) + "\n" + repeat('_', 111)),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("WARNING"), std::string::npos);
}

TEST_F(Reports, MonteCarloSection) {
    // four simulations; p1: min 99, max 101, sum 400, sum of squares 40002 -> average 100,
    // variance 0.5, deviation 0.7071, one failure -> 0.75; p2 not constrained, no spread
    std::array<MonteCarloKind, 15> acc;
    // ANAVG and ANVAR hold sums and sums of squares over the simulations, not averages or
    // variances.
    MonteCarloKind& h = acc[0];
    makeMat(h.ANMIN, 1, 2, 99.0);
    makeMat(h.ANMAX, 1, 2, 101.0);
    makeMat(h.ANAVG, 1, 2, 400.0);
    makeMat(h.ANVAR, 1, 2, 40002.0);
    makeMat(h.ANFAIL, 1, 2, 1);
    // Period 2: 448 / 4 = 112 and 50176 / 4 = 12544 = 112², so the spread is 0; with no failures
    // the reliability is 1.000.
    h.ANMIN(1, 2) = 111;
    h.ANMAX(1, 2) = 113;
    h.ANAVG(1, 2) = 448;
    h.ANVAR(1, 2) = 50176;
    h.ANFAIL(1, 2) = 0;
    // Period 2 is unconstrained, so its optimization value prints as asterisks.
    m.kinds[0].FLAG(1, 2) = 0;
    test::writeText(f.data("ANALYSIS.OUT"), "before");
    // Appends to the existing text; the overall reliability of 75 and the count of 4 are passed in
    // and printed as given.
    appendMonteCarloSection(m, acc, 4, 75, f.data("ANALYSIS.OUT").string());
    const std::string title = "MONTE CARLO ANALYSIS OF HEADS AT HEAD CONTROL LOCATIONS";
    const std::string expected =
        "before\n\n\t\t Monte Carlo Analysis of Optimal Strategy\n\t" + repeat('_', 64) + "\n" +
        "\n\n\t\t" + title + "\n\t" + repeat('=', 71) +
        "\n\n                 Head Calculated\tHead Calculated in Monte Carlo Simulation" +
        "\n Loc  Time        in Optimization\t     Minimum\t\tMaximum               "
        "Average\t   Standard Deviation\t    Reliability" +
        "\n" + repeat('_', 135) + "\n   1     1" + pad("100.0000", 20) + pad("99.0000", 22) +
        pad("101.0000", 20) + pad("100.0000", 21) + pad("0.7071", 20) + pad("0.750", 21) +
        "\n   1     2" + repeat('*', 20) + pad("111.0000", 22) + pad("113.0000", 20) +
        pad("112.0000", 21) + pad("0.0000", 20) + pad("1.000", 21) + "\n" + repeat('_', 135) +
        "\n\nEstimated Reliability = " + pad("75", 15) + " % (based on 4 simulations)";
    EXPECT_EQ(readText(f.data("ANALYSIS.OUT")), expected);
}

TEST(StateVariableKinds, TableOrderAndTexts) {
    // Table rows are looked up by kind index; some kinds have a different heading for realizations
    // than for blocks.
    EXPECT_STREQ(kSvKindTexts[0].prefix, "HD");
    EXPECT_STREQ(kSvKindTexts[4].headingRealization,
                 "Drain/Aquifer Interflow Rate Values at D/A Interflow Control Locations [L^3/T]");
    EXPECT_STREQ(kSvKindTexts[13].heading,
                 "Mass Removal Values at Defined Block Control Locations [M^3]");
    EXPECT_STREQ(kSvKindTexts[13].headingRealization,
                 "Mass Removal Values at Defined Wells Control Locations [M^3]");
    EXPECT_STREQ(kSvKindTexts[14].analysisLabel, "USE DEFINED CONTROL VARIABLE");
    EXPECT_STREQ(modelStatusText(4), "INFEASIBLE  PROBLEM");
    // Status codes without a text fall back to the unknown error message.
    EXPECT_STREQ(modelStatusText(99), "WARNING - UNKNOWN ERROR.");
}

// ---- The evaluation sequence of OP0 and OP1 ----

TEST(StirEvaluationSequence, WritesTheResultFilesAndShowsSimOut) {
    test::SessionFixture f;
    f.s.problem = test::tinyProblem();
    test::addObjective(f.s.problem, 1, kObjWeightedRates);
    makeMat(f.s.problem.objectives.CWB, 2, 2, 1.0);
    // Two simulations in STIR.$$$, scored with operation 1 and a penalty coefficient of 10.
    f.s.problem.stimuli.NSIMS = 2;
    f.s.problem.master.penaltyCoefficient = 10;
    f.s.problem.stimuli.OP = 1;
    f.s.problem.stimuli.QERN = 3;
    const std::string rows =
        "     1_1 -1 0 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n"
        "     2_1 -4 0 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n";
    test::writeText(f.work("STIR.$$$"), rows);
    runStirEvaluationSequence(f.s);
    // STIR.OUT must be a byte-for-byte copy of the simulation rows.
    EXPECT_EQ(readText(f.work("STIR.OUT")), rows);
    for (const char* name :
         {"STIR_OBJ.OUT", "STIR_STAT.OUT", "STIR_RANK.OUT", "STIR_RANK_OBJ.OUT", "VALTO.SIM"})
        EXPECT_TRUE(std::filesystem::exists(f.work(name))) << name;
    // The ranked STIR file is published as STIR_RANK.OUT unchanged.
    EXPECT_EQ(readText(f.work("STIR_RANK.OUT")), readText(f.work("STIR_ranked.$$$")));
    // This sequence writes SIM.OUT and shows it, and it writes no OPT.OUT.
    EXPECT_FALSE(std::filesystem::exists(f.work("OPT.OUT")));
    ASSERT_EQ(f.ui.shownFiles.size(), 1u);
    EXPECT_EQ(f.ui.shownFiles[0], f.work("SIM.OUT").string());
    const std::string sim = readText(f.work("SIM.OUT"));
    // the best strategy is 2_1 with objective -4
    EXPECT_NE(sim.find("BEST SIMULATED STRATEGY\n\nObjective Value:\t" + pad("-4", 30)),
              std::string::npos)
        << sim;
    // The best strategy's block rate -4 is reported with the block bounds -10..0.
    EXPECT_NE(sim.find("\n    1" + pad("-10", 14) + pad("-4", 14) + pad("0", 14)),
              std::string::npos);
}

}  // namespace
}  // namespace valto
