// Combining STIR_temp files: rows in file order, the former target kept, and sources that do not
// fit refused before the target changes.
#include "automation/stir_combine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/test_support.h"

namespace valto {
namespace {

using test::readText;
using test::writeText;

// Two stress periods of one pumping block and one head: four values a row.
struct CombineFixture : test::SessionFixture {
    CombineFixture() {
        s.problem.stimuli.NPER = 2;
        s.problem.stimuli.NWB = 1;
        s.problem.constraints.NHD = 1;
    }
};

// A row as the combine writes it: the name in nine columns, each value as " %15.10lg ", the
// second period on a continuation line of nine blanks.
std::string row(const char* name, double a, double b, double c, double d) {
    auto field = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, " %15.10lg ", v);
        return std::string(text);
    };
    char head[64];
    std::snprintf(head, sizeof head, "%9s", name);
    return head + field(a) + field(b) + "\n         " + field(c) + field(d) + "\n";
}

TEST(StirCombine, JoinsFilesInOrderKeepingDuplicatesAndTheFormerTarget) {
    CombineFixture f;
    // The first file as the FLAG1 option appends rows; the second ends with a trailer and
    // repeats the first file's second strategy.
    writeText(f.work("STIR_temp1.$$$"),
              "      1_1  -100 98.5 -100 98.25\n      2_1  -200 97 -250 96.5\n"
              "   3_1 0 99.75 0 99.5\n");
    writeText(f.work("STIR_temp2.$$$"),
              "verylongname_4  -200 97\n -250 96.5\n Minimum -200 97 -250 96.5\n"
              " Maximum 0 99.75 0 99.5\n");
    writeText(f.work("STIR.OUT"), "former target\n");

    combineStirFiles(f.s, "STIR.OUT", 1, 2, true);

    const std::string expected =
        row("1_1", -100, 98.5, -100, 98.25) + row("2_1", -200, 97, -250, 96.5) +
        row("3_1", 0, 99.75, 0, 99.5) + row("verylongname_4", -200, 97, -250, 96.5) +
        row("Minimum", -200, 97, -250, 96.5) + row("Maximum", 0, 99.75, 0, 99.5);
    EXPECT_EQ(readText(f.work("STIR.OUT")), expected);
    EXPECT_EQ(readText(f.work("STIR_beforeMerge.$$$")), "former target\n");

    // Into STIR.$$$ without a former target; a first number above the last gives an empty file.
    combineStirFiles(f.s, "STIR.$$$", 2, 1, false);
    EXPECT_EQ(readText(f.work("STIR.$$$")), "");
    EXPECT_EQ(readText(f.work("STIR_beforeMerge.$$$")), "former target\n");
}

TEST(StirCombine, SourcesThatDoNotFitStopBeforeTheTargetChanges) {
    struct Case {
        const char* second;  // STIR_temp2.$$$, or nullptr for a missing file
        const char* message;
        int exitCode;
    };
    const Case cases[] = {
        {nullptr, "STIR_temp2.$$$ does not exist", 0},
        // A row of another problem (three values where this one has four).
        {"      7_1  -100 98 -100\n      8_1 0 99 0 99\n",
         "STIR_temp2.$$$ cannot be combined: its row 7_1 holds 3 values, where a strategy of this "
         "problem holds 4 (2 stress periods of 2 values). The files to be combined must come "
         "from runs of the same problem.",
         -1},
        // A word in place of a value cuts the row short.
        {"      7_1  -100 98 n/a 97\n",
         "STIR_temp2.$$$ cannot be combined: its row 7_1 holds 2 values, where a strategy of this "
         "problem holds 4 (2 stress periods of 2 values). The files to be combined must come "
         "from runs of the same problem.",
         -1},
    };
    for (const Case& c : cases) {
        CombineFixture f;
        writeText(f.work("STIR_temp1.$$$"), "      1_1  -100 98.5 -100 98.25\n");
        if (c.second) writeText(f.work("STIR_temp2.$$$"), c.second);
        writeText(f.work("STIR.OUT"), "former target\n");
        EXPECT_TRUE(test::stopsWith([&] { combineStirFiles(f.s, "STIR.OUT", 1, 2, true); },
                                    c.message, c.exitCode));
        EXPECT_EQ(readText(f.work("STIR.OUT")), "former target\n");
        EXPECT_FALSE(std::filesystem::exists(f.work("STIR.OUT.partial")));
    }
}

}  // namespace
}  // namespace valto
