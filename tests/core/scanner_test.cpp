/*
 * Checks Scanner, which reads integers, reals and words from text one token at a time; a refused
 * read leaves the token in place for the next call. Reals must match std::strtod bit for bit.
 * expectEnd stops with a table-specific message when the END keyword is not next.
 */
#include "core/scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "support/test_support.h"

namespace valto {
namespace {

TEST(Scanner, ReadsLikeFormattedInput) {
    Scanner in("  12 -3 4.5e1 word 7.25 2147483648 1.0 nan END");
    int i = 0;
    double d = 0;
    std::string w;
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 12);
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, -3);
    ASSERT_TRUE(in.readDouble(d));
    EXPECT_DOUBLE_EQ(d, 45.0);
    // A word where a number belongs fails without consuming it.
    EXPECT_FALSE(in.readInt(i));
    EXPECT_FALSE(in.readDouble(d));
    ASSERT_TRUE(in.readWord(w));
    EXPECT_EQ(w, "word");
    // "%d" on a real takes the integer prefix and leaves the rest.
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 7);
    ASSERT_TRUE(in.readDouble(d));
    EXPECT_DOUBLE_EQ(d, 0.25);
    // Too large for an int: a failed read, and the item stays.
    EXPECT_FALSE(in.readInt(i));
    ASSERT_TRUE(in.readDouble(d));
    EXPECT_DOUBLE_EQ(d, 2147483648.0);
    // After the failed integer read, readDouble takes 2147483648, and readInt then takes the 1 of
    // 1.0 and leaves .0 behind.
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 1);
    ASSERT_TRUE(in.readDouble(d));  // ".0"
    // Not-a-number is no data value.
    EXPECT_FALSE(in.readDouble(d));
    // The refused nan is still there and is taken as a word.
    ASSERT_TRUE(in.readWord(w));
    // expectEnd consumes END, and after it every read fails.
    in.expectEnd(1, 3);
    EXPECT_TRUE(in.atEnd());
    EXPECT_FALSE(in.readWord(w));
    EXPECT_FALSE(in.readInt(i));
}

// Every token reads as strtod reads its longest number prefix: the same value to the bit, the
// same rest left behind, and no value from forms that are no data (hexadecimal, infinities,
// NaN, overflow).
TEST(Scanner, RealsReadAsStrtodReadsThem) {
    const char* tokens[] = {"0", "-0", "+5", "+-1", "--1", "-", ".", ".5", "5.", "-.5e-3",
                            "1e", "1e+", "1.5-3", "1.5e3x", "2.5d0", "1e400", "-1e400",
                            "1e-400", "4.9e-324", "2.2250738585072011e-308", "0x1p3", "inf",
                            "-nan", "123456789012345678901234567890", "0.1000000000000000055511",
                            "9007199254740993", "1e-5", "-7.25E+02", "3.", "e5", "1..2"};
    for (const char* token : tokens) {
        SCOPED_TRACE(token);
        Scanner in(std::string(token) + " tail");
        double d = -99;
        char* end = nullptr;
        const double expected = std::strtod(token, &end);
        // A token counts as a number only if strtod consumed part of it, the value is finite and
        // no letter but e or E lies in the consumed part. This excludes hexadecimal, inf and nan.
        bool number = end != token && std::isfinite(expected);
        for (const char* c = token; number && c != end; ++c)
            if (std::isalpha(static_cast<unsigned char>(*c)) && *c != 'e' && *c != 'E')
                number = false;
        ASSERT_EQ(in.readDouble(d), number);
        std::string rest;
        ASSERT_TRUE(in.readWord(rest));
        // A refused token stays whole for the following readWord.
        if (!number) {
            EXPECT_EQ(rest, token);
            continue;
        }
        // Comparing bytes also tells -0 from 0 and catches a rounding difference in the last bit.
        EXPECT_EQ(std::memcmp(&d, &expected, sizeof d), 0) << d << " " << expected;
        // The rest is whatever strtod left: 1.5-3 reads 1.5 and leaves -3, while a fully read
        // token leaves tail as the next word.
        EXPECT_EQ(rest, std::string(end).empty() ? "tail" : std::string(end));
    }
}

TEST(Scanner, TableEndCheckMessages) {
    const struct {
        int table;
        const char* message;
    } cases[] = {
        {220, "Data is missing or there is more data than necessary in GA.DAT."},
        {300, "Data is missing or there is more data than necessary in MASTER.DAT."},
        {310, "Data is missing or there is more data than necessary in SMI.DAT."},
        {400, "Data is missing or there is more data than necessary in ANN.DAT."},
        {402, "Data is missing or there is more data than necessary in ANN_link.DAT."},
        {600, "Data is missing in data table 1 in ANALYSIS.DAT."},
        {601, "Data is missing in data table 2 in ANALYSIS.DAT."},
        {602, "Data is missing in data table 8 in ANALYSIS.DAT."},
        {700, "Data is missing or incorretly entered in CONFIG.DAT."},
        {801, "Data is missing or incorretly entered in data table 1 in TS.DAT."},
        {804, "Data is missing or incorretly entered in data table 4 in TS.DAT."},
        {807, "Data is missing or incorretly entered in data table 7 in TS.DAT."},
        {808, "Data is missing or incorretly entered in a data table in one of the VALTO *.DAT files."},
        {0, "Data is missing or incorretly entered in a data table in one of the VALTO *.DAT files."},
        {25, "Data is missing or incorretly entered in a data table in one of the VALTO *.DAT files."},
    };
    // Codes 808, 0 and 25 fall back to the general text, as the last three cases show.
    for (const auto& c : cases) {
        // "end" in lower case is not the keyword.
        Scanner in("end");
        EXPECT_TRUE(test::stopsWith([&] { in.expectEnd(1, c.table); }, c.message, -1)) << c.table;
    }
    // Empty input stops the same way as a wrong word.
    Scanner empty("");
    EXPECT_TRUE(test::stopsWith([&] { empty.expectEnd(2, 300); },
                                "Data is missing or there is more data than necessary in MASTER.DAT.",
                                -1));
    // A value left before END also stops.
    Scanner extra("1 END");
    EXPECT_THROW(extra.expectEnd(1, 1), Stop);
}

}  // namespace
}  // namespace valto
