// The well package, "wellmass.in" and "WellsJustActivated.$$$", byte for byte.
#include "models/well_package.h"

#include <gtest/gtest.h>

#include "models/model_test_support.h"
#include "models/simulation.h"

namespace valto {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

// Block 1: two cells with weights 1 and 3; block 2: ten cells of weight 1 (12 cells in all).
Blocks twelveCells() {
    Blocks b;
    // Block 1's two cells carry 0.1 and 0.25, which appear in the written file's fifth column as
    // 0.1000 and 0.2500. Its total weight of 4 splits a rate into 1/4 and 3/4.
    b.pumping.push_back({{{{1, 5, 6}, 1, 0.1}, {{2, 5, 7}, 3, 0.25}}, 4});
    PumpingBlock second;
    for (int r = 1; r <= 10; ++r) second.cells.push_back({{1, r, 9}, 1, 0});
    second.totalWeight = 10;
    b.pumping.push_back(second);
    return b;
}

BlockRates twoPeriodRates() {
    // pumping(block, period): period 1 gives only block 1 a rate, and period 2 gives both blocks a
    // rate.
    BlockRates r = zeroRates(2, 0, 2);
    r.pumping(1, 1) = -1000;  // cells -250 and -750
    r.pumping(1, 2) = -1.6;   // cells -0.4 and -1.2
    r.pumping(2, 2) = 100;    // ten cells of 10
    return r;
}

// The user file's first period lists two wells, one with an extra item after its rate. The second
// period has ITMP 0.
const char* kUserWells =
    "  50  40\n"
    "    2\n"
    "    1    2    3   -100.0  aux\n"
    "    2    2    3    -50.0\n"
    "    0\n";

TEST(WellFile, AddsTheBlockCellsToEveryStressPeriod) {
    TempDir data, work;
    writeText(data / "wells.wel", kUserWells);
    writeWellFile(data.str(), work.str(), "wells.wel", twelveCells(), twoPeriodRates(), 2);
    // The header count is the user file's 50 plus 12 block cells. Period 1 holds 2 user wells plus
    // 12 cells, 14 in all. Period 2 has ITMP 0, so only the 12 cells are written, and the last
    // column gives each cell's block number.
    std::string expected =
        "        62         0"
        "\n        14"
        "\n    1    2    3   -100.0  aux"
        "\n    2    2    3    -50.0"
        "\n         1         5         6      -250    0.1000         1"
        "\n         2         5         7      -750    0.2500         1";
    // Row numbers below 10 take nine spaces of padding and row 10 takes eight, so every field is
    // 10 characters wide.
    for (int r = 1; r <= 10; ++r)
        expected += "\n         1" + std::string(r < 10 ? "         " : "        ") +
                    std::to_string(r) + "         9         0    0.0000         2";
    expected +=
        "\n        12"
        "\n         1         5         6        -0    0.1000         1"
        "\n         2         5         7        -1    0.2500         1";
    for (int r = 1; r <= 10; ++r)
        expected += "\n         1" + std::string(r < 10 ? "         " : "        ") +
                    std::to_string(r) + "         9        10    0.0000         2";
    EXPECT_EQ(readText(work / "wells.wel"), expected);
}

TEST(WellFile, PeriodsTheUserFileDoesNotReachHaveNoUserWells) {
    TempDir data, work;
    // A user file holding only "0" gives a header count of 1, the single block cell. Period 2,
    // which the file never reaches, lists only that cell.
    writeText(data / "wells.wel", "0");  // what the STIMULI.DAT reader creates
    Blocks b;
    b.pumping.push_back({{{{1, 1, 1}, 1, 0}}, 1});
    BlockRates r = zeroRates(1, 0, 2);
    r.pumping(1, 1) = -5;
    r.pumping(1, 2) = -6;
    writeWellFile(data.str(), work.str(), "wells.wel", b, r, 2);
    EXPECT_EQ(readText(work / "wells.wel"),
              "         1         0"
              "\n         1\n         1         1         1        -5    0.0000         1"
              "\n         1\n         1         1         1        -6    0.0000         1");
}

TEST(WellFile, ABlockWithoutWeightPumpsNothing) {
    TempDir data, work;
    writeText(data / "wells.wel", "0\n0\n");
    Blocks b;
    // The block's total weight is 0, so its one cell gets 0 rather than a share of -5.
    b.pumping.push_back({{{{1, 1, 1}, 0, 0}}, 0});
    BlockRates r = zeroRates(1, 0, 1);
    r.pumping(1, 1) = -5;
    writeWellFile(data.str(), work.str(), "wells.wel", b, r, 1);
    EXPECT_EQ(readText(work / "wells.wel"),
              "         1         0\n         1\n         1         1         1         0    "
              "0.0000         1");
}

TEST(WellFile, NegativeItmpAndMissingFileStop) {
    TempDir data, work;
    // The second period's ITMP of -1 stops both writeWellFile and writeWellMassList with the same
    // message.
    writeText(data / "wells.wel", "5\n3\n1 1 1 -5\n1 1 2 -5\n1 1 3 -5\n-1\n");
    EXPECT_TRUE(test::stopsWith(
        [&] {
            writeWellFile(data.str(), work.str(), "wells.wel", twelveCells(), twoPeriodRates(), 2);
        },
        "You should not use ITMP=-1.", 0));
    EXPECT_TRUE(test::stopsWith(
        [&] { writeWellMassList(data.str(), work.str(), "wells.wel", twelveCells(), 2); },
        "You should not use ITMP=-1.", 0));
    // A well file missing from the data folder stops the run with its full path in the message.
    EXPECT_TRUE(test::stopsWith(
        [&] {
            writeWellFile(data.str(), work.str(), "none.wel", twelveCells(), twoPeriodRates(), 2);
        },
        "Cannot open " + (data / "none.wel").string() + ".", 1));
}

TEST(WellMassList, ListsTheBlockCellsPerPeriodWithoutUserLines) {
    TempDir data, work;
    writeText(data / "wells.wel", kUserWells);
    Blocks b;
    b.pumping.push_back({{{{1, 5, 6}, 1, 0.1}, {{2, 5, 7}, 3, 0.25}}, 4});
    writeWellMassList(data.str(), work.str(), "wells.wel", b, 2);
    const std::string period =
        "\n         2\n         1         5         6\n         2         5         7";
    // Both periods list block 1's two cells (layer, row, column) under a count of 2, and the user
    // file's wells are left out.
    EXPECT_EQ(readText(work / "wellmass.in"), period + period);
}

TEST(WellsJustActivated, ListsNewlyActiveBlocksOnce) {
    TempDir data, work;
    writeText(data / "wells.wel", kUserWells);
    writeWellFile(data.str(), work.str(), "wells.wel", twelveCells(), twoPeriodRates(), 2);
    // The old entry 9 is overwritten, because the list is rebuilt from the well file just written.
    writeText(work / "WellsJustActivated.$$$", "\n      9");
    refreshWellsJustActivated(work.str(), "wells.wel");
    // Block 1 pumps in period 1 (its -0 in period 2 counts as off); block 2 pumps in period 2.
    EXPECT_EQ(readText(work / "WellsJustActivated.$$$"), "\n      1\n      2");

    // Block 2 appears in WellsAllActivated.$$$, so it is dropped from the newly activated list.
    writeText(work / "WellsAllActivated.$$$", "\n      2");
    refreshWellsJustActivated(work.str(), "wells.wel");
    EXPECT_EQ(readText(work / "WellsJustActivated.$$$"), "\n      1");
}

// Collected while the well file is written, the active blocks give the file that reading the
// well file back gives: user lines of six items count, and a rate counts as written ("%10.0f":
// 0.5 is 0, 1.5 is 2).
TEST(WellsJustActivated, CollectedWhileWritingAsReadBack) {
    TempDir data, work;
    writeText(data / "six.wel", "  50  40\n    2\n  1  2  3  -100.0  0.2  7\n  1 2 3 0.0 0.2 8\n    1\n"
                                "  1  4  4  -3.0  0.2  5\n");
    // Each rate checks that the list collected while writing matches the one rebuilt from the
    // written file. A rate of 2.0 gives block 1's cells 0.5 and 1.5, and -0.4 gives -0.1 and -0.3,
    // which both print as -0.
    for (double rate : {2.0, 6.0, -0.4, 100.0}) {  // cells of block 1 get 1/4 and 3/4
        BlockRates r = zeroRates(2, 0, 2);
        r.pumping(1, 1) = rate;
        r.pumping(2, 2) = rate / 5;
        std::vector<int> active;
        writeWellFile(data.str(), work.str(), "six.wel", twelveCells(), r, 2, &active);
        writeWellsJustActivated(work.str(), active);
        const std::string collected = readText(work / "WellsJustActivated.$$$");
        refreshWellsJustActivated(work.str(), "six.wel");
        EXPECT_EQ(collected, readText(work / "WellsJustActivated.$$$")) << rate;
    }
}

TEST(WellPackage, SimulationStepsForStrategiesAndTheBackground) {
    test::SessionFixture fx;
    test::setGrid(fx.s, 1, 10, 10, 2);
    test::setModelFiles(fx.s, {{"LIST", 6, "out.lst"}, {"WEL", 12, "wells.wel"}});
    test::setPumpingBlocks(fx.s, {{{1, 5, 6, 1, 0}, {2, 5, 7, 3, 0}}});
    test::setStrategies(fx.s, {{{-4}, {-8}}, {{-40}, {-80}}});
    writeText(fx.data("wells.wel"), "3 40\n0\n0\n");
    SimulationContext sim(fx.s, fx.s.folders.work);

    // ratesOf(2) takes strategy 2, -40 and -80. Weights 1 and 3 split these into -10/-30 and
    // -20/-60, under a header of the user file's 3 plus 2 cells.
    const BlockRates second = ratesOf(fx.s, 2);
    writeWellPackage(sim, &second);
    EXPECT_EQ(readText(fx.work("wells.wel")),
              "         5         0"
              "\n         2\n         1         5         6       -10    0.0000         1"
              "\n         2         5         7       -30    0.0000         1"
              "\n         2\n         1         5         6       -20    0.0000         1"
              "\n         2         5         7       -60    0.0000         1");

    // Without rates, the user's well file is copied unchanged.
    writeWellPackage(sim, nullptr);
    EXPECT_EQ(readText(fx.work("wells.wel")), "3 40\n0\n0\n");

    BlockRates candidate = zeroRates(1, 0, 2);
    candidate.pumping(1, 2) = 4;
    // A rate of 4 in period 2 splits into 1 and 3. Block 1 has no rate in period 1, so it is
    // listed as just activated.
    writeWellPackage(sim, &candidate);
    EXPECT_EQ(readText(fx.work("wells.wel")),
              "         5         0"
              "\n         2\n         1         5         6         0    0.0000         1"
              "\n         2         5         7         0    0.0000         1"
              "\n         2\n         1         5         6         1    0.0000         1"
              "\n         2         5         7         3    0.0000         1");
    EXPECT_EQ(readText(fx.work("WellsJustActivated.$$$")), "\n      1");
}

}  // namespace
}  // namespace valto
