/*
 * Checks name-file parsing, file-type matching and path lookup in a folder. readNameFile reads a
 * LineReader line by line into entries and comments, and byUnit finds an entry by its unit. A bad
 * line raises InputError, whose message names the file, the line, the item, the field and what was
 * found. findInputFile and outputFilePath resolve names written with either separator, matching
 * folder and file names without regard to case where the test shows it.
 */
#include "common/name_file.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace valto::sim {
namespace {

TEST(NameFileTest, ParsesEntriesCommentsAndBlankLines) {
    // The text holds a comment, an entry, a blank line, an indented lower-case entry with a comma
    // after its type and a quoted name with a space, and a binary DATA entry, so only three
    // entries result.
    auto in = LineReader::fromString(
        "# a model\nLIST 6 out.lst\n\n  bas1, 1 'in put.bas'\nDATA(BINARY) 50 h.bin\n", "m.nam");
    NameFile nf = readNameFile(in);
    ASSERT_EQ(nf.entries.size(), 3u);
    EXPECT_EQ(nf.comments, (std::vector<std::string>{"# a model"}));
    // The type is upper-cased, the comma is taken as a separator and the quotes are stripped from
    // the file name.
    EXPECT_EQ(nf.entries[1].type, "BAS1");
    EXPECT_EQ(nf.entries[1].unit, 1);
    EXPECT_EQ(nf.entries[1].fileName, "in put.bas");
    EXPECT_EQ(nf.entries[1].line, 4);
    EXPECT_EQ(nf.byUnit(50)->type, "DATA(BINARY)");
    // An unknown unit gives a null pointer, not an error.
    EXPECT_EQ(nf.byUnit(7), nullptr);
}

TEST(NameFileTest, RejectsBadLines) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each message ends with what was found; a repeated unit also names the line where it was
    // first used.
    const Case cases[] = {
        {"LIST x out.lst\n",
         "file 'm.nam', line 1, file entry (Nunit): expected a non-negative unit number after the "
         "file type, "
         "found 'x'"},
        {"LIST 6\n",
         "file 'm.nam', line 1, file entry (Fname): expected a file name after the unit number, "
         "found "
         "the end of the line"},
        {"LIST 6 a\nBAS 6 b\n",
         "file 'm.nam', line 2, file entry (Nunit): expected a unit number not used before, found "
         "unit 6 again "
         "(first on line 1)"},
    };
    for (const auto& c : cases) {
        auto in = LineReader::fromString(c.text, "m.nam");
        try {
            readNameFile(in);
            // Reached only when no error was thrown.
            ADD_FAILURE() << c.text;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(NameFileTest, TypeMatchingAcceptsVersionSuffixes) {
    // A type matches when it equals the expected one in any case, or adds a suffix of digits only;
    // "BCFX" adds a letter and "BC" is too short.
    EXPECT_TRUE(typeMatches("BCF3", "BCF"));
    EXPECT_TRUE(typeMatches("bcf", "BCF"));
    EXPECT_TRUE(typeMatches("DE45", "DE"));
    EXPECT_FALSE(typeMatches("BCFX", "BCF"));
    EXPECT_FALSE(typeMatches("BC", "BCF"));
}

TEST(FileLookupTest, BothSeparatorsAndCaseInsensitiveFallback) {
    testing::TempFolder dir;
    dir.write("Sub/Model.BAS", "x");
    dir.write("exact.dat", "x");
    // The backslash works as a separator, and the result carries the case actually on disk.
    EXPECT_EQ(findInputFile(dir.path(), "sub\\model.bas"), dir.path() / "Sub" / "Model.BAS");
    EXPECT_EQ(findInputFile(dir.path(), "SUB/MODEL.bas"), dir.path() / "Sub" / "Model.BAS");
    EXPECT_EQ(findInputFile(dir.path(), "exact.dat"), dir.path() / "exact.dat");
    EXPECT_FALSE(findInputFile(dir.path(), "missing.dat"));
    EXPECT_FALSE(findInputFile(dir.path(), "sub"));  // a folder is not a file
    // The existing folder "Sub" is found regardless of case, while the file, which is not there
    // yet, keeps its name as written.
    EXPECT_EQ(outputFilePath(dir.path(), "SUB\\new.lst"), dir.path() / "Sub" / "new.lst");
    // An output replaces its twin written as is, in upper or in lower case; a name in mixed
    // case is not looked for (no scan of a folder full of archives), so it is made as written.
    dir.write("HEAD.$$$", "old");
    dir.write("Conv.$$$", "old");
    EXPECT_EQ(outputFilePath(dir.path(), "head.$$$"), dir.path() / "HEAD.$$$");
    EXPECT_EQ(outputFilePath(dir.path(), "conv.$$$"), dir.path() / "conv.$$$");
    // Input lookup, unlike output, does find the mixed-case file.
    EXPECT_EQ(findInputFile(dir.path(), "CONV.$$$"), dir.path() / "Conv.$$$");
}

}  // namespace
}  // namespace valto::sim
