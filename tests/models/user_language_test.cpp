// The definition-file language of user-defined state variables: values extracted from output
// text, the files written, the messages, and random damage to definitions and outputs.
#include "models/user_language.h"

#include <gtest/gtest.h>

#include <random>

#include "support/test_support.h"

namespace valto {
namespace {

using test::readText;
using test::writeText;

struct Folder : test::SessionFixture {
    // The definition goes to userSVs.dat in the data folder and the output to out.txt in the work
    // folder, the two folders that retrieval reads.
    UserValueList run(const std::string& definition, const std::string& output = "") {
        writeText(data("userSVs.dat"), definition);
        writeText(work("out.txt"), output);
        return retrieveUserDefinedOutput(s.folders.data, s.folders.work);
    }
};

// Printed arrays as the flow model prints them: a header of column numbers per block of
// columns, each row headed by its number.
constexpr const char* kOneBlock =
    " HEAD IN LAYER 1\n"
    "      1  2  3\n"
    " 1  1.0 2.0 3.0\n"
    " 2  4.0 5.0 6.0\n";
// This is the same array as kOneBlock, printed in two column blocks. A zone maximum must read both
// blocks to find 6 at row 2, column 3.
constexpr const char* kTwoBlocks =
    " HEAD IN LAYER 1\n"
    "      1  2\n"
    " 1  1.0 2.0\n"
    " 2  4.0 5.0\n"
    "\n"
    "      3\n"
    " 1  3.0\n"
    " 2  6.0\n";
// With kOneBlock, the cells of code 1 hold 1, 3, 5 and 6, which sum to 15; the cells of code 0
// hold 2 and 4, which sum to 6. These are the zone results expected below.
constexpr const char* kDomain = "1\n1 0 1\n0 1 1\n";  // layer 1; the zone is code 1

// Some cases worked through. C1_5 on " 12 7 " covers " 12 7", and the 7 touches the range end, so
// only 12 counts; C1_6 also takes the blank after 7, giving 19. ABSmax of -7.9 and 3.2 gives 7.
// For a code that is absent from the map, Max gives -1.0e38 and ABSmax gives 0.
TEST(UserLanguage, ExtractsValues) {
    struct Case {
        const char* what;
        const char* output;
        const char* definition;
        UserValueList expected;
    } cases[] = {
        {"k-th word", "a 1.5 2.5\n", "<out.txt\nO x\nD 3\n", {{"x", 2.5f}}},
        {"S combines two values into one", "3 4\n", "<out.txt\nO x\nS 2\nD 1\nD 1\n", {{"x", 7}}},
        {"without S each value is stored",
         "3 4\n",
         "<out.txt\nO x\nD 1\nD 1\n",
         {{"x", 3}, {"x", 4}}},
        {"S resets at the next variable",
         "3 4 5\n",
         "<out.txt\nO x\nS 2\nD 1\nD 1\nO y\nD 1\n",
         {{"x", 7}, {"y", 5}}},
        // A column sum adds to the accumulator without counting as one of the S values.
        {"column sum inside S",
         "head\n 12 7 \n5 6\n",
         "<out.txt\nO x\nS 2\n+ 1\nC1_5\nD 1\nD 1\n",
         {{"x", 12 + 5 + 6}}},
        {"number cut by the range end",
         "head\n 12 7 \n",
         "<out.txt\nO x\n+ 1\nC1_5\n",
         {{"x", 12}}},
        {"number ended by a blank", "head\n 12 7 \n", "<out.txt\nO x\n+ 1\nC1_6\n", {{"x", 19}}},
        {"commas separate", "h\n1,2,3,\n", "<out.txt\nO x\n+ 1\nc1_6\n", {{"x", 6}}},
        // The line end joins the last number of a line to the next: "4\n5" reads as 4.
        {"line end is part of a number",
         "h\n  3.5  4\n5 \n",
         "<out.txt\nO x\n+ 1\nC1_11\n",
         {{"x", 7.5}}},
        {"+ skips lines", "one\ntwo\n 8 \n", "<out.txt\nO x\n+ 2\nC1_3\n", {{"x", 8}}},
        {"N after a keyword reads on from it",
         "rate: 12 5\n",
         "<out.txt\nO x\n'rate:'\nN1_4\n",
         {{"x", 12}}},
        {"keyword then word",
         "x 1\nTOTAL OUT = 9.5\n",
         "<out.txt\nO x\n'TOTAL OUT ='\nD 1\n",
         {{"x", 9.5}}},
        {"one-letter keyword", "a b c 4\n", "<out.txt\nO x\n'c'\nD 1\n", {{"x", 4}}},
        // The first mismatch is not compared again: "aab" hides "ab", "cab" does not.
        {"keyword after another letter", "aab 1 cab 2\n", "<out.txt\nO x\n'ab'\nD 1\n", {{"x", 2}}},
        {"comments and empty lines", "7\n", "# note\n\n<out.txt\n# more\nO x\n\nD 1\n", {{"x", 7}}},
        {"byte-order mark and CRLF line ends",
         "7\r\n8\r\n",
         "\xEF\xBB\xBF<out.txt\r\nO x\r\n\r\n'7'\r\nD 1\r\n",
         {{"x", 8}}},
        {"two output files",
         "5\n",
         "<out.txt\nO x\nD 1\n<out.txt\nO y\nD 1\n",
         {{"x", 5}, {"y", 5}}},
        {"value rounded to single precision",
         "0.1234567891\n",
         "<out.txt\nO x\nD 1\n",
         {{"x", 0.1234567891f}}},
        {"zone sum",
         kOneBlock,
         "<out.txt\nO z\n'LAYER'\n+ 1\nZone_RCmap_1_2_3_dom.txt_0_1_Sum_0_1\n",
         {{"z", 15}}},
        {"zone words in lower case",
         kOneBlock,
         "<out.txt\nO z\n'LAYER'\n+ 1\nzone rcmap 1 2 3 dom.txt 0 1 sum 0 1\n",
         {{"z", 15}}},
        {"zone max over two column blocks",
         kTwoBlocks,
         "<out.txt\nO z\n'LAYER'\n+ 1\nZone RCmap 1 2 3 dom.txt 0 1 Max 0 1\n",
         {{"z", 6}}},
        {"zone of an absent code: Max",
         kOneBlock,
         "<out.txt\nO z\n'LAYER'\n+ 1\nZone RCmap 1 2 3 dom.txt 0 9 Max 0 1\n",
         {{"z", -1.0e38f}}},
        {"zone of an absent code: ABSmax",
         kOneBlock,
         "<out.txt\nO z\n'LAYER'\n+ 1\nZone RCmap 1 2 3 dom.txt 0 9 ABSmax 0 1\n",
         {{"z", 0}}},
        {"ABSmax drops the fraction",
         "x\n      1  2\n 1  -7.9 3.2\n",
         "<out.txt\nO z\n+ 1\nZone RCmap 1 1 2 dom11.txt 1 1 ABSmax 0 1\n",
         {{"z", 7}}},
        {"two zone sums stored on their own",
         kOneBlock,
         "<out.txt\nO z\n'LAYER'\n+ 1\nZone RCmap 1 2 3 dom.txt 0 1 Sum 0 1\n<out.txt\nO w\n"
         "'LAYER'\n+ 1\nZone RCmap 1 2 3 dom.txt 0 0 Sum 0 1\n",
         {{"z", 15}, {"w", 6}}},
        // Option 1 applies the map to every layer; the second layer follows one skipped line.
        {"zone over two layers",
         "x\n      1  2\n 1  1 2\n-- layer 2\n      1  2\n 1  10 20\n",
         "<out.txt\nO z\n+ 1\nZone RCmap 2 1 2 dom1.txt 1 1 Sum 2 1\n",
         {{"z", 11}}},
    };
    // Every case gets a fresh Folder holding all three domain files, so any definition can name
    // any of them.
    for (const Case& c : cases) {
        Folder f;
        writeText(f.data("dom.txt"), kDomain);
        writeText(f.data("dom1.txt"), "1\n1 0\n");
        writeText(f.data("dom11.txt"), "1\n1 1\n");
        const UserValueList got = f.run(c.definition, c.output);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name) << c.what;
            // Exact float equality holds because values are kept in single precision, and the
            // expected values are written as floats to match.
            EXPECT_EQ(got[i].value, c.expected[i].value) << c.what;
        }
    }
}

TEST(UserLanguage, WritesResultFilesAndTheValueList) {
    Folder f;
    const UserValueList got =
        f.run(">res.txt\n<out.txt\nO RiverOut\nD 1\nO b\nD 2\n", "1734.5 x -2\n");
    // Each line is the name right-aligned in 25 columns, then the value right-aligned in 16
    // columns, then a blank. For example, 17 blanks plus "RiverOut" makes 25, and 10 blanks plus
    // "1734.5" makes 16.
    const std::string expected = std::string(17, ' ') + "RiverOut" + std::string(10, ' ') +
                                 "1734.5 \n" + std::string(24, ' ') + "b" + std::string(14, ' ') +
                                 "-2 \n";
    EXPECT_EQ(readText(f.work("res.txt")), expected);
    EXPECT_EQ(readText(f.work("userSVs.out")), expected);
    // Lookup by name ignores case ("riverout" finds RiverOut). An unknown name stops with exit
    // code 0.
    EXPECT_EQ(userValueByName(got, "riverout"), 1734.5f);
    EXPECT_TRUE(test::stopsWith([&] { userValueByName(got, "c"); },
                                "VALTO can not find the value of user defined variable: c", 0));
}

TEST(UserLanguage, Messages) {
    const std::string longName(52, 'n');
    struct Case {
        std::string definition;
        const char* output;
        std::string message;
        // exitCode defaults to 0, which every case here relies on.
        int exitCode = 0;
    } cases[] = {
        {"", "", "userSVs.dat is not completed. Some variable definition is not defined."},
        {"# only a comment\n", "",
         "userSVs.dat is not completed. Some variable definition is "
         "not defined."},
        {"<out.txt\nO a\nD 1\nO b\n", "1",
         "userSVs.dat is not completed. Some variable "
         "definition is not defined."},
        {"O a\nO b\n", "", "The previous data reading is not completed!"},
        {"X 1\n", "", "Wrong format in userSVs.dat"},
        {" O a\n", "", "Wrong format in userSVs.dat"},
        {">USERSVS.OUT\n", "",
         "You can not use userSVs.out as the output file name, it is a reserved."},
        {"<out.txt\nO a\n'missing'\n", "text",
         "Could not find the keyword defined in variable a in file: userSVs.dat"},
        {"<out.txt\nO a\n'ab'\n", "aab",
         "Could not find the keyword defined in variable a in "
         "file: userSVs.dat"},
        {"<out.txt\nO a\nC1_3\n", "1 2", "The C?_? format require '+' to be performed first."},
        {"<out.txt\nO a\n'x'\nC1_3\n", "x1 2",
         "The C?_? format require '+' to be performed "
         "first."},
        {"<out.txt\nO a\nN1\n", "1 2",
         "You forgot to enter the ending column number in defining variable: a."},
        {"<out.txt\nO a\nN1_\n", "1 2",
         "You forgot to enter the ending column number in defining variable: a."},
        {"<out.txt\nO a\nN1_9\n", "1 2", "No data or Error occurs in GetTotalFromFile()."},
        {"<out.txt\nO a\nN5_6\n", "1 2", "No data or Error occurs in GetTotalFromFile()."},
        {"<out.txt\nO a\nN1_40\n", "12345678901234567890123456789012 ",
         "Too big number needs to be processed"},
        {"<out.txt\nO a\nD 3\n", "1 2",
         "Error occurs while reading data in the 'd/D' operation of the user-defined output "
         "retrieving procedure."},
        {"<out.txt\nO a\nD 1\n", "abc",
         "Error occurs while reading data in the 'd/D' operation of the user-defined output "
         "retrieving procedure."},
        {"<out.txt\nO a\nN1_4\n", "nan ",
         "Name and Value does not match in the user defined variable list."},
        {"<out.txt\nO a\nZ\n", "", "Wrong Zone operator is specified in defining a"},
        {"<out.txt\nO a\nZones RCmap\n", "", "Wrong operator is specified in defining a"},
        {"<out.txt\nO a\nZone map 1\n", "", "Wrong Zone type is specified in defining a"},
        {"<out.txt\nO a\nZone RCmap 1 2 3 dom.txt 0 1 Sum 0\n", "",
         "Wrong operator is specified in defining a"},
        // An underscore in the domain file name splits it into two words.
        {"<out.txt\nO a\nZone RCmap 1 2 3 my_dom.txt 0 1 Sum 0 1\n", "",
         "Wrong operator is specified in defining a"},
        {"<out.txt\nO a\nZone RCmap 1 2 3 dom.txt 3 1 Sum 0 1\n", "",
         "Wrong Option used in the user defined zone state variable."},
        {"<out.txt\nO a\nZone RCmap 1 2 3 empty.txt 0 1 Sum 0 1\n", "",
         "Not enough data in domain file:empty.txt for the user defined variable:a"},
        {"<out.txt\nO a\nZone RCmap 1 2 3 dom.txt 0 1 Sum 0 1\n", "\n\n",
         "Wrong data was retrieved for a"},
        {"<out.txt\nO a\nZone RCmap 1 2 3 dom.txt 0 1 Sum 0 1\n", "    2 3\n",
         "Wrong data was retrieved for a"},
        {"<out.txt\nO a\nZone RCmap 1 2 3 dom.txt 0 1 Sum 0 1\n", "  1 2 3\n 1 1.0 x 3\n",
         "Error occurs reading data in the 'Zone' operation of the user-defined output "
         "retrieving procedure."},
        {"<out.txt\nO a\nZone RCmap 1 2 3 dom.txt 0 1 Avg 0 1\n", kOneBlock + 17,
         "Wrong operator is specified in defining a"},
        // Where the language leaves a line open, the message names the line and the reason.
        {"O a\nD 1\n", "",
         "Wrong format in userSVs.dat, line 2: no output file is open (a \"<\" line must come "
         "first)"},
        {"<out.txt\nO " + longName + "\nD 1\n", "1",
         "Wrong format in userSVs.dat, line 2: the name \"" + longName +
             "\" is longer than 51 characters"},
        // A piece of a line longer than 299 characters is a line of its own.
        {"<out.txt\nO a\n#" + std::string(298, '-') + "S 1\nS two\n", "",
         "Wrong format in userSVs.dat, line 4: an integer must follow \"S\""},
        {"<out.txt\nO a\nS two\n", "",
         "Wrong format in userSVs.dat, line 3: an integer must follow \"S\""},
        {"<out.txt\nO a\nN5_2\n", "1 2",
         "Wrong format in userSVs.dat, line 3: the columns must be written as the letter, the "
         "start column, \"_\" and an end column not before the start column"},
        {"<../out.txt\n", "",
         "Wrong format in userSVs.dat, line 1: \"../out.txt\" is not the "
         "name of a file of the folder"},
        {"<out.txt\nO a\nZone RCmap 2 2 3 dom3.txt 0 1 Sum 0 1\n", "",
         "Layer 3 of domain file dom3.txt is not a layer of the zone (1 to 2) of the user "
         "defined variable a."},
    };
    for (const Case& c : cases) {
        Folder f;
        writeText(f.data("dom.txt"), kDomain);
        writeText(f.data("dom3.txt"), "3\n1 1 1\n1 1 1\n");
        writeText(f.data("empty.txt"), "");
        EXPECT_TRUE(test::stopsWith([&] { f.run(c.definition, c.output); }, c.message, c.exitCode))
            << c.definition;
    }
}

TEST(UserLanguage, RunLogNamesTheLineAndTheVariable) {
    Folder f;
    f.s.log.open(f.s.folders.work);
    writeText(f.data("userSVs.dat"), "<out.txt\nO a\nD 1\nO flow\n\n'missing'\n");
    writeText(f.work("out.txt"), "1 2\n");
    EXPECT_TRUE(test::stopsWith(
        [&] {
            // The log is passed as the fourth argument. Only then does the stop also write a line
            // to Msg.$$$ naming the file line and the variable.
            retrieveUserDefinedOutput(f.s.folders.data, f.s.folders.work, "userSVs.dat", &f.s.log);
        },
        "Could not find the keyword defined in variable flow in file: userSVs.dat", 0));
    f.s.log.flush();
    EXPECT_NE(readText(f.work("Msg.$$$"))
                  .find("\n !!! userSVs.dat, line 6 (variable flow): Could not find the keyword "
                        "defined in variable flow in file: userSVs.dat\n"),
              std::string::npos);
}

TEST(UserLanguage, FilesThatCannotBeOpened) {
    Folder f;
    // These failures exit with code 1 and name the full path. The definition and domain files are
    // looked for in the data folder, and the output file in the work folder.
    EXPECT_TRUE(
        test::stopsWith([&] { retrieveUserDefinedOutput(f.s.folders.data, f.s.folders.work); },
                        "Cannot open " + f.data("userSVs.dat").string() + ".", 1));
    EXPECT_TRUE(test::stopsWith([&] { f.run("<none.txt\n"); },
                                "Cannot open " + f.work("none.txt").string() + ".", 1));
    EXPECT_TRUE(
        test::stopsWith([&] { f.run("<out.txt\nO a\nZone RCmap 1 1 1 nodom.txt 0 1 Sum 0 1\n"); },
                        "Cannot open " + f.data("nodom.txt").string() + ".", 1));
}

// Random damage to a definition and its output: every pass ends with a value list or a stop,
// never with a crash, another exception or a hang.
TEST(UserLanguage, SurvivesDamagedDefinitionsAndOutputs) {
    // The definition exercises S, a keyword, +, Zone, D, N and C, so damage can strike each kind
    // of statement.
    const std::string definition =
        "# totals\n>res.txt\n<out.txt\nO a\nS 2\n'LAYER'\n+ 1\n"
        "Zone RCmap 1 2 3 dom.txt 0 1 Sum 0 1\nD 1\nO b\n'TOTAL'\nN2_9\nO c\n+ 1\nC1_5\n";
    const std::string output = std::string(kOneBlock) + " 7\nTOTAL 1.5 2.5\nnext\n 3 4 \n";
    // The brace-initialised array has no terminator added, so '\0' is an explicit member and can
    // be written into the text.
    const char pieces[] = {'<', '>',  'O', 'S', '\'', '+', 'C', 'N', 'D', 'Z', '_',
                           ' ', '\n', '1', '9', '0',  '-', 'x', '.', ',', '\0'};
    // A fixed seed makes the 400 passes the same on every run, so a failure can be reproduced.
    std::mt19937 rng(20261215);
    auto damage = [&](std::string text) {
        // Each text gets 1 to 3 edits: cut at a point, replace one character, erase 1 to 8
        // characters, or duplicate 1 to 12 characters in place.
        const int edits = 1 + static_cast<int>(rng() % 3);
        // The !text.empty() guard is needed, because once a cut empties the text, rng() %
        // text.size() would divide by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 4) {
                case 0:
                    text.resize(at);
                    break;
                case 1:
                    text[at] = pieces[rng() % sizeof pieces];
                    break;
                case 2:
                    text.erase(at, 1 + rng() % 8);
                    break;
                default:
                    text.insert(at, text.substr(at, 1 + rng() % 12));
                    break;
            }
        }
        return text;
    };
    Folder f;
    writeText(f.data("dom.txt"), kDomain);
    int completed = 0;
    for (int i = 0; i < 400; ++i) {
        // Every third pass damages the output as well; the other passes vary only the definition.
        const bool both = i % 3 == 0;
        const std::string d = damage(definition);
        const std::string o = both ? damage(output) : output;
        // Stop and AllocationFailure are accepted ways to end a pass. Any other std::exception
        // fails the test and prints both inputs so the pass can be repeated.
        try {
            f.run(d, o);
            ++completed;
        } catch (const Stop&) {
        } catch (const AllocationFailure&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n--- definition\n" << d << "\n--- output\n" << o;
        }
    }
    // The damage leaves some inputs valid; a reader that refused everything would be suspect.
    EXPECT_GT(completed, 0);
}

}  // namespace
}  // namespace valto
