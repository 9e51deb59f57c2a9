// The streamflow-routing test problem of the USGS distribution (Prudic, 1989, test 1): a 6 x 6
// steady model whose only boundary is a stream of 7 segments with tributaries, one diversion
// and Manning stages. Heads and the reach table are compared with the published listing.
#include <gtest/gtest.h>

#include <cmath>

#include "flow_test_model.h"

namespace valto::flow::testing {
namespace {

// The published STR file, unchanged.
const char* const kStreamFile[] = {
    "        23         7         3         1         1     1.486        -1         0",
    "        23         0         0",
    "    1    1    3    1    1            4.5     495.0      1.20     490.0     492.0",
    "    1    2    3    1    2                    490.0      0.60     485.0     487.0",
    "    1    2    3    2    1            1.5     487.0      0.20     483.0     485.0",
    "    1    3    3    2    2                    486.0      0.40     482.0     484.0",
    "    1    4    3    2    3                    484.0      0.40     480.0     482.0",
    "    1    5    3    2    4                    480.0      0.20     476.0     478.0",
    "    1    2    3    3    1           -1.0     486.0      0.40     481.0     483.0",
    "    1    3    4    3    2                    482.0      1.20     477.0     479.0",
    "    1    4    4    3    3                    478.0      1.20     473.0     475.0",
    "    1    5    4    3    4                    475.0      0.60     470.0     472.0",
    "    1    4    1    4    1            0.8     492.0      0.40     489.0     490.0",
    "    1    4    2    4    2                    488.0      0.32     485.0     486.0",
    "    1    5    2    4    3                    483.0      0.32     480.0     481.0",
    "    1    5    3    4    4                    480.0      0.20     477.0     478.0",
    "    1    5    3    5    1           -1.0     478.0      0.20     475.0     476.0",
    "    1    5    4    5    2                    474.0      0.20     471.0     472.0",
    "    1    2    6    6    1            1.2     495.0      0.80     491.0     493.0",
    "    1    3    6    6    2                    490.0      0.80     486.0     488.0",
    "    1    4    5    6    3                    480.0      0.80     476.0     478.0",
    "    1    5    5    6    4                    477.0      0.60     473.0     475.0",
    "    1    5    4    6    5                    474.0      0.20     470.0     472.0",
    "    1    5    4    7    1           -1.0     472.0      0.60     467.0     469.0",
    "    1    6    4    7    2                    469.0      1.20     464.0     466.0",
    "       10.     0.007     0.030",
    "       10.     0.007     0.030",
    "        5.     0.002     0.022",
    "        5.     0.002     0.022",
    "        5.     0.002     0.022",
    "        5.     0.004     0.022",
    "       10.     0.005     0.030",
    "       10.     0.005     0.030",
    "       10.     0.005     0.030",
    "       10.     0.005     0.030",
    "        5.     0.004     0.022",
    "        5.     0.004     0.022",
    "        5.     0.004     0.022",
    "        5.     0.004     0.022",
    "        5.     0.005     0.022",
    "        5.     0.005     0.022",
    "        5.     0.005     0.022",
    "        5.     0.008     0.022",
    "        5.     0.007     0.022",
    "        5.     0.004     0.022",
    "        5.     0.003     0.022",
    "       10.     0.004     0.030",
    "       10.     0.004     0.030",
    "    0    0    0",
    "    0    0    0",
    "    1    0    0",
    "    0    0    0",
    "    2    4    0",
    "    0    0    0",
    "    3    5    6",
    "         0",
    "         1",
    "         0",
    "         0",
    "         0",
    "         0",
    "         0"};

// The published reach table: flow into the reach, leakage into the aquifer, flow out of the
// reach, stage.
struct Reach {
    // segment and reach are 1-based and must equal columns 3 and 4 of the same row of stream.$$$.
    int segment, reach;
    // out = in - leakage, so a negative leakage gains water. For example, segment 2 reach 1 gives
    // 1.5 - (-0.1047852) = 1.604785.
    double in, leakage, out, stage;
};
// Rows are ordered by segment, then by reach, because the test pairs them with stream.$$$ by
// index. Segment 7 reach 1 takes the outflows of segments 3, 5 and 6: 3.092877 + 0.8551697 + 0.0 =
// 3.948047. Segment 4 goes dry at reach 3, where all 0.01565921 leaks away.
const Reach kPublished[] = {{1, 1, 4.500000, 0.9313477, 3.568652, 492.25},
                            {1, 2, 3.568652, 0.8409668, 1.227685, 487.18},
                            {2, 1, 1.500000, -0.1047852, 1.604785, 485.26},
                            {2, 2, 1.604785, 0.2215942, 1.383191, 484.25},
                            {2, 3, 1.383191, 0.3573120, 1.025879, 482.22},
                            {2, 4, 1.025879, 0.2207947, 0.8050842, 478.15},
                            {3, 1, 1.227685, -1.045447, 2.273132, 483.17},
                            {3, 2, 2.273132, -0.6631348, 2.936267, 479.21},
                            {3, 3, 2.936267, -0.6118286, 3.548096, 475.24},
                            {3, 4, 3.548096, 0.4552185, 3.092877, 472.24},
                            {4, 1, 0.8000000, 0.4458252, 0.3541748, 490.11},
                            {4, 2, 0.3541748, 0.3385156, 0.1565921E-01, 486.06},
                            {4, 3, 0.1565921E-01, 0.1565921E-01, 0.0, 481.01},
                            {4, 4, 0.0, 0.0, 0.0, 478.00},
                            {5, 1, 0.8050842, -0.1815308, 0.9866150, 476.14},
                            {5, 2, 0.9866150, 0.1314453, 0.8551697, 472.14},
                            {6, 1, 1.200000, 1.012817, 0.1871827, 493.12},
                            {6, 2, 0.1871827, 0.1871827, 0.0, 488.03},
                            {6, 3, 0.0, -0.5859375E-01, 0.5859375E-01, 478.02},
                            {6, 4, 0.5859375E-01, 0.5859375E-01, 0.0, 475.02},
                            {6, 5, 0.0, 0.0, 0.0, 472.00},
                            {7, 1, 3.948047, -1.301001, 5.249048, 469.32},
                            {7, 2, 5.249048, -1.250867, 6.499915, 466.37}};

// Indexed [row - 1][column - 1] for the single layer.
const double kPublishedHeads[6][6] = {{487.639, 488.554, 491.471, 488.439, 488.579, 490.216},
                                      {486.725, 486.551, 485.779, 485.266, 487.082, 491.854},
                                      {485.985, 485.144, 483.696, 479.763, 482.630, 485.602},
                                      {486.087, 484.345, 481.326, 475.750, 478.073, 479.983},
                                      {482.357, 480.593, 477.047, 471.485, 474.662, 476.275},
                                      {480.392, 478.426, 474.294, 467.409, 472.083, 474.179}};

// The published figures come from a single-precision SIP run closed at HCLOSE = 1e-4 ft;
// a closed solution of the same equations can differ from them by about the closure: a
// head by one unit in its last printed digit, a flow by HCLOSE times the largest streambed
// conductance (1.2 ft2/s), a stage by half a unit of its last printed digit.
constexpr double kHeadTolerance = 1.1e-3;
// HCLOSE 1e-4 times the largest conductance 1.2 gives 1.2e-4; the value is rounded up for margin.
// A head printed to three decimals gets 1e-3 plus margin.
constexpr double kFlowTolerance = 1.5e-4;
// Stages are printed to two decimals: half a unit is 0.005, plus margin.
constexpr double kStageTolerance = 5.1e-3;

// Returns the model with its files set but not yet run; the test runs it and then reads head.$$$
// and stream.$$$.
FlowTestModel streamProblem() {
    FlowTestModel m;
    m.files["m.bas"] =
        "STR test problem, steady state\n\n1 6 6 1 1\nFREE\n0 1\nCONSTANT 1\n999.0\n"
        "CONSTANT 480.0\n1.296E+06 3 1.5\n";
    m.files["m.bcf"] =
        "1 0 -888 0 1 1 0\n0\nCONSTANT 1\nCONSTANT 1000\nCONSTANT 1000\nCONSTANT 0.08\n";
    // The SIP closure of 0.0001 matches the published run's HCLOSE, which the tolerances above
    // depend on.
    m.files["m.sip"] = "150 5\n1 0.0001 1 0 0\n";
    std::string str;
    // Each published line is kept as it stands with a newline added, so the fixed-column fields
    // stay in their places.
    for (const char* line : kStreamFile) str += std::string(line) + "\n";
    m.files["m.str"] = str;
    // Unit 93 receives the reach table and unit 101 the heads; the test reads both files by these
    // names.
    m.files["modfname.nam"] =
        "LIST 6 out.lst\nBAS 1 m.bas\nBCF 11 m.bcf\nSIP 19 m.sip\nSTR 15 m.str\n"
        "DATA 100 conv.$$$\nDATA 101 head.$$$\nDATA 93 stream.$$$\n";
    return m;
}

TEST(StreamProblemTest, HeadsAndReachTableMatchThePublishedListing) {
    FlowTestModel m = streamProblem();
    RunResult r = m.run();
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.summary.allConverged);

    // One stress period with 36 cells (6 x 6). The size check stops the loop from reading cells
    // that are not there.
    auto heads = readHeadFile(m.read("head.$$$"), 1, 36);
    ASSERT_EQ(heads.size(), 36u);
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 6; ++j) {
            // Keys are 1-based {layer, row, column}.
            EXPECT_NEAR((heads[{1, i, j}]), kPublishedHeads[i - 1][j - 1], kHeadTolerance)
                << "row " << i << " column " << j;
        }
    }

    // stream.$$$: layer row column segment reach inflow stage outflow conductance leakage
    auto rows = numberLines(m.read("stream.$$$"));
    // The count must equal the 23 published reaches for the pairing by index to be valid.
    ASSERT_EQ(rows.size(), std::size(kPublished));
    for (std::size_t e = 0; e < rows.size(); ++e) {
        const auto& v = rows[e];
        const Reach& p = kPublished[e];
        SCOPED_TRACE("segment " + std::to_string(p.segment) + " reach " + std::to_string(p.reach));
        // Columns follow the layout above: 5 inflow, 6 stage, 7 outflow, 9 leakage; column 8, the
        // conductance, is not checked.
        EXPECT_EQ(v[3], p.segment);
        EXPECT_EQ(v[4], p.reach);
        EXPECT_NEAR(v[5], p.in, kFlowTolerance);
        EXPECT_NEAR(v[6], p.stage, kStageTolerance);
        EXPECT_NEAR(v[7], p.out, kFlowTolerance);
        EXPECT_NEAR(v[9], p.leakage, kFlowTolerance);
        // A channel that has run dry carries nothing, never a small negative flow.
        EXPECT_GE(v[7], 0.0);
        // Inflow must also never be negative. For example, segment 4 reach 4 receives 0 from the
        // dry reach above it.
        EXPECT_GE(v[5], 0.0);
    }
}

}  // namespace
}  // namespace valto::flow::testing
