#include "core/process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

TEST(RunProgram, StartsInTheGivenFolderWithStandardInputAndNoShell) {
    test::TempDir root;
    // Folder names that a shell would split or act on.
    const fs::path program = root / "prog dir";
    const fs::path work = root / "work 'x'; touch HACKED";
    fs::create_directories(program);
    fs::create_directories(work);
    test::writeText(program / "sim", "#!/bin/sh\nread name\necho \"$name\" > \"out $1.txt\"\npwd >> \"out $1.txt\"\nexit 3\n");
    fs::permissions(program / "sim", fs::perms::owner_all);
    test::writeText(work / "answer.dat", "modfname.nam");

    const std::string before = fs::current_path().string();
    const ProcessResult r =
        runProgram((program / "sim").string(), {"a;b"}, work.string(), "answer.dat");
    EXPECT_EQ(fs::current_path().string(), before);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(test::readText(work / "out a;b.txt"), "modfname.nam\n" + work.string() + "\n");
    EXPECT_FALSE(fs::exists(work / "HACKED"));
    EXPECT_FALSE(fs::exists(root / "HACKED"));
}

TEST(RunProgram, AProgramThatCannotStart) {
    test::TempDir root;
    const ProcessResult missing = runProgram((root / "absent").string(), {}, root.str());
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
    test::writeText(root / "noexec", "#!/bin/sh\nexit 0\n");
    const ProcessResult noRunBit = runProgram((root / "noexec").string(), {}, root.str());
    EXPECT_FALSE(noRunBit.started);
    EXPECT_EQ(noRunBit.commandLine, (root / "noexec").string());
}

}  // namespace
}  // namespace valto
