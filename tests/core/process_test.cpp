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
        runProgram((program / "sim").string(), {"a;b"}, work.string(), {.stdinPath = "answer.dat"});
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

// The runner reports how a program ended; it never decides for the run.
TEST(RunProgram, ReportsSignalsStandardErrorAndTheTimeLimit) {
    test::TempDir root;
    auto script = [&](const std::string& name, const std::string& body) {
        test::writeText(root / name, "#!/bin/sh\n" + body);
        fs::permissions(root / name, fs::perms::owner_all);
        return (root / name).string();
    };

    const ProcessResult talker = runProgram(
        script("talker", "i=0\nwhile [ $i -lt 300 ]; do echo \"line $i\" >&2; i=$((i+1)); done\n"
                         "echo 'last words' >&2\nexit 2\n"),
        {}, root.str());
    ASSERT_TRUE(talker.started);
    EXPECT_EQ(talker.status, 2);
    EXPECT_EQ(talker.signal, 0);
    EXPECT_FALSE(talker.timedOut);
    // Only the tail is kept, starting at a line, ending with the last line.
    EXPECT_LE(talker.stderrTail.size(), 2000u);
    EXPECT_EQ(talker.stderrTail.rfind("last words"), talker.stderrTail.size() - 10);
    EXPECT_EQ(talker.stderrTail.rfind("line ", 0), 0u);

    const ProcessResult killed = runProgram(script("killed", "kill -SEGV $$\n"), {}, root.str());
    ASSERT_TRUE(killed.started);
    EXPECT_EQ(killed.signal, 11);
    EXPECT_EQ(killed.status, 128 + 11);

    // A program that hangs, with a child of its own that would outlive it.
    const ProcessResult hung = runProgram(
        script("hung", "sleep 30 &\necho $! > child.pid\necho started >&2\nsleep 30\n"), {},
        root.str(), {.timeLimitSeconds = 0.5});
    ASSERT_TRUE(hung.started);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.signal, 9);
    EXPECT_EQ(hung.stderrTail, "started");
    EXPECT_TRUE(test::processEnds(std::stoi(test::readText(root / "child.pid"))));

    // A program that closes its standard error and then hangs is ended all the same.
    const ProcessResult quiet =
        runProgram(script("quiet", "exec 2>&-\nsleep 30\n"), {}, root.str(),
                   {.timeLimitSeconds = 0.5});
    EXPECT_TRUE(quiet.timedOut);
}

}  // namespace
}  // namespace valto
