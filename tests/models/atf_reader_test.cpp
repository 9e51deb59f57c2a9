// Reading decision and state variables from ATF files: the values of the parsed file against
// a record-by-record reading, the record columns of each kind, and the messages.
#include "models/atf_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "core/format.h"
#include "core/scanner.h"
#include "models/model_test_support.h"
#include "models/simulation.h"

namespace valto {
namespace {

using test::writeText;

// The k-th record of the head file that matches the location, reading record by record.
std::optional<double> headByRecords(const std::string& text, size_t rates, const Cell& c, int k) {
    // Skips the rate block item by item and then takes each record as row, column, layer and
    // value, in that order. If the rate block is short, nothing is answered.
    Scanner sc(text);
    if (!sc.skipItems(static_cast<int>(rates))) return std::nullopt;
    int found = 0;
    for (;;) {
        int row, col, lay;
        double v;
        // A record that does not read ends the search with nothing, so a match after a corrupt
        // record is never reached. The parsed archive is held to the same answer.
        if (!(sc.readInt(row) && sc.readInt(col) && sc.readInt(lay) && sc.readDouble(v)))
            return std::nullopt;
        // found counts only records at this location, so k = 2 for layer 2, row 5, column 6 picks
        // the second "5 6 2" record. Records are row, column, layer, against the Cell's layer,
        // row, column.
        if (row == c.row && col == c.column && lay == c.layer && ++found == k) return v;
    }
}

// Two rate values, -5 and -6, come before four records. Location {2, 5, 6} at k = 2 is the fourth
// record, 21.5. {1, 3, 4} appears only twice, so k = 3 has no answer, and {1, 9, 9} never appears.
TEST(ParsedArchive, HeadLocationTwoPeriodTwoIsTheFourthRecord) {
    const std::string text =
        "   -5.000000     -6.000000  \n"
        "3 4 1 10.0\n"
        "5 6 2 20.0\n"
        "3 4 1 11.0\n"
        "5 6 2 21.5\n";
    const ParsedArchive a = parseArchive(text, 2, RecordLayout::Head);
    EXPECT_EQ(archivedValue(a, StateKind::Head, {2, 5, 6, 0, 0}, 2), 21.5);
    EXPECT_EQ(archivedValue(a, StateKind::Head, {1, 3, 4, 0, 0}, 1), 10.0);
    EXPECT_EQ(archivedValue(a, StateKind::Head, {1, 3, 4, 0, 0}, 3), std::nullopt);
    EXPECT_EQ(archivedValue(a, StateKind::Head, {1, 9, 9, 0, 0}, 1), std::nullopt);
}

TEST(ParsedArchive, SameValuesAsReadingRecordByRecord) {
    // Locations that repeat, records in shuffled order, a corrupt record near the end.
    std::mt19937 gen(7);
    // The fixed seed gives the same 400 records every run. Coordinates from 1 to 4 make 64
    // locations with about six records each, so k up to 12 asks for both present and absent
    // records.
    std::uniform_int_distribution<int> pick(1, 4);
    std::string text = "1.5 2.5 3.5\n";
    for (int i = 0; i < 400; ++i)
        text += format("%d %d %d %.10g\n", pick(gen), pick(gen), pick(gen), i * 0.37 - 20);
    // The record with x cannot be read, so both readers must treat the valid record after it as
    // absent.
    text += "1 1 1 x\n2 2 2 5.0\n";
    const ParsedArchive a = parseArchive(text, 3, RecordLayout::Head);
    int compared = 0;
    for (int lay = 1; lay <= 4; ++lay)
        for (int row = 1; row <= 4; ++row)
            for (int col = 1; col <= 4; ++col)
                for (int k = 1; k <= 12; ++k) {
                    const Cell c{lay, row, col};
                    EXPECT_EQ(archivedValue(a, StateKind::Head, {lay, row, col, 0, 0}, k),
                              headByRecords(text, 3, c, k));
                    ++compared;
                }
    // 4 layers × 4 rows × 4 columns × 12 values of k = 768, which shows every loop ran.
    EXPECT_EQ(compared, 768);
}

TEST(ParsedArchive, ColumnsOfEachKind) {
    // In a stream record, five integers name the reach and five values follow. Stage, flow and
    // seepage are the second, third and fifth values: 20, 30 and 50.
    const ParsedArchive stream =
        parseArchive("0.0\n1 2 3 4 5 10 20 30 40 50\n", 1, RecordLayout::Stream);
    const Reach r{1, 2, 3, 4, 5};
    EXPECT_EQ(archivedValue(stream, StateKind::StreamStage, r, 1), 20);
    EXPECT_EQ(archivedValue(stream, StateKind::StreamFlow, r, 1), 30);
    EXPECT_EQ(archivedValue(stream, StateKind::StreamSeepage, r, 1), 50);
    // In the seepage layout the first field is not part of the location. "7 2 3 1" is row 2,
    // column 3, layer 1, so {1, 2, 3} finds -4.25 and {7, 2, 3} finds nothing.
    const ParsedArchive river = parseArchive("0.0\n7 2 3 1 -4.25\n", 1, RecordLayout::Seepage);
    EXPECT_EQ(archivedValue(river, StateKind::River, {1, 2, 3, 0, 0}, 1), -4.25);
    EXPECT_EQ(archivedValue(river, StateKind::River, {7, 2, 3, 0, 0}, 1), std::nullopt);
}

TEST(ParsedArchive, ShortRateBlockAnswersNothing) {
    // Three rate values are expected and only two are present, so the archive is marked incomplete
    // and answers no lookup.
    const ParsedArchive a = parseArchive("1.0 2.0\n", 3, RecordLayout::Head);
    EXPECT_FALSE(a.ratesComplete);
    EXPECT_EQ(archivedValue(a, StateKind::Head, {1, 1, 1, 0, 0}, 1), std::nullopt);
}

TEST(RatePosition, BlocksOfTheRateBlock) {
    // 3 periods, 2 pumping blocks, 2 diversion blocks.
    EXPECT_EQ(ratePosition(DecisionKind::PumpingBlock, 1, 1, 3, 2, 2), 0u);
    // Pumping positions fill 0 to 5 (3 periods × 2 blocks) and diversions follow at 6 to 11. The
    // last is 3 × 2 + 3 × 2 - 1 = 11.
    EXPECT_EQ(ratePosition(DecisionKind::PumpingBlock, 2, 3, 3, 2, 2), 5u);
    EXPECT_EQ(ratePosition(DecisionKind::DiversionBlock, 1, 1, 3, 2, 2), 6u);
    EXPECT_EQ(ratePosition(DecisionKind::DiversionBlock, 2, 3, 3, 2, 2), 11u);
}

struct ReaderFixture : test::SessionFixture {
    // The fixture has one layer of 9 × 9 cells, two periods, one pumping block of one cell and two
    // head locations. It also has one stream location at layer 1, row 2, column 3, segment 4,
    // reach 5, in vectors created for index 1 only.
    ReaderFixture() {
        test::setGrid(s, 1, 9, 9, 2);
        test::setPumpingBlocks(s, {{{1, 1, 1, 1, 0}}});
        test::setHeadLocations(s, {{1, 3, 4}, {2, 5, 6}});
        ConstraintsModel& c = s.problem.constraints;
        c.NSFL = 1;
        for (Vec<int>* v : {&c.SFLLAY, &c.SFLROW, &c.SFLCOL, &c.SFLSEG, &c.SFLRCH})
            v->create(1, 1, "SFL");
        c.SFLLAY[1] = 1, c.SFLROW[1] = 2, c.SFLCOL[1] = 3, c.SFLSEG[1] = 4, c.SFLRCH[1] = 5;
    }
};

TEST(ReadStateVariable, FromTheSimulationsArchive) {
    ReaderFixture fx;
    SimulationContext sim(fx.s, fx.s.folders.work);
    writeText(fx.work("MH000003.ATF"),
              "  -100.0  -200.0  \n3 4 1 10.0\n5 6 2 20.0\n3 4 1 11.0\n5 6 2 21.5\n");
    // The middle argument picks MH000003.ATF. Location 2 at period 2 is the fourth record, 21.5.
    // The rate of block 1 at period 2 is the second rate value.
    EXPECT_EQ(readStateVariable(sim, StateKind::Head, 2, 3, 2), 21.5);
    EXPECT_EQ(readStateVariable(sim, StateKind::Head, 1, 3, 1), 10.0);
    EXPECT_EQ(readDecisionVariable(sim, DecisionKind::PumpingBlock, 1, 3, 2), -200.0);

    // The file written anew for the same number is read anew.
    writeText(fx.work("MH000003.ATF"),
              "  -100.0  -300.0  \n3 4 1 10.0\n5 6 2 20.0\n3 4 1 11.0\n5 6 2 99.0\n1 1 1 1\n");
    // The archives this context has parsed are dropped, and the next reads give the rewritten
    // file's -300 and 99.
    sim.state.archives.clear();
    EXPECT_EQ(readStateVariable(sim, StateKind::Head, 2, 3, 2), 99.0);
    EXPECT_EQ(readDecisionVariable(sim, DecisionKind::PumpingBlock, 1, 3, 2), -300.0);
}

TEST(ReadStateVariable, Messages) {
    ReaderFixture fx;
    SimulationContext sim(fx.s, fx.s.folders.work);
    writeText(fx.work("MH000001.ATF"), "  -100.0  -200.0  \n3 4 1 10.0\n");
    // Simulation 1 has only one head record, so period 2 is missing. A file that does not exist
    // stops with the "Cannot open" message and last argument 1 rather than 0.
    EXPECT_TRUE(test::stopsWith(
        [&] { readStateVariable(sim, StateKind::Head, 1, 1, 2); },
        "VALTO cannot read a record of the archived simulation output (heads, drains or rivers).",
        0));
    writeText(fx.work("MS000001.ATF"), "  -100.0  -200.0  \n1 2 3 4 5 1 2 3 4 5\n");
    EXPECT_TRUE(
        test::stopsWith([&] { readStateVariable(sim, StateKind::StreamFlow, 1, 1, 2); },
                        "VALTO cannot read a stream record of the archived simulation output.", 0));
    EXPECT_TRUE(test::stopsWith([&] { readStateVariable(sim, StateKind::Head, 1, 2, 1); },
                                "Cannot open " + fx.work("MH000002.ATF").string() + ".", 1));
}

// An archive the engine has just written is parsed from the bytes it wrote, as long as the file
// is as they left it; a file written anew since is read.
TEST(ArchiveCache, ParsesTheRememberedBytesUntilTheFileChanges) {
    test::TempDir dir;
    writeText(dir / "MH000001.ATF", "1.0\n3 4 1 10.0\n");
    ArchiveCache cache;
    // Bytes of the same size as the file: only the remembered ones can give 99.
    cache.remember(dir.str(), "MH000001.ATF", "1.0\n3 4 1 99.0\n");
    EXPECT_EQ(cache.get(dir.str(), "MH000001.ATF", 1, RecordLayout::Head).values,
              std::vector<double>{99.0});

    // The rewritten file is one byte longer than the remembered bytes, and its 12.25 is what comes
    // back.
    writeText(dir / "MH000001.ATF", "1.0\n3 4 1 12.25\n");
    EXPECT_EQ(cache.get(dir.str(), "MH000001.ATF", 1, RecordLayout::Head).values,
              std::vector<double>{12.25});
}

}  // namespace
}  // namespace valto
