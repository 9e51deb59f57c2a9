#include "common/fortran_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace valto::sim {
namespace {

TEST(FortranFieldTest, IntegerFieldsIgnoreBlanksAndRejectNonDigits) {
    struct Case {
        const char* field;
        std::optional<long long> value;
    };
    const Case cases[] = {
        {"  1 2", 12},         {"     ", 0},         {"-  5", -5}, {"+7", 7},
        {"1.0", std::nullopt}, {"1a", std::nullopt}, {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIntegerField(c.field), c.value) << "'" << c.field << "'";
}

TEST(FortranFieldTest, RealFieldsApplyImpliedDecimalsAndExponentForms) {
    struct Case {
        const char* field;
        int decimals;
        double value;
    };
    const Case cases[] = {
        {"       500", 0, 500.0},                           // F10.0 integer value
        {"     12345", 2, 123.45},                          // implied decimals
        {"   1.5    ", 2, 1.5},                             // an explicit point wins over d
        {"1.5-3", 0, 1.5e-3},                               // sign-only exponent
        {"2.0D+02", 0, 200.0},                              // D exponent
        {"-3e1", 0, -30.0},        {"          ", 3, 0.0},  // blank field
        {" 1 0 0. 5", 0, 100.5},                            // embedded blanks ignored
        {".25", 0, 0.25},
    };
    for (const auto& c : cases) {
        auto v = parseRealField(c.field, c.decimals);
        ASSERT_TRUE(v.has_value()) << c.field;
        EXPECT_DOUBLE_EQ(*v, c.value) << c.field;
    }
    for (const char* bad : {"abc", "1.5E", "1.2.3", "1e5x", "--1"})
        EXPECT_FALSE(parseRealField(bad)) << bad;
}

TEST(FortranFieldTest, RealFieldsAreCorrectlyRounded) {
    // The value must be the double nearest to the decimal number, also where a short
    // conversion path ends: mantissas around 2^53 and powers of ten around 1e22. Each case
    // is compared bit for bit with the C library's correctly rounded conversion.
    const char* cases[] = {
        "0.1",
        "4.35",
        "-2.675",
        "9007199254740991",        // 2^53 - 1
        "9007199254740993",        // 2^53 + 1: ties to even, not exactly representable
        "90071992547409930",       // and ten times that
        "123456789012345678901",   // more digits than 64 bits hold
        "1.7976931348623157E308",  // the largest double
        "4.9E-324",                // the smallest subnormal
        "1E22",
        "1E23",  // the first power of ten that is not an exact double
        "1E-22",
        "1E-23",
        "8.589973e9",
        "0.000000000000000000000000000001",
        "7.2057594037927933E16",
        "7.3785690282684228",  // 17 digits over 10^16: two roundings would give 7.378569028268422
    };
    for (const char* text : cases) {
        auto v = parseRealField(text);
        ASSERT_TRUE(v.has_value()) << text;
        EXPECT_EQ(*v, std::strtod(text, nullptr)) << text;
    }
}

TEST(FortranFieldTest, LogicalFields) {
    EXPECT_EQ(parseLogicalField("  .TRUE."), true);
    EXPECT_EQ(parseLogicalField(" f"), false);
    EXPECT_FALSE(parseLogicalField("   "));
    EXPECT_FALSE(parseLogicalField(" x"));
}

std::vector<double> readReals(const std::string& text, const std::string& format, std::size_t n) {
    auto in = LineReader::fromString(text, "test.dat");
    std::vector<double> out(n, -99.0);
    readFormatted(in, FortranFormat::parse(format), out, "ARRAY");
    return out;
}

TEST(FortranFormatTest, ReversionRestartsAtLastTopLevelGroupOnANewRecord) {
    // (15I3) reading 46 values: 15 per line for three lines and 1 on the fourth.
    std::string text;
    for (int line = 0; line < 4; ++line) {
        for (int k = 0; k < 15; ++k) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%3d", line * 15 + k + 1);
            text += buf;
        }
        text += "\n";
    }
    auto v = readReals(text, "(15I3)", 46);
    for (int i = 0; i < 46; ++i) EXPECT_EQ(v[i], i + 1);

    // Reversion goes to the last parenthesised group: the 2X prefix is not repeated.
    auto w = readReals("AB 1 2\n 3 4\n", "(2X,(2I2))", 4);
    EXPECT_EQ(w, (std::vector<double>{1, 2, 3, 4}));
}

TEST(FortranFormatTest, SkipsTabsSlashesAndGroupRepeats) {
    EXPECT_EQ(readReals("xxxxxx  1.5  2.5\n", "(6x,2f5.0)", 2), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(readReals("1\n2\n", "(I1/I1)", 2), (std::vector<double>{1, 2}));
    EXPECT_EQ(readReals("123456", "(T4,I1,TL3,I1)", 2), (std::vector<double>{4, 2}));
    EXPECT_EQ(readReals(" 1 2 3 4", "(2(I2,I2))", 4), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(readReals(" 1 2", "(BZ,I4)", 1), (std::vector<double>{102}));
    // A short record reads the missing columns as blanks, that is zeros.
    EXPECT_EQ(readReals("  7", "(3F5.0)", 3), (std::vector<double>{7, 0, 0}));
    // kP scales values written without an exponent.
    auto p = readReals("  15.0 1.5E1", "(1P,F6.0,E6.0)", 2);
    EXPECT_DOUBLE_EQ(p[0], 1.5);
    EXPECT_DOUBLE_EQ(p[1], 15.0);
}

TEST(FortranFormatTest, RejectsMalformedFormats) {
    for (const char* bad :
         {"10F8.2", "(10F8.2", "(10Q8.2)", "(5X)", "(F8)", "(I)", "(0I5)", "()"}) {
        EXPECT_THROW(FortranFormat::parse(bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(FortranFormat::parse("(10G11.4)").dataCount(), 10u);
    EXPECT_EQ(FortranFormat::parse("(20A4)").dataCount(), 20u);
}

TEST(FortranFormatTest, ErrorsNameTheFieldLineAndText) {
    auto in = LineReader::fromString("  1  x  3\n", "bcf.dat");
    std::vector<double> out(3);
    try {
        readFormatted(in, FortranFormat::parse("(3I3)"), out, "HY layer 1 row 1");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(e.where().file, "bcf.dat");
        EXPECT_EQ(e.where().line, 1);
        EXPECT_EQ(
            std::string(e.what()),
            "file 'bcf.dat', line 1, HY layer 1 row 1, value 2 (columns 4-6): expected an integer, "
            "found '  x'");
    }
    auto shortFile = LineReader::fromString("1.0 2.0\n", "x.dat");
    try {
        readFormatted(shortFile, FortranFormat::parse("(2F4.0)"), std::span<double>(out), "DELR");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(e.where().line, 2);
        EXPECT_EQ(e.found(), "the end of the file");
    }
    std::vector<int> ints(1);
    auto realFormat = LineReader::fromString("1.0\n", "x.dat");
    EXPECT_THROW(
        readFormatted(realFormat, FortranFormat::parse("(F4.0)"), std::span<int>(ints), "IBOUND"),
        InputError);
}

TEST(FixedRecordTest, ReadsColumnsAndReportsTheFieldPosition) {
    FixedRecord rec("         3        -1      1.5e2 extra", {"wel.dat", 4, "item 3"});
    EXPECT_EQ(rec.integer(10, "Layer"), 3);
    EXPECT_EQ(rec.integer(10, "Row"), -1);
    EXPECT_DOUBLE_EQ(rec.real(11, "Q"), 150.0);
    EXPECT_EQ(rec.rest(), " extra");
    rec.skip(10);
    EXPECT_EQ(rec.integer(10, "past the end"), 0);
    FixedRecord bad("    1.5", {"wel.dat", 4, "item 3"});
    try {
        bad.integer(10, "ITMP");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "file 'wel.dat', line 4, item 3, ITMP (columns 1-10): expected an integer, found "
                  "'    1.5'");
    }
}

}  // namespace
}  // namespace valto::sim
