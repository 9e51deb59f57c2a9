/*
 * Tests the reading of the ANN settings file and of the partial-link table. annFile builds a full
 * ANN.DAT, one line per entry in entry order, where a test can override chosen entries. AnnFolder
 * writes that text into a session's data folder and either returns the settings or catches the
 * Stop a bad file raises. The link tests call parseAnnLinks in strict mode, where errors stop with
 * a message, and lenient mode, where they return false and leave every link set.
 */
#include "ann/ann_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "core/stop.h"
#include "support/test_support.h"

namespace valto::test {
namespace {

// ANN.DAT with every entry; `replace` gives other text for entry k (30: the eight unused
// integers, 31: the end word).
std::string annFile(const std::map<int, std::string>& replace = {}) {
    // The std::map keeps entries in key order, so line k of the text holds entry k even after
    // replacements. The line numbers in the expected error messages depend on this.
    std::map<int, std::string> e = {{1, "10"},
                                    {2, "20"},
                                    {3, "80"},
                                    {4, "10"},
                                    {5, "25"},
                                    {6, "1"},
                                    {7, "0"},
                                    {8, "2"},
                                    {9, "1.0 2.0"},
                                    {10, "5.0 6.0"},
                                    {11, "20 30"},
                                    {12, "1"},
                                    {13, "1 2 5.0 1 3.0"},
                                    {14, "1"},
                                    {15, "4"},
                                    {16, "1"},
                                    {17, "0"},
                                    {18, "yes 1"},
                                    {19, "no"},
                                    {20, "YES"},
                                    {21, "3"},
                                    {22, "1500"},
                                    {23, "0.05 0.5 0.7"},
                                    {24, "Yes"},
                                    {25, "0.1"},
                                    {26, "5 6"},
                                    {27, "1e-7"},
                                    {28, "0.001"},
                                    {29, "0.9"},
                                    {30, "0 0 0 0 0 0 0 0"},
                                    {31, "END"}};
    // A replacement can also empty an entry; the line then keeps only its marker.
    for (const auto& [k, v] : replace) e[k] = v;
    std::string text;
    for (const auto& [k, v] : e) text += "/* " + std::to_string(k) + " */ " + v + "\n";
    return text;
}

struct AnnFolder : SessionFixture {
    // The text goes to ANN.DAT in the session's data folder and is read through readAnnDat.
    AnnSettings read(const std::string& text) {
        writeText(data("ANN.DAT"), text);
        return readAnnDat(s);
    }
    // The "(no stop)" result makes a missing Stop show up as a plain mismatch in the expectations.
    std::string failure(const std::string& text) {
        try {
            read(text);
        } catch (const Stop& stop) {
            return stop.text;
        }
        return "(no stop)";
    }
};

TEST(AnnDat, ReadsEveryEntryInOrder) {
    AnnFolder f;
    const AnnSettings a = f.read(annFile());
    EXPECT_EQ(a.maxCycles, 10);
    EXPECT_EQ(a.additionalPerCycle, 20);
    EXPECT_DOUBLE_EQ(a.trainingPercent, 80);
    EXPECT_EQ(a.epochSize, 10);
    EXPECT_DOUBLE_EQ(a.additionalPercent, 25);
    // Several entries hold more than one value. Entry 8 gives boundOption 2, the second values of
    // entries 9 and 10 give 2.0 and 6.0, and entry 13's "1 2 5.0 1 3.0" fills the five adaptive
    // fields.
    EXPECT_EQ(a.boundOption, 2);
    EXPECT_DOUBLE_EQ(a.meaningfulDiversion, 2.0);
    EXPECT_DOUBLE_EQ(a.tightDiversion, 6.0);
    EXPECT_DOUBLE_EQ(a.radiusPumping, 20);
    EXPECT_DOUBLE_EQ(a.radiusDiversion, 30);
    EXPECT_EQ(a.adaptive, 1);
    EXPECT_EQ(a.adaptiveCycles, 2);
    EXPECT_DOUBLE_EQ(a.adaptiveDecrement, 5.0);
    EXPECT_EQ(a.adaptiveEnlarge, 1);
    EXPECT_DOUBLE_EQ(a.adaptiveMinimum, 3.0);
    EXPECT_EQ(a.hidden, 4);
    // Entry 18's "yes 1" gives both trainAgain and startFromPrevious.
    EXPECT_TRUE(a.trainAgain);
    EXPECT_EQ(a.startFromPrevious, 1);
    EXPECT_FALSE(a.reselectSet);
    EXPECT_TRUE(a.rearrangeSets);
    EXPECT_EQ(a.sessions, 3);
    EXPECT_EQ(a.iterations, 1500);
    EXPECT_DOUBLE_EQ(a.kappa, 0.05);
    EXPECT_DOUBLE_EQ(a.theta, 0.7);
    EXPECT_TRUE(a.previousRates);
    EXPECT_DOUBLE_EQ(a.learningRate, 0.1);
    EXPECT_DOUBLE_EQ(a.acceptableTestRms, 0.001);
    EXPECT_DOUBLE_EQ(a.momentum, 0.0) << "the momentum is read and then switched off";
    EXPECT_DOUBLE_EQ(a.margin, 0.1);
    // Values in range raise no warning.
    EXPECT_TRUE(f.ui.warnings.empty());
}

// With entry 13 as the single value 0, the later entries must still be read in place, as
// fullyLinked and hidden show.
TEST(AnnDat, WithoutTheAdaptiveOptionItsFourValuesAreAbsent) {
    AnnFolder f;
    const AnnSettings a = f.read(annFile({{13, "0"}}));
    EXPECT_EQ(a.adaptive, 0);
    EXPECT_EQ(a.fullyLinked, 1);
    EXPECT_EQ(a.hidden, 4);
}

TEST(AnnDat, OutOfRangeTrainingParametersAreCorrectedWithAWarning) {
    struct Case {
        int entry;
        std::string text;
        const char* message;
        // The member pointer selects which real field a case checks.
        double AnnSettings::*real;
        double expected;
    };
    const Case cases[] = {
        {23, "1.5 0.5 0.7", "Changed kappa (in ANN training)", &AnnSettings::kappa, 0.1},
        {23, "0.05 -1 0.7", "Changed phi (in ANN training)", &AnnSettings::phi, 0.5},
        {23, "0.05 0.5 2", "Changed theta (in ANN training)", &AnnSettings::theta, 0.7},
        {27, "-1", "Changed tolerance (in ANN training)", &AnnSettings::smallestChange, 0.0001},
        {28, "-0.5", "Changed learning iterations tolerance (in ANN training)",
         &AnnSettings::acceptableTestRms, 0.005},
    };
    for (const Case& c : cases) {
        AnnFolder f;
        const AnnSettings a = f.read(annFile({{c.entry, c.text}}));
        EXPECT_DOUBLE_EQ(a.*c.real, c.expected) << c.message;
        // Each correction raises exactly one message, either a warning or a notice.
        ASSERT_EQ(f.ui.warnings.size() + f.ui.notices.size(), 1u) << c.message;
        const std::string shown = f.ui.warnings.empty() ? f.ui.notices[0] : f.ui.warnings[0];
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
    }
    AnnFolder f;
    // Entries 21 and 22 out of range are corrected silently here: 0 iterations become 2000 and -2
    // sessions become 5. kappa = 1 stays.
    const AnnSettings a = f.read(annFile({{23, "1 0.5 0.7"}, {22, "0"}, {21, "-2"}}));
    EXPECT_DOUBLE_EQ(a.kappa, 1.0) << "kappa = 1 is inside the range";
    EXPECT_EQ(a.iterations, 2000);
    EXPECT_EQ(a.sessions, 5);
}

TEST(AnnDat, BadValuesEndTheRunNamingTheEntry) {
    struct Case {
        std::map<int, std::string> replace;
        std::string expected;
    };
    // Only a prefix of the stop text is compared, so a case may give just the entry it names.
    const Case cases[] = {
        {{{8, "3"}}, "Error in ANN.DAT file"},
        {{{1, "-2"}}, "ANN.DAT, entry 1: the number of cycles (-2) cannot be negative."},
        {{{2, "-1"}}, "ANN.DAT, entry 2:"},
        {{{15, "0"}}, "ANN.DAT, entry 15: the number of hidden nodes (0) must be at least 1."},
        {{{11, "20 150"}}, "ANN.DAT, entry 11: a subspace radius (150) must lie between 0 and 100"},
        {{{11, "-5 20"}}, "ANN.DAT, entry 11:"},
        {{{16, "3"}}, "ANN.DAT, entry 16:"},
        {{{4, "0"}}, "ANN.DAT, entry 4:"},
        {{{13, "1 0 5.0 1 3.0"}}, "ANN.DAT, entry 13:"},
        // Cut off and surplus values: the table message, the file, the entry and the line.
        {{{29, ""}, {30, ""}, {31, ""}},
         std::string(kAnnTableMessage) + "\nANN.DAT, entry 29 (momentum coefficient), line 32: "
                                         "the file ends here"},
        {{{22, "many"}},
         std::string(kAnnTableMessage) +
             "\nANN.DAT, entry 22 (iterations per training session), line 22: "
             "found \"many\""},
        {{{30, "0 0 0 0 0 0 0 0 0"}},
         std::string(kAnnTableMessage) + "\nANN.DAT, entry 31 (the word \"END\" after entry 30)"},
    };
    for (const Case& c : cases) {
        AnnFolder f;
        const std::string text = f.failure(annFile(c.replace));
        EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << text;
    }
}

TEST(AnnLinks, ReadsTheLinksOfEveryNodeAndAlwaysLinksTheBias) {
    Mat<int> links;
    // N = 3 inputs, H = 2 nodes; node 2 has no input but the bias.
    ASSERT_TRUE(parseAnnLinks("2\n1 2 1 3\n2 0\nEND\n", 3, 2, true, links));
    const int expected[4][2] = {{1, 0}, {0, 0}, {1, 0}, {1, 1}};
    for (int i = 1; i <= 4; ++i)
        for (int h = 1; h <= 2; ++h)
            EXPECT_EQ(links(i, h), expected[i - 1][h - 1]) << i << "," << h;
}

TEST(AnnLinks, ErrorsEndTheRunInStrictModeAndLeaveFullLinksOtherwise) {
    struct Case {
        const char* text;
        std::string message;
    };
    // Each case must stop in strict mode with its message and code -1, and return false in lenient
    // mode with every link, bias row included, left at 1.
    const Case cases[] = {
        {"x", "Error occurs when reading first data entry of 'ANN_link.dat'."},
        {"4\n",
         "\nError: Maximum number of inputs 4 exceeds no. of variables.\nProgram Aborted!\n"},
        {"2\n2 1 1\n1 1 1\nEND",
         "\nError occurs in reading info for node 1 in ANN linkage file!\n"},
        {"2\n1 3 1 2 3\n",
         "\nError in reading info for node 1: no. of inputs (3) is greater than "
         "the maximum allowed (2)!\n"},
        {"2\n1 2 1 7\n2 0\nEND",
         "\nError: node 7 has more links than the total number of inputs!\n"},
        {"2\n1 2 1", "\nError occured in linkage#2 for node 1 in ANN_link.DAT!\n"},
        {"2\n1 -1\n",
         "\nError in reading info for node 1: no. of inputs (-1) cannot be negative!\n"},
        {"2\n1 1 1\n2", "\nError(1) reading info for node 2 in ANN linkage file!\n"},
        {"2\n1 1 1\n2 0\n", kAnnLinkTableMessage},
        {"2\n1 1 1\n2 0\nEND 5", kAnnLinkTableMessage},
    };
    for (const Case& c : cases) {
        Mat<int> links;
        EXPECT_TRUE(stopsWith([&] { parseAnnLinks(c.text, 3, 2, true, links); }, c.message, -1))
            << c.text;
        EXPECT_FALSE(parseAnnLinks(c.text, 3, 2, false, links)) << c.text;
        for (int i = 1; i <= 4; ++i)
            for (int h = 1; h <= 2; ++h) EXPECT_EQ(links(i, h), 1) << c.text;
    }
}

// In lenient mode a missing file is not fatal and leaves full links; only strict mode stops.
TEST(AnnLinks, AMissingFileIsAnErrorOnlyInStrictMode) {
    SessionFixture f;
    Mat<int> links;
    EXPECT_FALSE(readAnnLinks(f.s, 3, 2, false, links));
    EXPECT_EQ(links(2, 2), 1);
    EXPECT_TRUE(stopsWith([&] { readAnnLinks(f.s, 3, 2, true, links); },
                          "ANN partial link file (ANN_Link.dat) is not prepared.", -1));
}

}  // namespace
}  // namespace valto::test
