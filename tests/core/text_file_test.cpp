#include "core/text_file.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace valto
