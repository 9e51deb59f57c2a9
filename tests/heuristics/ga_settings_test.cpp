/*
 * Tests for readGaDat, which reads GA.DAT from a session's data folder for a given operation
 * number and returns its entries as GaSettings. Each test builds the file text with op2File or
 * op4File, hands it to GaFolder::read, and checks one of three things: the fields of the result,
 * the notices recorded on the fixture's ui, or, through stopsWith, the stop message and exit code.
 * The OP2 layout carries more tables than the OP4 layout. Reading an OP2 file for OP4 therefore
 * leaves values over, and that counts as a data-count error.
 */
#include "heuristics/ga_settings.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace valto::test {
namespace {

// Stop text expected whenever the number or form of the values does not match the layout. Every
// such stop uses exit code -1 in these tests.
constexpr const char* kTableMessage =
    "Data is missing or there is more data than necessary in GA.DAT.";
// Twelve zeros for the unused integers that both layouts place just before END.
constexpr const char* kUnused = "0 0 0 0 0 0 0 0 0 0 0 0\n";

// An OP2 file: tables 1..13, the tabu flag and the unused integers, with comments between.
std::string op2File(const std::string& popAndElites = "20 2", const std::string& bits = "8",
                    const std::string& probabilities = "0.7 0.02",
                    const std::string& elitesOnly = "0",
                    const std::string& change = "1 5 0.5 6 0.1",
                    const std::string& adaptive = "1 3 0.01 0.9 0.2") {
    // Each argument is pasted verbatim in place of one table's text, so a test can inject a short,
    // wrong or out-of-range value. The defaults read with no notice. Passing a bare "0" for change
    // or adaptive leaves out the entries that are only read when that flag is 1.
    return "/* table 1 */ 7\n/* option, N1 */ 2 40\n/* POP, ElitesNo */ " + popAndElites +
           "\n/* unused */ 0\n" + bits + " " + probabilities + "\n/* C */ 1000.0\n" + elitesOnly +
           "\n" + change + "\n" + adaptive + "\n/* tabu */ 1\n" + kUnused + "END\n";
}

// OP4 file with bit size 4, probabilities 0.6 and 0.05 and C 250. Only the population and the
// maximum generation count vary.
std::string op4File(const std::string& pop, const std::string& generations) {
    return "7\n" + pop + " 0\n0\n4 0.6 0.05\n250.0\n0\n" + generations + "\n0\n" + kUnused +
           "END\n";
}

// Puts one extra 0 before END of the default OP2 file, so every table is complete but one value is
// left over.
std::string withSurplusValue() {
    std::string text = op2File();
    text.replace(text.find("END"), 3, "0 END");
    return text;
}

// Each call overwrites GA.DAT, so one fixture can read several texts in turn. Notices pile up on
// ui across those reads.
struct GaFolder : SessionFixture {
    GaSettings read(const std::string& text, int operation = 2) {
        writeText(data("GA.DAT"), text);
        return readGaDat(s, operation);
    }
};

// The base probabilities must mirror the table 8 and table 9 values, and sameParentProbability
// must stay 0. A GA.001 file must appear in the work folder.
TEST(GaSettingsReader, ReadsEveryEntryOfAnOp2File) {
    GaFolder f;
    const GaSettings g = f.read(op2File());
    EXPECT_EQ(g.initialPopulationOption, 2);
    EXPECT_EQ(g.N1, 40);
    EXPECT_EQ(g.POP, 20);
    EXPECT_EQ(g.NELITE, 2);
    EXPECT_EQ(g.L, 8);
    EXPECT_DOUBLE_EQ(g.crossoverProbability, 0.7);
    EXPECT_DOUBLE_EQ(g.mutationProbability, 0.02);
    EXPECT_DOUBLE_EQ(g.C, 1000.0);
    EXPECT_EQ(g.elitesOnly, 0);
    EXPECT_EQ(g.changeFlag, 1);
    EXPECT_EQ(g.crossoverChangeGeneration, 5);
    EXPECT_DOUBLE_EQ(g.changedCrossover, 0.5);
    EXPECT_EQ(g.mutationChangeGeneration, 6);
    EXPECT_DOUBLE_EQ(g.changedMutation, 0.1);
    EXPECT_EQ(g.adaptiveFlag, 1);
    EXPECT_EQ(g.adaptiveWindow, 3);
    EXPECT_DOUBLE_EQ(g.adaptiveThreshold, 0.01);
    EXPECT_DOUBLE_EQ(g.adaptiveCrossover, 0.9);
    EXPECT_DOUBLE_EQ(g.adaptiveMutation, 0.2);
    EXPECT_EQ(g.tabuFlag, 1);
    EXPECT_DOUBLE_EQ(g.baseCrossover, 0.7);
    EXPECT_DOUBLE_EQ(g.baseMutation, 0.02);
    EXPECT_EQ(g.sameParentProbability, 0.0);
    EXPECT_TRUE(std::filesystem::exists(f.work("GA.001")));
    EXPECT_TRUE(f.ui.notices.empty());
}

// With both flags 0, the tabu flag that follows the one-value tables must still land in tabuFlag,
// which shows no optional entry was read ahead.
TEST(GaSettingsReader, OptionalEntriesOfTheChangeTablesAreOnlyReadWhenSwitchedOn) {
    GaFolder f;
    const GaSettings g = f.read(op2File("20 2", "8", "0.7 0.02", "0", "0", "0"));
    EXPECT_EQ(g.changeFlag, 0);
    EXPECT_EQ(g.adaptiveFlag, 0);
    EXPECT_EQ(g.tabuFlag, 1);
}

// Both layouts raise an odd population to the next even number, so 11 becomes 12.
TEST(GaSettingsReader, OddPopulationIsRaisedByOne) {
    GaFolder f;
    EXPECT_EQ(f.read(op2File("11 2")).POP, 12);
    EXPECT_EQ(f.read(op4File("11", "50"), 4).POP, 12);
}

TEST(GaSettingsReader, Op4FileHasNoOp2TablesAndReplacesAPopulationOrGenerationsOutOfRange) {
    GaFolder f;
    GaSettings g = f.read(op4File("40", "75"), 4);
    EXPECT_EQ(g.POP, 40);
    EXPECT_EQ(g.L, 4);
    EXPECT_DOUBLE_EQ(g.C, 250.0);
    EXPECT_EQ(g.maxGenerations, 75);
    EXPECT_EQ(g.tabuFlag, 0);
    EXPECT_TRUE(f.ui.notices.empty());

    // POP 1 is first made even (2) and is then accepted; POP 0 and negative values are replaced.
    g = f.read(op4File("-4", "0"), 4);
    // A population of -4 is replaced by 300 and a generation count of 0 by 1000, and each
    // replacement adds its own warning notice.
    EXPECT_EQ(g.POP, 300);
    EXPECT_EQ(g.maxGenerations, 1000);
    ASSERT_EQ(f.ui.notices.size(), 2u);
    EXPECT_EQ(
        f.ui.notices[0],
        "VALTO Warning Message Changed population size (in Genetic Algorithm) from -4 to 300");
    EXPECT_EQ(f.ui.notices[1],
              "VALTO Warning Message Changed maximum number of generations (in "
              "Genetic Algorithm) from 0 to 1000");
    EXPECT_EQ(f.read(op4File("1", "5"), 4).POP, 2);

    // An OP2 file read for OP4 has surplus values.
    EXPECT_TRUE(stopsWith([&] { f.read(op2File(), 4); }, kTableMessage, -1));
}

TEST(GaSettingsReader, RefusesBadInput) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
        int exitCode;
    };
    // The first case has every table on one line but only three of the twelve unused integers. The
    // elites-only case sets that option to 1 while ElitesNo is 0.
    const std::vector<Case> cases = {
        {"a value missing", "7 2 40 20 2 0 8 0.7 0.02 1000 0 0 0 1 0 0 0 END\n", kTableMessage, -1},
        {"a surplus value", withSurplusValue(), kTableMessage, -1},
        {"a word in place of a number", op2File("20 x"), kTableMessage, -1},
        {"elites only without elites", op2File("20 0", "8", "0.7 0.02", "1"),
         "You cannot use the option - only using elites as parents - if ElitesNo = 0.", 0},
        {"one bit", op2File("20 2", "1"),
         "The bit size cannot be smaller than 2 (data table 7 in GA.DAT). Make sure you have "
         "entered all the data tables in GA.DAT.",
         0},
        {"crossover above 1", op2File("20 2", "8", "1.5 0.02"),
         "Crossover probability must be between 0 and 1 (data table 8 in GA.DAT). Make sure you "
         "have entered all the data tables in GA.DAT.",
         0},
        {"crossover below 0", op2File("20 2", "8", "-0.1 0.02"),
         "Crossover probability must be between 0 and 1 (data table 8 in GA.DAT). Make sure you "
         "have entered all the data tables in GA.DAT.",
         0},
    };
    // A fresh fixture per case keeps one case's file and notices away from the next.
    for (const Case& c : cases) {
        GaFolder f;
        EXPECT_TRUE(stopsWith([&] { f.read(c.text); }, c.message, c.exitCode)) << c.what;
    }

    // No GA.DAT is written here, so the reader must stop on the missing file.
    GaFolder f;
    EXPECT_TRUE(stopsWith([&] { readGaDat(f.s, 2); },
                          "VALTO cannot open GA.DAT because it does not exist. This file is "
                          "mandatory for OP3 and OP4. This file is required for OP2 if the use of "
                          "user-defined initial strategies is specified in data table 2 in GA.DAT.",
                          -1));
}

// Unlike crossover, a mutation probability outside 0..1 only adds an error notice. Reading
// completes and 1.2 is kept as baseMutation.
TEST(GaSettingsReader, MutationProbabilityOutOfRangeIsShownAndReadingGoesOn) {
    GaFolder f;
    const GaSettings g = f.read(op2File("20 2", "8", "0.7 1.2"));
    ASSERT_EQ(f.ui.notices.size(), 1u);
    EXPECT_EQ(f.ui.notices[0],
              "VALTO Error Message: Mutation probability must be between 0 and 1 (data table 9 "
              "in GA.DAT). Make sure you have entered all the data tables in GA.DAT.");
    EXPECT_DOUBLE_EQ(g.baseMutation, 1.2);
}

}  // namespace
}  // namespace valto::test
