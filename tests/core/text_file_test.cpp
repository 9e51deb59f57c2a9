#include "core/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/file_rewrite.h"

#include "support/test_support.h"

namespace valto {
namespace {

TEST(File, AFailedWriteStopsWithTheFileName) {
    // /dev/full refuses every write as a full disk does.
    File full = File::open("/dev/full", "wt");
    ASSERT_TRUE(full);
    EXPECT_TRUE(test::stopsWith(
        [&] {
            for (int i = 0; i < 100000; ++i) full.printf("%d\n", i);
            full.close();
        },
        "Cannot write /dev/full. The disk may be full or the file may be read-only.", 1));
}

TEST(File, TextModeLetterIsIgnored) {
    test::TempDir dir;
    {
        File f = File::open((dir / "a.txt").string(), "wt");
        ASSERT_TRUE(f);
        f.printf("%5.2f|%s", 1.5, "x");
        f.close();
    }
    File a = File::open((dir / "a.txt").string(), "at");
    a.printf("+");
    a.close();
    EXPECT_EQ(test::readText(dir / "a.txt"), " 1.50|x+");
}

// A file written anew over a longer, a shorter and a linked one holds exactly the new bytes,
// and a second name of a linked file (a model file linked into a worker folder) keeps the old.
TEST(RewriteFile, LeavesExactlyTheNewBytesAndNeverWritesThroughALink) {
    test::TempDir dir;
    rewriteFile(dir.str(), "a.txt", "a longer first text\n");
    rewriteFile(dir.str(), "a.txt", "short\n");
    EXPECT_EQ(test::readText(dir / "a.txt"), "short\n");
    rewriteFile(dir.str(), "a.txt", "longer than short\n");
    EXPECT_EQ(test::readText(dir / "a.txt"), "longer than short\n");

    ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
    rewriteFile(dir.str(), "b.txt", "new\n");
    EXPECT_EQ(test::readText(dir / "b.txt"), "new\n");
    EXPECT_EQ(test::readText(dir / "a.txt"), "longer than short\n");
}

}  // namespace
}  // namespace valto
