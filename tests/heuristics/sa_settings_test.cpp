/*
 * Tests how SA.DAT is read into SaSettings and how a second reading is merged with the first. A
 * fixture writes the text into the data folder and reads it for its session. saFile builds a valid
 * file from six pieces that can each be replaced, so each case changes only the entries it tests.
 * The tests check the parsed values, the SA.001 file left in the work folder, errors that name the
 * entry and line, and the limits rereadSaSettings puts on a second reading.
 */
#include "heuristics/sa_settings.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace valto::test {
namespace {

// Entries 1 to 12 with comments between, the twelve unused integers and the end marker.
std::string saFile(const std::string& counts = "20 5", const std::string& temperature = "1 50.0",
                   const std::string& cooling = "2", const std::string& steps = "0.25 40.0",
                   const std::string& criterion = "3", const std::string& end = "end") {
    return "/* 1 */ 9\n/* NT NTRIALS */ " + counts + "\n/* choice T0 */ " + temperature +
           "\n/* cooling */ " + cooling + "\n/* FMAX S0 */ " + steps +
           "\n/* CSA CMIN */ 500.0 20\n/* stop */ " + criterion +
           "\n/* tabu */ 0\n0 0 0 0 0 0 0 0 0 0 0 0\n" + end + "\n";
}

struct SaFolder : SessionFixture {
    // Each call overwrites SA.DAT, so one fixture can read several versions of the file in turn.
    SaSettings read(const std::string& text) {
        writeText(data("SA.DAT"), text);
        return readSaDat(s);
    }
};

TEST(SaSettingsReader, ReadsEveryEntryInOrder) {
    SaFolder f;
    const SaSettings a = f.read(saFile());
    EXPECT_EQ(a.NT, 20);
    EXPECT_EQ(a.NTRIALS, 5);
    EXPECT_EQ(a.temperatureChoice, 1);
    EXPECT_DOUBLE_EQ(a.T0, 50.0);
    EXPECT_EQ(a.coolingOption, 2);
    EXPECT_DOUBLE_EQ(a.FMAX, 0.25);
    EXPECT_DOUBLE_EQ(a.S0, 40.0);
    EXPECT_DOUBLE_EQ(a.CSA, 500.0);
    EXPECT_EQ(a.CMIN, 20);
    EXPECT_EQ(a.stoppingCriterion, 3);
    EXPECT_EQ(a.tabuFlag, 0);
    // Reading SA.DAT also leaves SA.001 in the work folder.
    EXPECT_TRUE(std::filesystem::exists(f.work("SA.001")));
    // "END" in capitals ends the file as well.
    EXPECT_EQ(f.read(saFile("20 5", "1 50.0", "1", "0.25 40.0", "1", "END")).coolingOption, 1);
}

TEST(SaSettingsReader, RefusesBadInputNamingTheEntry) {
    // Format errors start with this table message and then give the entry and line. Range errors
    // are a single sentence without it.
    const std::string table = kSaTableMessage;
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"cut off after the temperature", "0\n20 5\n1 50.0\n",
         table + "\nSA.DAT, entry 6 (the cooling option), line 4: the file ends here"},
        {"non-numeric T0", saFile("20 5", "1 warm"),
         table + "\nSA.DAT, entry 5 (T0, the initial temperature), line 3: found \"warm\""},
        {"a value too many", saFile("20 5", "1 50.0", "2", "0.25 40.0", "3", "0 end"),
         table + "\nSA.DAT, entry 14 (the word \"end\" after the twelve unused integers), line 10: "
                 "found \"0\""},
        {"no end", saFile("20 5", "1 50.0", "2", "0.25 40.0", "3", ""),
         table + "\nSA.DAT, entry 14 (the word \"end\" after the twelve unused integers), line 11: "
                 "the file ends here"},
        {"cooling option 3", saFile("20 5", "1 50.0", "3"), kSaCoolingMessage},
        {"NT 0", saFile("0 5"),
         "SA.DAT, entry 2: the number of moves per trial (NT = 0) must be above 0."},
        {"NTRIALS negative", saFile("20 -1"),
         "SA.DAT, entry 3: the largest number of trials (NTRIALS = -1) must be above 0."},
        {"T0 0", saFile("20 5", "1 0.0"),
         "SA.DAT, entry 5: the initial temperature (T0 = 0) must be above 0."},
        {"FMAX 0", saFile("20 5", "1 50.0", "2", "0 40.0"),
         "SA.DAT, entry 7: the largest step FMAX (0) must be above 0 and at most 1."},
        {"FMAX above 1", saFile("20 5", "1 50.0", "2", "1.5 40.0"),
         "SA.DAT, entry 7: the largest step FMAX (1.5) must be above 0 and at most 1."},
        {"criterion 4", saFile("20 5", "1 50.0", "2", "0.25 40.0", "4"),
         "SA.DAT, entry 11: the stopping criterion (4) must be 1, 2 or 3."},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps one case's file from affecting the next.
        SaFolder f;
        EXPECT_TRUE(stopsWith([&] { f.read(c.text); }, c.message, -1)) << c.what;
    }
}

// The upper limit of FMAX is inclusive: 1 is accepted, while 1.5 is refused above.
TEST(SaSettingsReader, FmaxOfOneIsAccepted) {
    SaFolder f;
    EXPECT_DOUBLE_EQ(f.read(saFile("20 5", "1 50.0", "2", "1 40.0")).FMAX, 1.0);
}

// Read again during the run: NT and NTRIALS cannot grow, T0 and S0 do not return, every other
// entry takes effect.
TEST(SaSettingsReader, ReadingAgainCapsTheCountsAndKeepsTemperatureAndStep) {
    SaFolder f;
    const SaSettings first = f.read(saFile());
    struct Case {
        std::string counts;
        int NT, NTRIALS;
    };
    // Each count becomes the smaller of the new and the first value: 40 9 gives 20 5, 10 3 gives
    // 10 3, and 25 2 gives 20 2.
    for (const Case& c : {Case{"40 9", 20, 5}, Case{"10 3", 10, 3}, Case{"25 2", 20, 2}}) {
        // The new file asks for T0 7 and S0 3, but 50 and 40 from the first reading remain. Its
        // cooling option 1, FMAX 0.5 and stopping criterion 2 are taken.
        const SaSettings again =
            rereadSaSettings(first, f.read(saFile(c.counts, "1 7.0", "1", "0.5 3.0", "2")));
        EXPECT_EQ(again.NT, c.NT) << c.counts;
        EXPECT_EQ(again.NTRIALS, c.NTRIALS) << c.counts;
        EXPECT_DOUBLE_EQ(again.T0, 50.0);
        EXPECT_DOUBLE_EQ(again.S0, 40.0);
        EXPECT_EQ(again.coolingOption, 1);
        EXPECT_DOUBLE_EQ(again.FMAX, 0.5);
        EXPECT_EQ(again.stoppingCriterion, 2);
    }
}

}  // namespace
}  // namespace valto::test
