// The stream package rewrite: diversion reaches get their share of the block diversion,
// period by period; every other line passes unchanged.
#include "models/stream_package.h"

#include <gtest/gtest.h>

#include "models/model_test_support.h"
#include "models/simulation.h"
#include "models/well_package.h"

namespace valto {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

// Two stress periods; reaches (1,3,4,1,1) and (1,3,5,1,2) belong to block 1 (weights 1 and 3),
// reach (1,4,5,2,1) to no block.
const char* kUserStream =
    "    3    2    0    0    0       1.0    0    0\r\n"
    "    3    1    0\r\n"
    "    1    3    4    1    1       100.0     12.5    1.0e3     9.0    10.0\r\n"
    "    1    3    5    1    2         0.0     12.0    1.0e3     8.5     9.5\r\n"
    "    1    4    5    2    1        -1.0     11.0    1.0e3     8.0     9.0\r\n"
    "   -1    1    0\r\n"
    "    1    3    4    1    1       100.0     12.5    1.0e3     9.0    10.0\r\n"
    "    1    3    5    1    2         0.0     12.0    1.0e3     8.5     9.5\r\n";

// Block 1 has two reaches with weights 1 and 3 and a total of 4, so each reach gets its weight
// over 4 of the block's diversion.
Blocks oneDiversionBlock() {
    Blocks b;
    b.diversion.push_back({{{{1, 3, 4, 1, 1}, 1}, {{1, 3, 5, 1, 2}, 3}}, 4});
    return b;
}

// Worked through: period 1 diverts 40, so the reaches get 40·1/4 = 10 and 40·3/4 = 30; period 2
// diverts 8, giving 2 and 6. Rewritten lines get fixed decimals (1.0e3 becomes 1000.00). The reach
// outside any block is copied unchanged, and all CRLF line ends become LF. The call returns 2, the
// period count it was given.
TEST(StreamFile, DiversionReachesCarryTheirShareOfThePeriodsDiversion) {
    TempDir data, work;
    writeText(data / "riv.str", kUserStream);
    BlockRates r = zeroRates(0, 1, 2);
    // Rates are indexed (block, period), as the 40 and 8 used above show.
    r.diversion(1, 1) = 40;
    r.diversion(1, 2) = 8;
    EXPECT_EQ(writeStreamFile(data.str(), work.str(), "riv.str", oneDiversionBlock(), r, 2), 2);
    EXPECT_EQ(readText(work / "riv.str"),
              "    3    2    0    0    0       1.0    0    0\n"
              "    3    1    0\n"
              "    1    3    4    1    1         10.000    12.500   1000.00      9.00     10.00\n"
              "    1    3    5    1    2         30.000    12.000   1000.00      8.50      9.50\n"
              "    1    4    5    2    1        -1.0     11.0    1.0e3     8.0     9.0\n"
              "   -1    1    0\n"
              "    1    3    4    1    1          2.000    12.500   1000.00      9.00     10.00\n"
              "    1    3    5    1    2          6.000    12.000   1000.00      8.50      9.50\n");
}

TEST(StreamFile, TheBackgroundWritesFlowZeroOnEveryDiversionReach) {
    test::SessionFixture fx;
    test::setGrid(fx.s, 1, 5, 5, 2);
    test::setModelFiles(fx.s, {{"LIST", 6, "out.lst"}, {"STR", 18, "riv.str"}});
    StimuliModel& st = fx.s.problem.stimuli;
    // The same block is built from the stimuli arrays: NINDB gives 2 reaches, UNITDB gives the
    // weights 1 and 3, and TUNITDB gives the total of 4.
    st.NDB = 1;
    st.NINDB.create(1, 1, "NINDB");
    st.NINDB[1] = 2;
    st.TUNITDB.create(1, 1, "TUNITDB");
    st.TUNITDB[1] = 4;
    for (Mat<int>* m : {&st.DBLAY, &st.DBROW, &st.DBCOL, &st.DBSEG, &st.DBRCH})
        m->create(1, 1, 1, 2, "DB");
    st.UNITDB.create(1, 1, 1, 2, "UNITDB");
    const int ids[2][5] = {{1, 3, 4, 1, 1}, {1, 3, 5, 1, 2}};
    for (int e = 1; e <= 2; ++e) {
        st.DBLAY(1, e) = ids[e - 1][0];
        st.DBROW(1, e) = ids[e - 1][1];
        st.DBCOL(1, e) = ids[e - 1][2];
        st.DBSEG(1, e) = ids[e - 1][3];
        st.DBRCH(1, e) = ids[e - 1][4];
        st.UNITDB(1, e) = e == 1 ? 1 : 3;
    }
    test::setStrategies(fx.s, {}, {{55}});
    writeText(fx.data("riv.str"), kUserStream);
    SimulationContext sim(fx.s, fx.s.folders.work);
    // The background simulation diverts nothing.
    const BlockRates background = ratesOf(fx.s, 0);
    writeStreamPackage(sim, background);
    const std::string text = readText(fx.work("riv.str"));
    EXPECT_NE(text.find("    1    3    4    1    1          0.000    12.500"), std::string::npos);
    EXPECT_NE(text.find("    1    3    5    1    2          0.000    12.000"), std::string::npos);
    // "100.0" must be absent, so the user's original rate on the diversion reach did not survive
    // the rewrite.
    EXPECT_EQ(text.find("100.0"), std::string::npos) << text;

    // A file that ends before the second period is rewritten: message code 700.
    writeText(fx.data("riv.str"),
              "    3    1    0\n"
              "    1    3    4    1    1       100.0     12.5    1.0e3     9.0    10.0\n"
              "    1    3    5    1    2         0.0     12.0    1.0e3     8.5     9.5\n");
    // The file holds one period while two are expected, so writing stops with exit code 0 and the
    // count expected.
    EXPECT_TRUE(test::stopsWith([&] { writeStreamPackage(sim, ratesOf(fx.s, 1)); },
                                "The stream package ended before every stress period was "
                                "written. Stress periods expected at least: 1",
                                0));
}

}  // namespace
}  // namespace valto
