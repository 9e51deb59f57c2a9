// The rate block, the ATF files of the archive variants and the kept well-file names.
#include "models/archives.h"

#include <gtest/gtest.h>

#include "models/model_test_support.h"
#include "models/simulation.h"
#include "models/well_package.h"

namespace valto {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::TempDir;
using test::writeText;

// One cell and two periods. Strategy 3's rates, -1500.5 and 250, are written right-aligned in
// 25-character fields with six decimals, each followed by two spaces, and the line ends with a
// newline.
TEST(RateBlock, StrategyThreeOfOneBlockOverTwoPeriods) {
    test::SessionFixture fx;
    test::setGrid(fx.s, 1, 1, 1, 2);
    test::setPumpingBlocks(fx.s, {{{1, 1, 1, 1, 0}}});
    test::setStrategies(fx.s, {{{-1}, {-2}}, {{-3}, {-4}}, {{-1500.5}, {250}}});
    writeRateBlock(fx.s.folders.work, ratesOf(fx.s, 3));
    EXPECT_EQ(readText(fx.work("RATESIM.$$$")),
              "             -1500.500000                 250.000000  \n");
}

TEST(RateBlock, PumpingBlocksThenDiversionBlocksPeriodByPeriod) {
    TempDir dir;
    // This builds two pumping blocks, one diversion block and two periods.
    BlockRates r = zeroRates(2, 1, 2);
    r.pumping(1, 1) = 1;
    r.pumping(2, 1) = 2;
    r.pumping(1, 2) = 3;
    r.pumping(2, 2) = 4;
    r.diversion(1, 1) = 5;
    r.diversion(1, 2) = 6;
    writeRateBlock(dir.str(), r);
    std::string expected;
    // The expected 1 to 6 shows the pumping values written period by period, followed by the
    // diversion values.
    for (int v = 1; v <= 6; ++v) expected += "                 " + std::to_string(v) + ".000000  ";
    EXPECT_EQ(readText(dir / "RATESIM.$$$"), expected + "\n");
}

TEST(RateBlock, BackgroundAndStrategyTableSources) {
    test::SessionFixture fx;
    test::setGrid(fx.s, 1, 1, 1, 2);
    test::setPumpingBlocks(fx.s, {{{1, 1, 1, 1, 0}}});
    fx.s.problem.stimuli.NDB = 1;
    test::setStrategies(fx.s, {{{-7}, {-8}}}, {{9}});
    // Strategy 0 gives all-zero rates, whatever the strategy tables hold.
    const BlockRates background = ratesOf(fx.s, 0);
    EXPECT_EQ(background.pumping(1, 1), 0);
    EXPECT_EQ(background.diversion(1, 2), 0);
    const BlockRates first = ratesOf(fx.s, 1);
    EXPECT_EQ(first.pumping(1, 2), -8);
    // A strategy's single diversion value is used in every period.
    EXPECT_EQ(first.diversion(1, 1), 9);  // one diversion per strategy, every period
    EXPECT_EQ(first.diversion(1, 2), 9);
}

TEST(ArchiveNames, EveryVariantsSet) {
    struct Case {
        int variant;
        const char *heads, *mass, *rates, *user;
    } cases[] = {
        {3, "MH000012.ATF", "Mass000012.ATF", "DV000012.ATF", "UserOBJ"},
        {9, "MH000012.ATF", "Mass000012.ATF", "DV000012.ATF", "UserOBJ"},
        {6, "MH_Unqualified000012.ATF", "Mass_Unqualified000012.ATF", "DV_Unqualified000012.ATF",
         "UserOBJ_Unqualified"},
        {7, "Unqualified_MH000012.ATF", "Unqualified_Mass000012.ATF", "DV_Unqualified000012.ATF",
         "Unqualified_UserOBJ"},
        {12, "UnqualifiedGenFlag0_MH000012.ATF", "UnqualifiedGenFlag0_Mass000012.ATF",
         "UnqualifiedGenFlag0_DV000012.ATF", "UnqualifiedGenFlag0_UserOBJ"},
    };
    for (const Case& c : cases) {
        // The variant picks where the "Unqualified" tag goes, if anywhere. The archive number is
        // zero-padded to six digits.
        const ArchiveNames n = archiveNames(c.variant, 12);
        EXPECT_EQ(n.heads, c.heads) << c.variant;
        EXPECT_EQ(n.massRemoval, c.mass) << c.variant;
        EXPECT_EQ(n.rates, c.rates) << c.variant;
        EXPECT_EQ(n.userArchive, c.user) << c.variant;
    }
    const ArchiveNames n = archiveNames(7, 3);
    EXPECT_EQ(n.rivers, "Unqualified_MR000003.ATF");
    EXPECT_EQ(n.drains, "Unqualified_MD000003.ATF");
    EXPECT_EQ(n.streams, "Unqualified_MS000003.ATF");
    EXPECT_EQ(n.concentrations, "Unqualified_MC000003.ATF");
}

TEST(Archive, RateBlockFollowedByEachOutputThatExists) {
    TempDir dir;
    writeText(dir / "head.$$$", "2 3 1 10.5\n");
    writeText(dir / "drain.$$$", "1 2 3 1 -0.5\n");
    writeText(dir / "stream.$$$", "1 1 1 1 1 1 2 3 4 5\n");
    BlockRates r = zeroRates(1, 0, 1);
    r.pumping(1, 1) = -5;
    ArchivedOutputs o;
    o.rivers = o.drains = true;  // river state variables exist, but the run wrote no river.$$$
    // Each output file that exists is archived with the rate block in front of it. A flagged
    // output with no file behind it is skipped.
    archiveOutputs(dir.str(), 9, 5, r, o, "wells.wel");
    const std::string rates = "                -5.000000  \n";
    EXPECT_EQ(readText(dir / "MH000005.ATF"), rates + "2 3 1 10.5\n");
    EXPECT_EQ(readText(dir / "MD000005.ATF"), rates + "1 2 3 1 -0.5\n");
    EXPECT_FALSE(fs::exists(dir / "MR000005.ATF"));
    EXPECT_FALSE(fs::exists(dir / "MS000005.ATF"));  // no stream state variables
    EXPECT_FALSE(fs::exists(dir / "DV000005.ATF"));  // MODFLOW96

    // With rateBlockAlone, variant 6 also writes the rate block on its own as a DV file, but
    // variant 8 does not.
    o.rateBlockAlone = true;
    archiveOutputs(dir.str(), 6, 5, r, o, "wells.wel");
    EXPECT_EQ(readText(dir / "DV_Unqualified000005.ATF"), rates);
    EXPECT_TRUE(fs::exists(dir / "MH_Unqualified000005.ATF"));
    archiveOutputs(dir.str(), 8, 6, r, o, "wells.wel");
    EXPECT_FALSE(fs::exists(dir / "DV000006.ATF"));
}

TEST(Archive, PlainCopyVariantHasNoRateBlock) {
    TempDir dir;
    writeText(dir / "head.$$$", "2 3 1 10.5\n");
    writeText(dir / "wells.wel", "0\n");
    // Variant 4 copies the outputs plainly, including the well file as MW. It writes no rate
    // block, either in front or as RATESIM.$$$.
    archiveOutputs(dir.str(), 4, 29999, BlockRates{}, ArchivedOutputs{}, "wells.wel");
    EXPECT_EQ(readText(dir / "MH029999.ATF"), "2 3 1 10.5\n");
    EXPECT_EQ(readText(dir / "MW029999.ATF"), "0\n");
    EXPECT_FALSE(fs::exists(dir / "MR029999.ATF"));
    EXPECT_FALSE(fs::exists(dir / "RATESIM.$$$"));
}

TEST(Archive, SimulationStepCallsTheUserArchiveHook) {
    test::SessionFixture fx;
    test::setGrid(fx.s, 1, 1, 1, 1);
    test::setPumpingBlocks(fx.s, {{{1, 1, 1, 1, 0}}});
    SimulationContext sim(fx.s, fx.s.folders.work);
    writeText(fx.work("head.$$$"), "1 1 1 3.5\n");
    // This is static so that the capture-free lambda can record what the hook received.
    static std::string seen;
    sim.state.userArchive = [](SimulationContext&, const std::string& name, int n) {
        seen = name + std::to_string(n);
    };
    // archive passes the variant's user archive name and the archive number to the hook.
    archive(sim, 7, 4, zeroRates(1, 0, 1));
    EXPECT_EQ(seen, "Unqualified_UserOBJ4");
    EXPECT_TRUE(fs::exists(fx.work("Unqualified_MH000004.ATF")));
}

TEST(KeptWellFile, Names) {
    struct Case {
        const char* file;
        int n, cycle;
        const char* expected;
    } cases[] = {
        {"Wells.WEL", 7, 0, "Wells_7.WEL"},
        {"Wells.WEL", 29999, 3, "Wells_ANcy3.WEL"},
        {"Wells.WEL", 30000, 3, "Wells_GRcy3.WEL"},
        {"Wells.WEL", 12, 3, "Wells_cy3_12.WEL"},
        {"wells", 2, 0, "wells_2"},
        {"a.b.wel", 5, 0, "a_5.b.wel"},
    };
    // The number or cycle tag goes before the first dot, or at the end if there is none. As
    // traced: number 29999 with a cycle gives ANcy3, 30000 gives GRcy3, and any other number gives
    // cy3_ followed by the number.
    for (const Case& c : cases) EXPECT_EQ(keptWellFileName(c.file, c.n, c.cycle), c.expected);
}

TEST(KeptWellFile, OnlyWithTheOption) {
    test::SessionFixture fx;
    fx.s.problem.stimuli.wellFile = "Wells.WEL";
    writeText(fx.work("Wells.WEL"), "0\n");
    SimulationContext sim(fx.s, fx.s.folders.work);
    // Nothing is kept until master.keepWellFile is set.
    keepWellFile(sim, 7);
    EXPECT_FALSE(fs::exists(fx.work("Wells_7.WEL")));
    fx.s.problem.master.keepWellFile = 1;
    keepWellFile(sim, 7);
    EXPECT_EQ(readText(fx.work("Wells_7.WEL")), "0\n");
}

}  // namespace
}  // namespace valto
