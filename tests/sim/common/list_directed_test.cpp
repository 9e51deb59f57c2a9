/*
 * Tests list-directed reads and the word reader for free-format control records. In list-directed
 * reads, repeat counts, nulls and a slash fill a request that may span lines, and each new read
 * starts on a fresh line. Errors name the file, line, item and value.
 */
#include "common/list_directed.h"

#include <gtest/gtest.h>

#include "common/word_reader.h"

namespace valto::sim {
namespace {

TEST(ListReadTest, RepeatsNullsSlashAndLineCrossing) {
    // 2*3.5 gives two values, and ",," is a null that keeps -1. The reals continue onto the second
    // line for 5e1.
    auto in = LineReader::fromString("1, 2*3.5 ,, 4\n 5e1 'a b' 6 /\nnext\n", "x.dat");
    ListRead read(in, "item 1");
    std::vector<double> v{-1, -1, -1, -1, -1, -1};
    read.reals(v, "value");
    // 1, 3.5, 3.5, null (keeps -1), 4, 50
    EXPECT_EQ(v, (std::vector<double>{1, 3.5, 3.5, -1, 4, 50}));
    EXPECT_EQ(read.text("name"), "a b");
    EXPECT_EQ(read.integer("n"), 6);
    // After the slash, every further value reads as null.
    EXPECT_FALSE(read.realOrNull("after slash"));
    EXPECT_TRUE(read.ended());
    // The rest of the last line is dropped: the next READ starts on the next line.
    ListRead next(in, "item 2");
    EXPECT_EQ(next.text("word"), "next");
}

TEST(ListReadTest, DropsTheRestOfTheLastLine) {
    auto in = LineReader::fromString("1 2 3\n4\n", "x.dat");
    // The first read takes 1 and drops 2 3, so the second read starts at 4.
    EXPECT_EQ(ListRead(in, "a").integer("n"), 1);
    EXPECT_EQ(ListRead(in, "b").integer("n"), 4);
}

TEST(ListReadTest, ErrorsNameTheValue) {
    auto in = LineReader::fromString("1 x\n", "bas.dat");
    ListRead read(in, "item 5");
    EXPECT_EQ(read.integer("IAPART"), 1);
    try {
        read.integer("ISTRT");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "file 'bas.dat', line 1, item 5 (ISTRT): expected an integer, found 'x'");
    }
    EXPECT_THROW(ListRead(in, "item 6").real("HNOFLO"), InputError);  // end of file
    auto dec = LineReader::fromString("2.5\n", "bas.dat");
    EXPECT_THROW(ListRead(dec, "item").integer("N"), InputError);
}

TEST(WordReaderTest, WordsQuotesAndMissingNumbersReadAsZero) {
    // The keyword is upper-cased, quotes keep blanks and commas, and a comma also separates words.
    WordReader w("  open/close 'my file.dat', 1.5 '(10F8.2, 2X)' 3 ", {"bcf.dat", 7, "HY"});
    EXPECT_EQ(w.keyword(), "OPEN/CLOSE");
    EXPECT_EQ(w.word(), "my file.dat");
    EXPECT_DOUBLE_EQ(w.real("CNSTNT"), 1.5);
    EXPECT_EQ(w.word(), "(10F8.2, 2X)");
    EXPECT_EQ(w.integer("IPRN"), 3);
    EXPECT_TRUE(w.atEnd());
    EXPECT_EQ(w.integer("missing"), 0);
    EXPECT_EQ(w.word(), "");
    WordReader bad("3*5", {"wel.dat", 2, "item 1"});
    EXPECT_THROW(bad.integer("MXWELL"), InputError);  // no repeat counts in words
}

}  // namespace
}  // namespace valto::sim
