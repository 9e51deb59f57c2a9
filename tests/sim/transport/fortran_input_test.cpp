// Reading fixed fields, Fortran formats, list-directed records and MT3DMS arrays.
#include <gtest/gtest.h>

#include "transport/array_reader.h"
#include "transport/text_input.h"

namespace valto::transport {
namespace {

const InputLocation here{"test.btn", 3, "item 3"};

// Integer fields follow fixed-field rules: embedded blanks are dropped, so "  1 2" reads as 12,
// and an all-blank field reads as zero.
TEST(FixedFieldTest, ReadsIntegersAsFortranDoes) {
    EXPECT_EQ(parseFortranInt("  1 2", here, "N"), 12);  // blanks are ignored
    EXPECT_EQ(parseFortranInt("     ", here, "N"), 0);
    EXPECT_EQ(parseFortranInt("   -7", here, "N"), -7);
    // The field starts at 1-based column 11 and is 10 wide, so it skips "         5" and reads "
    // 12".
    EXPECT_EQ(intField("         5        12", 11, 10, here, "N"), 12);
    // The record ends before column 11, so the field counts as blank and gives 0 instead of an
    // error.
    EXPECT_EQ(intField("  3", 11, 10, here, "N"), 0);  // a short record reads as blanks
    try {
        parseFortranInt("  1.0", here, "NLAY");
        FAIL() << "a decimal point in an integer field was accepted";
    } catch (const InputError& e) {
        EXPECT_STREQ(
            e.what(),
            "file 'test.btn', line 3, item 3: expected an integer for NLAY, found '  1.0'");
    }
}

// The decimal count applies only when the field has no point: "1234" with 2 gives 12.34, "5" with
// 3 gives 0.005, while "  12.5" stays 12.5. The exponent letter may be E, D or left out before a
// signed exponent, as in "1.5-3".
TEST(FixedFieldTest, ReadsRealsWithImpliedDecimalsAndExponents) {
    struct Case {
        const char* field;
        int decimals;
        double value;
    } cases[] = {
        {"       500", 0, 500.0}, {"      1234", 2, 12.34}, {"  12.5    ", 2, 12.5},
        {"1.5-3", 0, 1.5e-3},     {"2.0D+02", 0, 200.0},    {"1 .5", 0, 1.5},
        {"          ", 0, 0.0},   {"-.25E1", 0, -2.5},      {"5", 3, 0.005},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(parseFortranReal(c.field, c.decimals, here, "X"), c.value) << c.field;
    // A second decimal point or non-numeric text throws rather than yielding a partial value.
    EXPECT_THROW(parseFortranReal("1.0.0", 0, here, "X"), InputError);
    EXPECT_THROW(parseFortranReal("abc", 0, here, "X"), InputError);
    EXPECT_TRUE(parseFortranLogical("    .TRUE.", here, "L"));
    EXPECT_FALSE(parseFortranLogical(" f", here, "L"));
    // Unlike a blank number, a blank logical field has no default and throws.
    EXPECT_THROW(parseFortranLogical("   ", here, "L"), InputError);
}

TEST(FortranFormatTest, RevertsToTheLastGroupAndStartsNewRecords) {
    // (15I3) with 46 values: 15 per line, the last value alone on line 4.
    std::string text;
    // Builds four lines of fifteen three-wide integers, 1 to 60, of which only 46 are read.
    for (int line = 0; line < 4; ++line) {
        for (int k = 0; k < 15; ++k) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%3d", line * 15 + k + 1);
            text += buf;
        }
        text += "\n";
    }
    TextFile f = TextFile::fromString(text + "next\n", "a.dat");
    auto v = readFormatted(f, "(15I3)", 46, "array");
    ASSERT_EQ(v.size(), 46u);
    EXPECT_EQ(v[45], 46);
    EXPECT_EQ(f.next("x"), "next");  // the rest of line 4 is dropped

    TextFile g = TextFile::fromString("xxxxx  1.5  2.5\nyyyyy  3.5\n", "b.dat");
    // 5X skips five columns on each record. When the two F5.1 items are used up, the third value
    // comes from a new record, again after five skipped columns.
    auto w = readFormatted(g, "(5X,2F5.1)", 3, "array");
    EXPECT_EQ(w, (std::vector<double>{1.5, 2.5, 3.5}));

    // Reversion restarts at the last top-level group, not at the start.
    TextFile h = TextFile::fromString("  9 1 2\n 3 4\n", "c.dat");
    // The first line uses I3 and 2I2, giving 9, 1 and 2. The second line reverts to (2I2) only,
    // giving 3 and 4, with no I3 read.
    auto r = readFormatted(h, "(I3,(2I2))", 5, "array");
    EXPECT_EQ(r, (std::vector<double>{9, 1, 2, 3, 4}));

    TextFile s = TextFile::fromString("   10\n   20\n", "d.dat");
    // The slash ends the record, so each F5.0 reads its own line.
    EXPECT_EQ(readFormatted(s, "(F5.0/F5.0)", 2, "array"), (std::vector<double>{10, 20}));

    TextFile free = TextFile::fromString("1 2*3\n4\n", "e.dat");
    // List-directed input: "2*3" repeats 3 twice, and reading runs across the line end until four
    // values are filled.
    EXPECT_EQ(readFormatted(free, "(free)", 4, "array"), (std::vector<double>{1, 3, 3, 4}));
}

TEST(FortranFormatTest, NamesTheRecordOfAFormatItCannotApply) {
    // These are a format without parentheses, one with no item that reads a value, and one with an
    // unclosed parenthesis. Each error must name the caller's record.
    for (const char* bad : {"10F8.2", "(5X)", "(10F8.2"}) {
        TextFile f = TextFile::fromString("   1.0\n", "f.btn");
        try {
            readFormatted(f, bad, 1, "BTN item 10 (DZ)");
            ADD_FAILURE() << bad << " was accepted";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find("BTN item 10 (DZ): expected a Fortran format"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(ListDirectedTest, RepeatsNullsSlashAndLineEnds) {
    // Each read starts on a new line. "3*2.5, 1" fills A to D. Ints 7 and 8 end the read, so "9
    // dropped" is discarded. In "1,,3 / 4", the empty field and the slash leave the defaults -1 in
    // place, and 4 is never read. "2*" is two nulls, so 5 and 6 are kept.
    TextFile f = TextFile::fromString("3*2.5, 1\n  7 8 9 dropped\n1,,3 / 4\n2*\n", "e.dat");
    EXPECT_EQ(readListReals(f, {0, 0, 0, 0}, "r", "A B C D"),
              (std::vector<double>{2.5, 2.5, 2.5, 1}));
    EXPECT_EQ(readListInts(f, {0, 0}, "r", "A B"), (std::vector<int>{7, 8}));
    EXPECT_EQ(readListReals(f, {-1, -1, -1, -1}, "r", "A B C D"),
              (std::vector<double>{1, -1, 3, -1}));
    EXPECT_EQ(readListInts(f, {5, 6}, "r", "A B"), (std::vector<int>{5, 6}));
    try {
        readListInts(f, {0}, "GCG item 1", "MXITER");
        FAIL() << "reading past the end succeeded";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("found the end of the file"), std::string::npos)
            << e.what();
    }
}

// Each array is 2 rows by 3 columns. The control record holds IREAD and a multiplier. For 101,
// each entry gives a row range, a column range and a value, and cells not listed stay 0. For 102,
// zone 0 gives 0, and zones 1 and 2 take 10 and 20. Every other case here is scaled by 2.0 or 1.0.
TEST(ArrayReaderTest, ReadsEveryInlineForm) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<double> expected;
    } cases[] = {
        {"constant", "         0       2.5\n", {2.5, 2.5, 2.5, 2.5, 2.5, 2.5}},
        {"formatted rows",
         "       100       2.0(2F5.0)                     1\n    1    2\n    3\n    4    5\n    "
         "6\n",
         {2, 4, 6, 8, 10, 12}},
        {"block", "       101       1.0\n2\n1 1 1 3 1.5\n2 2 2 2 7\n", {1.5, 1.5, 1.5, 0, 7, 0}},
        {"zonal",
         "       102       1.0(3I2)\n2\n10. 20.\n 1 1 2\n 0 2 2\n",
         {10, 10, 20, 0, 20, 20}},
        {"free", "       103       0.0\n1 2*3\n4, 5 6\n", {1, 3, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        TextFile f = TextFile::fromString(c.text, "a.btn");
        EXPECT_EQ(readRealArray(f, 2, 3, "DZ"), c.expected) << c.name;
        // Each form must consume exactly its own lines and leave nothing unread.
        EXPECT_TRUE(f.atEnd()) << c.name;
    }
    TextFile ints = TextFile::fromString("       103         2\n1 0 -1\n", "a.btn");
    // The multiplier 2 scales the integer array too: 1, 0, -1 becomes 2, 0, -2.
    EXPECT_EQ(readIntArray(ints, 1, 3, "ICBUND"), (std::vector<int>{2, 0, -2}));
}

TEST(ArrayReaderTest, NamesTheArrayWhenItCannotBeRead) {
    // IREAD 55 names another unit, and only 0 and 100 to 103 are accepted inline.
    TextFile f = TextFile::fromString("title\n        55       1.0(10F8.2)\n", "p.btn");
    f.next("title");
    try {
        readRealArray(f, 2, 3, "BTN item 10 (DZ) layer 1");
        FAIL() << "an array on another unit was accepted";
    } catch (const InputError& e) {
        EXPECT_STREQ(
            e.what(),
            "file 'p.btn', line 2, control record of BTN item 10 (DZ) layer 1: expected IREAD 0, "
            "100, 101, 102 or 103 (data in this file), found 55");
    }
    // Only three of the six values are present, so the free read reaches the end of the file and
    // throws.
    TextFile g = TextFile::fromString("       103       1.0\n1 2 3\n", "q.btn");
    EXPECT_THROW(readRealArray(g, 2, 3, "SCONC"), InputError);
}

}  // namespace
}  // namespace valto::transport
