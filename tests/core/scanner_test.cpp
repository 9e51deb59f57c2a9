#include "core/scanner.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(in.readInt(i));
    EXPECT_EQ(i, 1);
    ASSERT_TRUE(in.readDouble(d));  // ".0"
    // Not-a-number is no data value.
    EXPECT_FALSE(in.readDouble(d));
    ASSERT_TRUE(in.readWord(w));
    in.expectEnd(1, 3);
    EXPECT_TRUE(in.atEnd());
    EXPECT_FALSE(in.readWord(w));
    EXPECT_FALSE(in.readInt(i));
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
    for (const auto& c : cases) {
        // "end" in lower case is not the keyword.
        Scanner in("end");
        EXPECT_TRUE(test::stopsWith([&] { in.expectEnd(1, c.table); }, c.message, -1)) << c.table;
    }
    Scanner empty("");
    EXPECT_TRUE(test::stopsWith([&] { empty.expectEnd(2, 300); },
                                "Data is missing or there is more data than necessary in MASTER.DAT.",
                                -1));
    Scanner extra("1 END");
    EXPECT_THROW(extra.expectEnd(1, 1), Stop);
}

}  // namespace
}  // namespace valto
