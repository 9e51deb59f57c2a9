/*
 * Checks the STIR text format end to end. It covers how a layout turns period, block and
 * state-variable kind into positions in a row, and how LineFeeder lays out value fields and line
 * breaks. It also covers how simulation numbers get their type suffix from Simulation_Config.$$$,
 * and how the Minimum/Maximum trailer is written and then passed over by readers. The rest covers
 * how rows are counted, read, filtered and appended between files. Tests that touch files write
 * them into a TempDir and read them back as text or through StirReader, so written bytes and
 * parsed values are checked against each other, and stops are checked by their exact message
 * through stopsWith.
 */
#include "formats/stir_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "support/test_support.h"

namespace valto {
namespace {

using test::readText;
using test::stopsWith;
using test::TempDir;
using test::writeText;

// Builds a layout with nper periods, the given pumping blocks and the given head state variables;
// as the first test's sums show, every count not set here adds nothing to a row.
StirLayout layoutOf(int nper, int blocks, int heads) {
    StirLayout l;
    l.nper = nper;
    l.pumpingBlocks = blocks;
    l.svCounts[static_cast<int>(SvKind::Head)] = heads;
    return l;
}

// Reproduces one value field: a blank, the text right-aligned in width columns, then a blank, so
// "1" at width 15 gives 17 characters with 14 pad blanks; the text must not be longer than width.
std::string field(const std::string& text, int width = 15) {
    return " " + std::string(static_cast<size_t>(width) - text.size(), ' ') + text + " ";
}

// Per period there are 4 pumping + 1 diversion = 5 decisions and 2 head + 5 gradient + 1
// user-defined = 8 state variables, so a row is 3 × 13 = 39 values. index takes a 1-based period
// and position and gives a 0-based offset: (2 − 1) × 13 + 0 = 13. State variables follow the
// decisions in the order head, gradient, user-defined, so period 2's gradients start at 13 + 5 +
// 2, and period 3's user-defined value sits at 26 + 5 + 2 + 5.
TEST(StirLayoutTest, CountsAndPositionsFollowTheKindOrder) {
    StirLayout l = layoutOf(3, 4, 2);
    l.diversionBlocks = 1;
    l.svCounts[static_cast<int>(SvKind::Gradient)] = 5;
    l.svCounts[static_cast<int>(SvKind::UserDefined)] = 1;
    EXPECT_EQ(l.dvPerPeriod(), 5);
    EXPECT_EQ(l.svPerPeriod(), 8);
    EXPECT_EQ(l.valuesPerRow(), 39);
    EXPECT_EQ(l.index(2, 1), 13u);
    EXPECT_EQ(l.svIndex(1, SvKind::Head), 5u);
    EXPECT_EQ(l.svIndex(2, SvKind::Gradient), 13u + 7u);
    EXPECT_EQ(l.svIndex(3, SvKind::UserDefined), 26u + 12u);
}

// A period of 300 values is more than the 249 fields one line takes, so the feeder breaks after
// 249 and carries on with a line opened by nine blanks. Each later period also opens with a line
// break and nine blanks, while the first period starts at the file's first byte and the last line
// has no line end.
TEST(LineFeederTest, ThreeHundredValuesSplitAs249And51AndPeriodsStartOnANewLine) {
    TempDir dir;
    const auto path = dir / "rows.$$$";
    const StirLayout l = layoutOf(2, 300, 0);
    std::vector<double> values(600, 1.0);
    {
        // The File lives in an inner scope so it is closed before the text is read back.
        File f = File::open(path.string(), "wt");
        LineFeeder feeder(f);
        writeRowValues(feeder, l, values, {});
    }
    std::string expected;
    for (int p = 0; p < 2; ++p) {
        if (p > 0) expected += "\n         ";
        for (int i = 0; i < 249; ++i) expected += field("1");
        expected += "\n         ";
        for (int i = 0; i < 51; ++i) expected += field("1");
    }
    EXPECT_EQ(readText(path), expected);
}

// Every value field reads as printf's " %*.*lg " would write it.
TEST(LineFeederTest, ValueFieldsAreThoseOfFormattedOutput) {
    // The values cover signed zero, the smallest subnormal, magnitudes near both ends of the
    // range, a sum that is not exact in binary, both infinities and NaN, so every special case of
    // the feeder must match the C library's %lg.
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -446.653645,
                             98.86739566,
                             1e-5,
                             1.5e-300,
                             12345678901.0,
                             123456789012345678.0,
                             0.1 + 0.2,
                             -2.5e21,
                             1e307,
                             5e-324,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    // Pairs of width and precision, including width 1, narrower than almost every text, and
    // precision 0, which %g treats as 1.
    const StirFormat formats[] = {{15, 10}, {19, 15}, {8, 3}, {1, 0}, {26, 17}, {70, 20}};
    TempDir dir;
    for (const StirFormat f : formats) {
        // Every format reuses one path; the expected text holds only this format's fields, so the
        // test relies on "wt" starting the file empty each time.
        const auto path = dir / "values.$$$";
        std::string expected;
        {
            File out = File::open(path.string(), "wt");
            LineFeeder feeder(out);
            for (double v : values) {
                feeder.value(v, f);
                char text[256];
                std::snprintf(text, sizeof text, " %*.*lg ", f.width, f.precision, v);
                expected += text;
            }
        }
        EXPECT_EQ(readText(path), expected) << f.width << "." << f.precision;
    }
}

TEST(StirNamesTest, SimulationConfigDecidesTheTypeSuffix) {
    TempDir dir;
    // With no Simulation_Config.$$$ in the directory the boundaries equal a default
    // TypeBoundaries, and simulation 7 gets suffix 4.
    EXPECT_EQ(readTypeBoundaries(dir.str()), TypeBoundaries{});
    EXPECT_EQ(campaignRowName(7, readTypeBoundaries(dir.str())), "     7_4 ");

    // The five boundaries end the ranges of suffixes 1, 2, 3a, 3b and 3c. With {3, 5, 6, 7, 9},
    // simulation 4 falls in 4..5 and gets 2, 8 or 9 gets 3c, and anything past 9 gets 4. The file
    // right-aligns the first two numbers in eight columns and the rest in nine.
    writeTypeBoundaries(dir.str(), {3, 5, 6, 7, 9});
    EXPECT_EQ(readText(dir / "Simulation_Config.$$$"),
              "       3       5        6        7        9");
    const TypeBoundaries b = readTypeBoundaries(dir.str());
    const struct {
        int simulation;
        const char* name;
    } cases[] = {{1, "     1_1 "}, {3, "     3_1 "}, {4, "     4_2 "},  {6, "     6_3a"},
                 {7, "     7_3b"}, {9, "     9_3c"}, {10, "    10_4 "}, {123456, "123456_4 "}};
    // A name is the number right-aligned in six columns, an underscore and a two-column suffix
    // padded with a blank; 123456 fills all six columns.
    for (const auto& c : cases) EXPECT_EQ(campaignRowName(c.simulation, b), c.name);
}

TEST(StirTrailerTest, TrailerIsWrittenAndEveryReaderPassesOverIt) {
    TempDir dir;
    const auto path = dir / "STIR.$$$";
    const StirLayout l = layoutOf(2, 1, 1);
    RunningExtremes e;
    // reset gives each of the four columns a minimum of 1e307 and a maximum of −1e307, so the
    // first fold replaces both.
    e.reset(4);
    EXPECT_EQ(e.min[0], 1.0e307);
    EXPECT_EQ(e.max[3], -1.0e307);
    // fold keeps column-wise extremes: after both rows the minima are −1, 5, 2, 3 and the maxima
    // 1, 6, 2, 7.
    e.fold({1, 5, 2, 7});
    e.fold({-1, 6, 2, 3});
    {
        File f = File::open(path.string(), "wt");
        // The last row has no line end; the trailer begins with one, so Minimum starts on a fresh
        // line.
        f.printf("  1_4 1 5 2 7\n  2_4 -1 6 2 3");
        // With two values per period, Minimum and Maximum each put period 1 on the keyword's line
        // and period 2 on a line indented by nine blanks, the same break rule the rows use; the
        // trailer ends with a line end.
        writeTrailer(f, l, e);
        // Two files appended: rows after a trailer.
        f.printf("  3_4 9 9 9 9\n");
    }
    const std::string text = readText(path);
    EXPECT_NE(text.find("\n Minimum" + field("-1") + field("5") + "\n         " + field("2") +
                        field("3") + "\n Maximum" + field("1") + field("6") + "\n         " +
                        field("2") + field("7") + "\n"),
              std::string::npos)
        << text;
    // The count passes over the trailer and still counts the row written after it.
    EXPECT_EQ(countStirRows(path.string(), l, true), 3);

    StirReader reader(path.string(), l, true);
    StirRow row;
    std::vector<std::string> names;
    while (reader.next(row) == StirReader::Next::Row) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"1_4", "2_4", "3_4"}));

    const auto unnamed = dir / "unnamed.$$$";
    // Without names the trailer is still found by its Minimum and Maximum keywords, even sharing
    // one line, which leaves 2 rows.
    writeText(unnamed, "1 2 3 4\nMinimum 0 0 0 0 Maximum 1 1 1 1\n5 6 7 8\n");
    EXPECT_EQ(countStirRows(unnamed.string(), l, false), 2);
}

TEST(StirCountTest, ShortRowsStopWithTheirMessages) {
    TempDir dir;
    // Each row of this layout needs three values.
    const StirLayout l = layoutOf(1, 2, 1);
    // r2 has only two values, so the file ends mid-row and the message names r2.
    writeText(dir / "a", "r1 1 2 3\nr2 4 5\n");
    EXPECT_TRUE(stopsWith([&] { countStirRows((dir / "a").string(), l, true); },
                          "Error occurs while reading r2 in STIR file for determining obj. values",
                          0));
    // Without names, 1 2 3 make the first row, and the second stops at x after 4.
    writeText(dir / "b", "1 2 3 4 x");
    EXPECT_TRUE(stopsWith([&] { countStirRows((dir / "b").string(), l, false); },
                          "Error occurs while counting the number of strategies in the STIR file.",
                          0));
    // A Minimum whose Maximum keyword never comes stops with a message naming Minimum as the row.
    writeText(dir / "c", "r1 1 2 3 Minimum 1 2 3 4 5 6");
    EXPECT_TRUE(stopsWith(
        [&] { countStirRows((dir / "c").string(), l, true); },
        "Error occurs while reading Minimum in STIR file for determining obj. values", 0));
}

TEST(StirUserStrategiesTest, ReadsDecisionsAndDropsStateVariables) {
    TempDir dir;
    const StirLayout l = layoutOf(2, 2, 1);
    // Each period holds two decisions and one head, so the 99s are state variables and are
    // dropped; a strategy is period 1's decisions followed by period 2's.
    writeText(dir / "STIR.001", "a 1 2 99 3 4 99\nb 5 6 99 7 8 99\n");
    const auto s = readUserStrategies((dir / "STIR.001").string(), "STIR.DAT", l, 1, 2);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(s[1], (std::vector<double>{5, 6, 7, 8}));
    // Asking for three strategies from a two-row file stops, and the message names STIR.DAT, the
    // second argument, not the path read.
    EXPECT_TRUE(
        stopsWith([&] { readUserStrategies((dir / "STIR.001").string(), "STIR.DAT", l, 1, 3); },
                  "The user provided less strategies in STIR.DAT than required.", 0));
}

TEST(StirAppendTest, OptionThreeSkipsRowsWithinTheRateToleranceOnly) {
    TempDir dir;
    const StirLayout l = layoutOf(2, 2, 1);
    const auto dst = dir / "STIR.OUT";
    const auto src = dir / "STIR.$$$";
    // The destination row is kept byte for byte; appended rows take the writer's own layout.
    writeText(dst, "a 1 2 50 3 4 60\n");
    writeText(src,
              "same 1.000005 2 51 3 3.999995 61\n"
              "near 1 2 50 3 4.0001 60\n"
              "Minimum 0 0 0 0 0 0 Maximum 9 9 9 9 9 9\n");
    // Option 3 compares each source row with the row in the destination. "same" differs by 5e-6 in
    // two rates and by 1 in both state variables yet is skipped, so only decisions are compared.
    // "near" differs by 1e-4 in one rate and is appended. The source's trailer is not copied.
    appendStirRows(dst.string(), src.string(), l, 3);
    StirReader reader(dst.string(), l, true);
    StirRow row;
    std::vector<std::string> names;
    while (reader.next(row) == StirReader::Next::Row) names.push_back(row.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "near"}));
    // Named rows: the name, three blanks and a line end; one line per period.
    EXPECT_EQ(readText(dst), "a 1 2 50 3 4 60\n  near   \n" + field("1") + field("2") +
                                 field("50") + "\n" + field("3") + field("4.0001") + field("60") +
                                 "\n");
}

TEST(StirAppendTest, OptionsOneAndTwoCopyEveryRowAndBadOptionsStop) {
    TempDir dir;
    const StirLayout l = layoutOf(1, 1, 1);
    writeText(dir / "src", "x 1 2\nx 1 2\n");
    // Option 1 creates the missing destination and copies both identical rows.
    appendStirRows((dir / "dst").string(), (dir / "src").string(), l, 1);
    EXPECT_EQ(countStirRows((dir / "dst").string(), l, true), 2);

    writeText(dir / "usrc", "1 2 3 4");
    // Option 2 reads an unnamed source and writes each period as a line break followed by its
    // fields, with no line end after the last.
    appendStirRows((dir / "udst").string(), (dir / "usrc").string(), l, 2);
    EXPECT_EQ(readText(dir / "udst"),
              "\n" + field("1") + field("2") + "\n" + field("3") + field("4"));
    // Option 4 appends the same unnamed row again, giving 2 rows.
    appendStirRows((dir / "udst").string(), (dir / "usrc").string(), l, 4);
    EXPECT_EQ(countStirRows((dir / "udst").string(), l, false), 2);

    EXPECT_TRUE(
        stopsWith([&] { appendStirRows((dir / "dst").string(), (dir / "src").string(), l, 5); },
                  "Wrong option is used in AppendContvarFile().", 0));
    // y has one value of the two this layout needs per row.
    writeText(dir / "short", "x 1 2 y 3");
    EXPECT_TRUE(
        stopsWith([&] { appendStirRows((dir / "dst").string(), (dir / "short").string(), l, 1); },
                  "Error occurs while reading simulation y from the STIR file", 0));
    // 1 2 form a row and 3 is left one value short.
    writeText(dir / "ushort", "1 2 3");
    EXPECT_TRUE(
        stopsWith([&] { appendStirRows((dir / "udst").string(), (dir / "ushort").string(), l, 2); },
                  "Error occurs while reading the STIR file for appending two STIR files.", 0));
}

TEST(StirAppendFileTest, KindsAndTheirMessages) {
    TempDir dir;
    writeText(dir / "a", "one\n");
    writeText(dir / "b", "two\n");
    // Kind 1 creates the missing destination from the source and, once it exists, appends to it.
    appendStirFile((dir / "new").string(), (dir / "a").string(), 1, dir.str());
    EXPECT_EQ(readText(dir / "new"), "one\n");
    appendStirFile((dir / "new").string(), (dir / "b").string(), 1, dir.str());
    EXPECT_EQ(readText(dir / "new"), "one\ntwo\n");
    // Kind 2 appends as well and leaves CP$$$.BAT in the given directory: a copy command, run only
    // if the source exists, that joins destination and source into the destination, followed by
    // exit.
    appendStirFile((dir / "new").string(), (dir / "a").string(), 2, dir.str());
    EXPECT_EQ(readText(dir / "new"), "one\ntwo\none\n");
    EXPECT_EQ(readText(dir / "CP$$$.BAT"),
              "if exist " + (dir / "a").string() + " copy " + (dir / "new").string() + " + " +
                  (dir / "a").string() + " " + (dir / "new").string() + "> NUL\n exit");
    EXPECT_TRUE(stopsWith(
        [&] { appendStirFile((dir / "new").string(), (dir / "a").string(), 3, dir.str()); },
        "Appending STIR file option is incorrectly used", 0));
    EXPECT_TRUE(stopsWith(
        [&] {
            appendStirFile((dir / "new").string(), (dir / "a").string(), 1, dir.str(), {27, 10});
        },
        "Error occurs while appending STIR files.", 0));
}

}  // namespace
}  // namespace valto

namespace valto {
namespace {

std::vector<StirRow> readAll(const std::string& path, const StirLayout& l, bool named,
                             bool decisionsOnly = false) {
    // Collects rows until next or nextDecisions returns anything but Row, whether at the end of
    // the file or on a short row; row is reused, and push_back copies it each time.
    StirReader reader(path, l, named);
    std::vector<StirRow> rows;
    StirRow row;
    while ((decisionsOnly ? reader.nextDecisions(row) : reader.next(row)) == StirReader::Next::Row)
        rows.push_back(row);
    return rows;
}

// A file read again is answered from the rows read before only while its bytes, the layout and
// the names setting are the same.
TEST(StirReaderTest, RowsReadBeforeServeOnlyTheSameFileReadTheSameWay) {
    TempDir dir;
    const std::string path = (dir / "STIR.$$$").string();
    const StirLayout l = layoutOf(2, 1, 1);
    // Two values per period, so each row is a decision and a head for periods 1 and 2.
    writeText(path, "  1_4  10 1.5  20 2.5\n  2_4  30 3.5  40 4.5\n");
    const std::vector<StirRow> first = readAll(path, l, true);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].values, (std::vector<double>{30, 3.5, 40, 4.5}));
    EXPECT_EQ(readAll(path, l, true)[1].values, first[1].values);
    // Decisions only: the first value of each period.
    EXPECT_EQ(readAll(path, l, true, true)[0].values, (std::vector<double>{10, 20}));
    // The same size, other bytes.
    writeText(path, "  1_4  10 1.5  20 2.5\n  2_4  30 3.5  40 4.6\n");
    EXPECT_EQ(readAll(path, l, true)[1].values, (std::vector<double>{30, 3.5, 40, 4.6}));
    // The same bytes read with names, without names, and with another layout.
    writeText(path, "5 1 2\n6 3 4\n");
    const StirLayout one = layoutOf(1, 1, 1);
    // The same six numbers give two named rows, 5 and 6. Read without names they give three rows
    // of two, because such rows run across line breaks, so the second row is 2 6.
    EXPECT_EQ(readAll(path, one, true).size(), 2u);
    const std::vector<StirRow> unnamed = readAll(path, one, false);
    ASSERT_EQ(unnamed.size(), 3u);
    EXPECT_EQ(unnamed[1].values, (std::vector<double>{2, 6}));
    // Two blocks and no heads also take two values per row, yet the file is read afresh for the
    // new layout.
    EXPECT_EQ(readAll(path, layoutOf(1, 2, 0), true).size(), 2u);
    EXPECT_EQ(readAll(path, layoutOf(1, 2, 0), true)[1].values, (std::vector<double>{3, 4}));
    // Three values per row without names leave 2 rows.
    EXPECT_EQ(readAll(path, layoutOf(1, 1, 2), false).size(), 2u);
    // A file cut short is never kept: the same bytes read again end short again.
    writeText(path, "  1_4  10 1.5  20\n");
    // Both readers get Short, so a short result is not remembered as the file's rows.
    for (int k = 0; k < 2; ++k) {
        StirReader reader(path, l, true);
        StirRow row;
        EXPECT_EQ(reader.next(row), StirReader::Next::Short);
    }
}

}  // namespace
}  // namespace valto
