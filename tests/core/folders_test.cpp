#include "core/folders.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

TEST(SetDataFolder, CreatesSoworkOnceAndLoadsTheConfiguration) {
    test::TempDir root;
    fs::create_directories(root / "program");
    fs::create_directories(root / "model");
    test::RecordingFrontEnd ui;
    Session s(ui);
    s.folders.program = (root / "program").string();
    setDataFolder(s, (root / "model").string());
    EXPECT_TRUE(s.folders.dataSet);
    EXPECT_TRUE(fs::is_directory(root / "model" / "SOWORK"));
    EXPECT_EQ(s.folders.work, (root / "model" / "SOWORK").string());
    EXPECT_EQ(s.config.volumeBalanceError, 1.0);  // built-in defaults without VALTO.cfg
    test::writeText(root / "model" / "SOWORK" / "keep.txt", "x");
    setDataFolder(s, (root / "model").string());
    EXPECT_TRUE(fs::exists(root / "model" / "SOWORK" / "keep.txt"));
}

TEST(SetDataFolder, FolderThatCannotBeEntered) {
    test::SessionFixture f;
    f.s.folders.dataSet = false;
    const std::string missing = (f.root / "nowhere").string();
    EXPECT_TRUE(test::stopsWith([&] { setDataFolder(f.s, missing); },
                                "VALTO cannot open the data folder: " + missing, 0));
    EXPECT_FALSE(f.s.folders.dataSet);
    // A data folder whose SOWORK cannot be made (a file of that name is in the way).
    fs::create_directories(f.root / "blocked");
    test::writeText(f.root / "blocked" / "SOWORK", "");
    EXPECT_TRUE(test::stopsWith(
        [&] { setDataFolder(f.s, (f.root / "blocked").string()); },
        "VALTO cannot open or create the work folder below the data folder: SOWORK", 0));
    // A path longer than the platform allows ends with the same clear message.
    const std::string tooLong = f.root.str() + "/" + std::string(5000, 'a');
    EXPECT_THROW(setDataFolder(f.s, tooLong), Stop);
}

TEST(FileOperations, CaseInsensitiveNamesAndCopies) {
    test::TempDir dir;
    test::writeText(dir / "Objectives.DAT", "objectives");
    EXPECT_TRUE(fileExists(dir.str(), "OBJECTIVES.DAT"));
    EXPECT_TRUE(fileExists(dir.str(), "objectives.dat"));
    EXPECT_EQ(joinPath(dir.str(), "objectives.DAT"), dir.str() + "/Objectives.DAT");
    EXPECT_FALSE(fileExists(dir.str(), "RHS.DAT"));

    // Copy with a missing source returns false and leaves the target.
    test::writeText(dir / "target.txt", "old");
    EXPECT_FALSE(copyFile(dir.str(), "missing.txt", dir.str(), "target.txt"));
    EXPECT_EQ(test::readText(dir / "target.txt"), "old");
    EXPECT_TRUE(copyFile(dir.str(), "OBJECTIVES.dat", dir.str(), "target.txt"));
    EXPECT_EQ(test::readText(dir / "target.txt"), "objectives");

    deleteFile(dir.str(), "TARGET.TXT");
    EXPECT_FALSE(fs::exists(dir / "target.txt"));
    deleteFile(dir.str(), "TARGET.TXT");  // no message when it does not exist

    EXPECT_TRUE(test::stopsWith([&] { openOrStop(dir.str(), "none.txt", "rt"); },
                                "Cannot open " + dir.str() + "/none.txt.", 1));
}

// Lookups of names that are not there must not read a large folder again and again (a run
// keeps thousands of archives), and the listing must follow entries that come and go behind
// the engine's back, as a simulator's outputs do.
TEST(FileOperations, MissingNamesInALargeFolderAreAnsweredFromItsListing) {
    test::TempDir dir;
    for (int i = 0; i < 10000; ++i)
        std::ofstream(dir / ("MH" + std::to_string(100000 + i) + ".ATF")) << i;
    const long long before = folderScans();
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(fileExists(dir.str(), "head" + std::to_string(i) + ".$$$"));
        deleteFile(dir.str(), "CONV.$$$");
    }
    EXPECT_LE(folderScans() - before, 1);

    // Created, renamed and removed by someone else, in another letter case.
    test::writeText(dir / "conv.$$$", "1 0.1\n");
    EXPECT_TRUE(fileExists(dir.str(), "CONV.$$$"));
    fs::rename(dir / "conv.$$$", dir / "Conv.$$$");
    EXPECT_EQ(joinPath(dir.str(), "CONV.$$$"), dir.str() + "/Conv.$$$");
    fs::remove(dir / "Conv.$$$");
    EXPECT_FALSE(fileExists(dir.str(), "CONV.$$$"));
    EXPECT_EQ(joinPath(dir.str(), "CONV.$$$"), dir.str() + "/CONV.$$$");
    EXPECT_LE(folderScans() - before, 1);
}

// A subfolder's listing is not kept past its parent's move: the path then names a new folder.
TEST(FileOperations, ListingsFollowAFolderReplacedThroughItsParent) {
    test::TempDir dir;
    const fs::path work = dir / "SOWORK", sub = work / "OP2";
    fs::create_directories(sub);
    test::writeText(sub / "Old.$$$", "1");
    EXPECT_EQ(joinPath(sub.string(), "OLD.$$$"), sub.string() + "/Old.$$$");
    fs::rename(work, dir / "Previous_run");
    fs::create_directories(sub);
    test::writeText(sub / "New.$$$", "2");
    EXPECT_EQ(joinPath(sub.string(), "OLD.$$$"), sub.string() + "/OLD.$$$");
    EXPECT_FALSE(fileExists(sub.string(), "OLD.$$$"));
    EXPECT_EQ(joinPath(sub.string(), "NEW.$$$"), sub.string() + "/New.$$$");
    // The moved folder's own changes no longer reach the new folder's listing.
    test::writeText(dir / "Previous_run" / "OP2" / "Late.$$$", "3");
    EXPECT_FALSE(fileExists(sub.string(), "LATE.$$$"));
}

TEST(FileOperations, Wildcards) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "anything", true},
        {"*.*", "a.b", true},
        {"MH*.ATF", "mh000001.atf", true},
        {"MH*.ATF", "MR000001.ATF", false},
        {"STIR_*Subset*.*", "STIR_RankSubset3.$$$", true},
        {"STIR_???.$$$", "STIR_001.$$$", true},
        {"STIR_???.$$$", "STIR_0001.$$$", false},
        {"modfl*.*", "MODFLW96.DAT", true},
        {"*.001", "stimuli.001", true},
        {"*.001", "stimuli.0011", false},
        {"a*b*c", "abxbc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileOperations, MatchingDeleteMoveAndCopy) {
    test::TempDir dir;
    for (const char* name : {"MH000001.ATF", "MH000002.ATF", "MR000001.ATF", "keep.txt"})
        test::writeText(dir / name, name);
    fs::create_directories(dir / "OP2");
    test::writeText(dir / "OP2" / "inner.txt", "inner");

    EXPECT_EQ(copyMatching(dir.str(), "MH*.ATF", (dir / "copies").string(), "run"), 2);
    EXPECT_TRUE(fs::exists(dir / "copies" / "run_MH000001.ATF"));
    EXPECT_TRUE(fs::exists(dir / "MH000001.ATF"));

    test::writeText(dir / "archive" / "MR000001.ATF", "older");
    EXPECT_EQ(moveMatching(dir.str(), "MR*.ATF", (dir / "archive").string(), ""), 1);
    EXPECT_EQ(test::readText(dir / "archive" / "MR000001.ATF"), "MR000001.ATF");
    EXPECT_FALSE(fs::exists(dir / "MR000001.ATF"));

    // A moved entry may be a folder.
    EXPECT_EQ(moveMatching(dir.str(), "OP2", (dir / "Previous_run").string(), ""), 1);
    EXPECT_EQ(test::readText(dir / "Previous_run" / "OP2" / "inner.txt"), "inner");

    EXPECT_EQ(deleteMatching(dir.str(), "mh*.atf"), 2);
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));
}

}  // namespace
}  // namespace valto
