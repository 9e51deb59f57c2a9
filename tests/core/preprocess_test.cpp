#include "core/preprocess.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace valto {
namespace {

struct CommentCase {
    const char* in;
    const char* out;
};

TEST(StripComments, FollowsTheCommentRules) {
    const CommentCase cases[] = {
        // A comment between two numbers keeps the blanks on both sides.
        {"1 /* note */ 2", "1  2"},
        // A lone slash swallows everything up to the next star-slash, numbers included.
        {"1 / 2 3 */ 4", "1  4"},
        // Slash, star, slash is already a complete comment.
        {"5/*/6", "56"},
        {"7 /**/ 8", "7  8"},
        // Comments may run across lines; line ends outside them stay.
        {"a\n/* x\ny */b\n", "a\nb\n"},
        // A form feed becomes a line end.
        {"END\fEND", "END\nEND"},
        {"", ""},
    };
    for (const CommentCase& c : cases) {
        std::string out;
        ASSERT_TRUE(stripComments(c.in, out)) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
    std::string out;
    EXPECT_FALSE(stripComments("1 2 /* never closed", out));
    EXPECT_FALSE(stripComments("1 /", out));
}

TEST(Preprocess, WritesTheWorkingCopy) {
    test::SessionFixture f;
    test::writeText(f.data("stimuli.dat"), "3 /* QERN */ 1\fEND\n");
    preprocess(f.s, "STIMULI.DAT", "STIMULI.001");
    EXPECT_EQ(test::readText(f.work("STIMULI.001")), "3  1\nEND\n");
}

TEST(Preprocess, MissingInputAndUnclosedComment) {
    test::SessionFixture f;
    EXPECT_TRUE(test::stopsWith(
        [&] { preprocess(f.s, "STIMULI.DAT", "STIMULI.001"); },
        "VALTO cannot open STIMULI.DAT because it does not exist. This file is mandatory for OP3 "
        "and OP4. This file is required for OP2 if the use of user-defined initial strategies "
        "is specified in data table 2 in GA.DAT.",
        -1));
    test::writeText(f.data("RHS.DAT"), "1 2 /* open\n");
    // Message code -5: the file's text followed by a blank (no name is passed).
    try {
        preprocess(f.s, "RHS.DAT", "RHS.001");
        FAIL() << "no stop";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.exitCode, 0);
        EXPECT_EQ(stop.caption, "VALTO Error Message:");
        EXPECT_EQ(stop.text.rfind("An input file ends inside a comment", 0), 0u);
    }
}

}  // namespace
}  // namespace valto
