// Head-dependent boundaries against hand-computed seepage and routing.
#include <gtest/gtest.h>

#include <cmath>

#include "flow_test_model.h"

namespace valto::flow::testing {
namespace {

// Five cells in a row, 10 x 1, T = 500: conductance 50 between neighbours. Column 1 is held
// at 10; the boundary under test is in column 5.
GridModel fiveCells() {
    GridModel g;
    g.ncol = 5;
    g.delr.assign(5, 10.0);
    g.delc = {1.0};
    g.ibound = {-1, 1, 1, 1, 1};
    g.start = {10, 10, 10, 10, 10};
    g.transmissivity = 500.0;
    return g;
}

struct SeepageCase {
    const char* name;
    const char* type;
    const char* record;   // layer row column and the package values
    double expectedFlow;  // into the aquifer at the boundary cell
};

TEST(BoundaryTest, RiverAndDrainSeepageMatchHandCalculation) {
    // Four links of 50 in series are 12.5 from the held head to column 5.
    //  River stage 5, C 20, bottom 0: Q = (5 - 10) / (1/12.5 + 1/20) = -38.4615...
    //  River with its bottom above the resulting head: leakage is C (stage - Rbot), fixed.
    //  Losing river, head between bottom and stage: (15 - 10) / (1/12.5 + 1/20) = 38.4615...
    //  into the aquifer, which leaves 10 + 38.46 / 12.5 = 13.08 under the river, above the
    //  bottom at 5: the leakage still follows the head.
    //  Drain at 4 with C 20: -(10 - 4) / (1/12.5 + 1/20) = -46.1538...
    //  Drain above the aquifer head: no flow.
    const SeepageCase cases[] = {
        {"river", "RIV", "1 1 5 5.0 20.0 0.0", -5.0 / (1 / 12.5 + 1 / 20.0)},
        {"river losing to a deep aquifer", "RIV", "1 1 5 15.0 20.0 14.0", 20.0 * (15.0 - 14.0)},
        {"river losing to a connected aquifer", "RIV", "1 1 5 15.0 20.0 5.0",
         5.0 / (1 / 12.5 + 1 / 20.0)},
        {"drain", "DRN", "1 1 5 4.0 20.0", -6.0 / (1 / 12.5 + 1 / 20.0)},
        {"dry drain", "DRN", "1 1 5 11.0 20.0", 0.0},
        {"general head", "GHB", "1 1 5 4.0 20.0", -6.0 / (1 / 12.5 + 1 / 20.0)},
    };
    for (const auto& c : cases) {
        GridModel g = fiveCells();
        std::string unit = std::string(c.type) == "RIV"   ? "91"
                           : std::string(c.type) == "DRN" ? "92"
                                                          : "94";
        g.extraNameLines = std::string(c.type) + " 13 m.b\nDATA " + unit + " flows.out\n";
        FlowTestModel m;
        g.writeTo(m);
        m.files["m.b"] = std::string("1 0\n1\n") + c.record + "\n";
        auto r = m.run();
        ASSERT_EQ(r.status, 0) << c.name << r.errors;
        auto flows = numberLines(m.read("flows.out"));
        ASSERT_EQ(flows.size(), 1u) << c.name;
        // entry, row, column, layer, flow
        EXPECT_EQ(flows[0][0], 1);
        EXPECT_EQ(flows[0][1], 1);
        EXPECT_EQ(flows[0][2], 5);
        EXPECT_EQ(flows[0][3], 1);
        EXPECT_NEAR(flows[0][4], c.expectedFlow, 1e-8 * std::max(1.0, std::fabs(c.expectedFlow)))
            << c.name;
        EXPECT_LT(std::fabs(numberLines(m.read("conv.$$$"))[0][1]), 1e-6) << c.name;
    }
}

// Stream reaches above cells whose heads a strong GHB keeps near 0, below every streambed:
// each reach loses Cond (stage - Sbot) = 10 to the aquifer, capped at its inflow.
std::string streamRecord(int col, int seg, int reach, double flow, double stage) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%5d%5d%5d%5d%5d%15.4f%10.4f%10.4f%10.4f%10.4f", 1, 1, col, seg,
                  reach, flow, stage, 10.0, 5.0, 6.0);
    return buf;
}

FlowTestModel streamModel(double diversion, int icalc) {
    GridModel g;
    g.ncol = 4;
    g.delr.assign(4, 10.0);
    g.delc = {10.0};
    g.ibound.assign(4, 1);
    g.start.assign(4, 0.0);
    g.transmissivity = 1.0;
    g.extraNameLines = "STR 14 m.str\nGHB 15 m.ghb\nDATA 93 stream.out\n";
    FlowTestModel m;
    g.writeTo(m);
    m.files["m.ghb"] = "4 0\n4\n1 1 1 0 1e6\n1 1 2 0 1e6\n1 1 3 0 1e6\n1 1 4 0 1e6\n";
    // Segment 1 (two reaches, 100 in), segment 2 diverts from segment 1, segment 3 takes
    // segment 1 as its tributary.
    std::vector<std::string> lines{
        i10(4) + i10(3) + i10(1) + i10(1) + i10(icalc) + f10(1.0) + i10(0) + i10(0),
        i10(4) + i10(0) + i10(0),
        streamRecord(1, 1, 1, 100.0, 6.0),
        streamRecord(2, 1, 2, 0.0, 6.0),
        streamRecord(3, 2, 1, diversion, 6.0),
        streamRecord(4, 3, 1, -1.0, 6.0)};
    if (icalc > 0) {
        for (int r = 0; r < 4; ++r) lines.push_back(f10(2.0) + f10(0.01) + f10(0.03));
    }
    lines.insert(lines.end(), {"    0", "    0", "    1"});  // tributaries of segments 1-3
    lines.insert(lines.end(), {i10(0), i10(1), i10(0)});     // segment 2 diverts from segment 1
    m.files["m.str"] = join(lines);
    return m;
}

TEST(BoundaryTest, StreamRoutingWithDiversionAndTributary) {
    // inflow 100 -> reach 1 loses 10 -> 90 -> reach 2 loses 10 -> 80; the diversion takes
    // 30 of it (50 left), loses 10 (20 out); segment 3 takes the 50, loses 10, 40 out.
    // A diversion of 200 finds too little water: it gets nothing and segment 1 keeps 80.
    struct Case {
        double diversion;
        std::vector<std::array<double, 3>> reaches;  // inflow, outflow, seepage
    };
    const Case cases[] = {
        {30.0, {{100, 90, 10}, {90, 50, 10}, {30, 20, 10}, {50, 40, 10}}},
        {200.0, {{100, 90, 10}, {90, 80, 10}, {0, 0, 0}, {80, 70, 10}}},
    };
    for (const auto& c : cases) {
        FlowTestModel m = streamModel(c.diversion, 0);
        auto r = m.run();
        ASSERT_EQ(r.status, 0) << r.errors;
        auto lines = numberLines(m.read("stream.out"));
        ASSERT_EQ(lines.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            // layer row column segment reach inflow stage outflow cond seepage
            const auto& v = lines[k];
            EXPECT_EQ(v[2], k + 1);
            EXPECT_NEAR(v[5], c.reaches[k][0], 1e-9) << "reach " << k + 1;
            EXPECT_NEAR(v[7], c.reaches[k][1], 1e-9) << "reach " << k + 1;
            EXPECT_NEAR(v[9], c.reaches[k][2], 1e-9) << "reach " << k + 1;
        }
        EXPECT_LT(std::fabs(numberLines(m.read("conv.$$$"))[0][1]), 1e-6);
    }
}

TEST(BoundaryTest, ManningStageFromMeanReachFlow) {
    // Stage = Stop + (Qmean n / (CONST w sqrt(S)))^0.6 with Qmean the mean of reach inflow
    // and outflow; the head is below the bed, so seepage is Cond (stage - Sbot) capped at
    // the inflow. Stages to 1e-6 (the outer iterations close at 1e-9).
    FlowTestModel m = streamModel(30.0, 1);
    auto r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    auto lines = numberLines(m.read("stream.out"));
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& v : lines) {
        double mean = 0.5 * (v[5] + v[7]);
        double depth = std::pow(mean * 0.03 / (1.0 * 2.0 * std::sqrt(0.01)), 0.6);
        EXPECT_NEAR(v[6], 6.0 + depth, 1e-6) << "reach in column " << v[2];
        double seepage = v[5] > 0 ? std::min(v[5], 10.0 * (v[6] - 5.0)) : 0.0;
        EXPECT_NEAR(v[9], seepage, 1e-6) << "reach in column " << v[2];
    }
}

}  // namespace
}  // namespace valto::flow::testing
