/*
 * Tests the start and end housekeeping steps on a work folder filled with named files.
 * prepareWorkFolder follows KeepPreviousRuns and stirCreationFlag: it empties the folder, replaces
 * a single Previous_run, or moves the run into the next free numbered Previous_run folder up to
 * five. It leaves everything in place when the flag is 2. housekeepingEnd deletes scratch files,
 * keeps MODFLOW files, working copies and inputs only when asked, and archives the rest into a
 * folder named for OP. Each case compares the full set of relative file paths, so any stray or
 * missing file fails it.
 */
#include "engine/housekeeping.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/run_steps.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using Files = std::set<std::string>;

// Collects every regular file below folder, recursively, as a path relative to it with forward
// slashes, so expected sets can be written as "OP2/HO.OUT". Folders themselves are not listed, so
// an empty folder leaves no trace here.
Files filesBelow(const fs::path& folder) {
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), folder).generic_string());
    return files;
}

// Each file's content is its own name. Paths such as OP2/Subset#1/Best Strategy/b.wel rely on
// writeText creating the folders in between.
void makeFiles(const fs::path& folder, const Files& files) {
    for (const std::string& f : files) test::writeText(folder / f, f);
}

TEST(HousekeepingTest, StartStepKeepsPreviousRunsAsTheOptionSays) {
    // Keep 0 removes everything except OP1's contents. Keep 1 drops the old Previous_run contents
    // and moves the root files and OP folders into it, leaving Previous_run1 alone. Keep 2 uses
    // Previous_run4, the first number with no folder. STIMULI.001 and msg.$$$ are not carried
    // along, and flag 2 changes nothing.
    const struct {
        const char* what;
        int keep;
        int stirCreation;
        Files before, after;
    } cases[] = {
        {"keep 0 empties the root and the OP2, OP3 and Best Strategy trees",
         0,
         1,
         {"STIR.OUT", "MASTER.001", "msg.$$$", "OP2/HO.OUT", "OP2/Best Strategy/a.wel",
          "OP2/Subset#1/Best Strategy/b.wel", "OP3/x.$$$", "Best Strategy/c.wel", "OP1/STIR.OUT"},
         {"OP1/STIR.OUT"}},
        {"keep 1 holds only the last run in Previous_run",
         1,
         1,
         {"STIR.OUT", "STIMULI.001", "OP1/STIR.OUT", "OP2/HO.OUT", "Previous_run/old.OUT",
          "Previous_run/OP2/old.OUT", "Previous_run1/p.OUT"},
         {"Previous_run/STIR.OUT", "Previous_run/OP1/STIR.OUT", "Previous_run/OP2/HO.OUT",
          "Previous_run1/p.OUT"}},
        {"keep 2 moves the run into the first free Previous_run folder",
         2,
         1,
         {"STIR.OUT", "msg.$$$", "OP1/STIR.OUT", "Previous_run1/a", "Previous_run2/b",
          "Previous_run3/c"},
         {"Previous_run4/STIR.OUT", "Previous_run4/OP1/STIR.OUT", "Previous_run1/a",
          "Previous_run2/b", "Previous_run3/c"}},
        {"STIR creation flag 2 leaves the work folder alone",
         0,
         2,
         {"STIR.OUT", "MASTER.001", "OP2/HO.OUT"},
         {"STIR.OUT", "MASTER.001", "OP2/HO.OUT"}},
    };
    for (const auto& c : cases) {
        test::SessionFixture f;
        const fs::path work = f.s.folders.work;
        makeFiles(work, c.before);
        f.s.problem.master.KeepPreviousRuns = c.keep;
        f.s.problem.master.stirCreationFlag = c.stirCreation;
        prepareWorkFolder(f.s);
        EXPECT_EQ(filesBelow(work), c.after) << c.what;
        // A Previous_run folder must never be left behind empty. filesBelow cannot see empty
        // folders, so this is checked on its own.
        EXPECT_FALSE(fs::exists(work / "Previous_run") && fs::is_empty(work / "Previous_run"))
            << c.what;
    }
}

// Previous_run1 to Previous_run5 all exist, so with keep 2 no free number remains and the step
// stops with the five-run message.
TEST(HousekeepingTest, SixthPreviousRunStops) {
    test::SessionFixture f;
    for (int k = 1; k <= 5; ++k)
        makeFiles(f.s.folders.work, {"Previous_run" + std::to_string(k) + "/x"});
    f.s.problem.master.KeepPreviousRuns = 2;
    EXPECT_TRUE(test::stopsWith(
        [&] { prepareWorkFolder(f.s); },
        "You cannot save more than five runs as specified in data table 4 in MASTER.DAT "
        "(KeepPreviousRuns flag). If you wish to continue saving the previous runs, rename the "
        "SOWORK folder and restart VALTO.",
        0));
}

TEST(HousekeepingTest, StartStepNeedsMasterDat) {
    test::SessionFixture f;
    // The fixture provides no MASTER.DAT, so the start step stops before doing anything else that
    // could be observed here.
    EXPECT_TRUE(test::stopsWith([&] { housekeepingStart(f.s); }, "You must create MASTER.DAT.", 0));
}

TEST(HousekeepingTest, EndStepCleansAndArchivesTheRunIntoItsResultFolder) {
    // The scratch set mixes files that the end step deletes, leaves at the root, or archives into
    // the folder named after OP (OP1 or OP0).
    const Files scratch = {"STIR.OUT",        "Msg.$$$",
                           "conv.$$$",        "head.$$$",
                           "MODFNAME.NAM",    "modflw96.dat",
                           "modflobs.$$$",    "STIMULI.001",
                           "RHS.001",         "Simulation_Config.$$$",
                           "OPT.OUT",         "TEMP1.$$$",
                           "model.wel",       "MH000001.ATF",
                           "MH029999.ATF",    "Simulation_status_OP0.$$$",
                           "Previous_run1/x", "OP2/HO.OUT"};
    // In every case STIR.OUT, Msg.$$$ and Previous_run1/x stay at the root, while STIR.OUT,
    // Simulation_status_OP0.$$$ and OP2 also appear in the result folder. MH000001.ATF is archived
    // only in the OP1 cases, and MH029999.ATF is gone in all three. archiveInputs adds STIMULI.DAT
    // and MASTER.DAT from the data folder.
    const struct {
        const char* what;
        int op;
        bool keepModflow, keepCopies, archiveMark, archiveInputs;
        Files after;
    } cases[] = {
        {"OP1 with the defaults",
         1,
         false,
         false,
         false,
         false,
         {"STIR.OUT", "Msg.$$$", "Previous_run1/x", "OP1/STIR.OUT", "OP1/MH000001.ATF",
          "OP1/Simulation_status_OP0.$$$", "OP1/OP2/HO.OUT"}},
        {"OP0 keeping MODFLOW files and working copies, archive mark set",
         0,
         true,
         true,
         true,
         false,
         {"STIR.OUT", "Msg.$$$", "Previous_run1/x", "OP0/STIR.OUT", "OP0/conv.$$$", "OP0/head.$$$",
          "OP0/MODFNAME.NAM", "OP0/modflw96.dat", "OP0/modflobs.$$$", "OP0/STIMULI.001",
          "OP0/RHS.001", "OP0/model.wel", "OP0/Simulation_status_OP0.$$$", "OP0/OP2/HO.OUT"}},
        {"OP1 archiving the inputs",
         1,
         false,
         false,
         false,
         true,
         {"STIR.OUT", "Msg.$$$", "Previous_run1/x", "OP1/STIR.OUT", "OP1/MH000001.ATF",
          "OP1/Simulation_status_OP0.$$$", "OP1/OP2/HO.OUT", "OP1/STIMULI.DAT", "OP1/MASTER.DAT"}},
    };
    for (const auto& c : cases) {
        test::SessionFixture f;
        const fs::path work = f.s.folders.work;
        makeFiles(work, scratch);
        test::writeText(f.data("STIMULI.DAT"), "s");
        test::writeText(f.data("MASTER.DAT"), "m");
        test::writeText(f.data("MODFSUP.MFS"), "m");
        f.s.problem.stimuli.OP = c.op;
        f.s.problem.stimuli.NSIMS = 3;
        // model.wel, named here as the well file, survives only in the case that keeps MODFLOW
        // files and working copies.
        f.s.problem.stimuli.wellFile = "model.wel";
        f.s.problem.master.keepModflowFiles = c.keepModflow;
        f.s.problem.master.keepWorkingCopies = c.keepCopies;
        f.s.problem.master.archiveInputs = c.archiveInputs;
        f.s.archiveMark = c.archiveMark;
        housekeepingEnd(f.s);
        EXPECT_EQ(filesBelow(work), c.after) << c.what;
        // MODFSUP.MFS is removed from the data folder in every case, even when the inputs are
        // archived.
        EXPECT_FALSE(fs::exists(f.data("MODFSUP.MFS"))) << c.what;
    }
}

}  // namespace
}  // namespace valto
