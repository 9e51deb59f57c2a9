#include "core/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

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

// A retired file is gone under its name and comes back as the next new file of its folder; the
// spares left at the end are deleted.
TEST(RewriteFile, ANewFileTakesTheInodeOfARetiredOne) {
    test::TempDir dir;
    const auto inode = [&](const std::string& name) {
        struct stat st {};
        return ::stat((dir / name).c_str(), &st) == 0 ? st.st_ino : 0;
    };
    rewriteFile(dir.str(), "MH000001.ATF", "first simulation\n");
    rewriteFile(dir.str(), "MR000001.ATF", "its rivers\n");
    const ino_t heads = inode("MH000001.ATF"), rivers = inode("MR000001.ATF");
    retireFile(dir.str(), "MH000001.ATF");
    retireFile(dir.str(), "MR000001.ATF");
    retireFile(dir.str(), "MD000001.ATF");  // never written: nothing happens
    EXPECT_FALSE(std::filesystem::exists(dir / "MH000001.ATF"));

    rewriteFile(dir.str(), "MH000002.ATF", "second\n");
    EXPECT_EQ(test::readText(dir / "MH000002.ATF"), "second\n");
    // A spare still holds its inode, so a file made anew could not have either number.
    const ino_t second = inode("MH000002.ATF");
    EXPECT_TRUE(second == heads || second == rivers) << second;

    deleteRetiredFiles(dir.str());
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"MH000002.ATF"});
}

}  // namespace
}  // namespace valto
