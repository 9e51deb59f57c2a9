// The valto command line, run as a user runs it: exit status and what it prints.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/config.h"
#include "core/process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

// Holds the exit status of one valto run and the text it wrote to standard output and standard
// error.
struct CliRun {
    int status;
    std::string out, err;
};

CliRun runValto(const test::TempDir& dir, const std::vector<std::string>& args) {
    const std::string valto = std::string(VALTO_TEST_PROGRAM_DIR) + "/valto";
    // Runs the built valto with dir as its working folder, sending both output streams into files
    // there, which are read back once it ends.
    const ProcessResult r = runProgram(valto, args, dir.str(), {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    EXPECT_TRUE(r.started) << r.error;
    return {r.status, test::readText(dir / "stdout.txt"), test::readText(dir / "stderr.txt")};
}

// A message with code 0 still ends a run that did not complete: exit status 1.
TEST(Cli, StopsPrintCaptionAndTextAndExitWithTheirCode) {
    test::TempDir dir;
    // Without --data there is no data folder, so the run stops before it reads anything.
    const CliRun noData = runValto(dir, {"op2-op3"});
    EXPECT_EQ(noData.status, 1);
    EXPECT_EQ(noData.err,
              "VALTO Error Message: You must first specify the data folder location by clicking "
              "on the Data Files Location button!\n");

    fs::create_directories(dir / "empty");
    // Exit code -1 shows as 255.
    const CliRun missing = runValto(dir, {"--data", "empty", "op0-op1"});
    EXPECT_EQ(missing.status, 255);
    EXPECT_NE(missing.err.find("VALTO cannot open STIMULI.DAT because it does not exist."),
              std::string::npos);
    // The work folder SOWORK is created even though the run then stops because STIMULI.DAT is
    // missing.
    EXPECT_TRUE(fs::is_directory(dir / "empty" / "SOWORK"));

    const CliRun badFolder = runValto(dir, {"--data", "no such folder", "op0-op1"});
    EXPECT_EQ(badFolder.status, 1);
    EXPECT_EQ(badFolder.err, "VALTO Error Message: VALTO cannot open the data folder: no such folder\n");
}

TEST(Cli, ShowsInputFromTheDataFolderAndResultsFromTheWorkFolder) {
    test::TempDir dir;
    test::writeText(dir / "d" / "STIMULI.DAT", "3 1 0 0 5 1 END\n");
    test::writeText(dir / "d" / "SOWORK" / "STIR.OUT", "rows\n");
    // A lower-case name still finds STIMULI.DAT in the data folder, and STIR.OUT is found in the
    // work folder.
    EXPECT_EQ(runValto(dir, {"--data", "d", "show", "stimuli.dat"}).out, "3 1 0 0 5 1 END\n");
    EXPECT_EQ(runValto(dir, {"--data", "d", "show", "STIR.OUT"}).out, "rows\n");
    const CliRun none = runValto(dir, {"--data", "d", "show", "OPT.OUT"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "VALTO Error Message: VALTO cannot find OPT.OUT.\n");
}

TEST(Cli, ConfigSetChecksRangesAndSavesTheRecord) {
    test::TempDir dir;
    const CliRun bad =
        runValto(dir, {"--program-folder", dir.str(), "config", "set", "seed-option", "50001"});
    // 50001 is outside the seed option's range, so the command fails and no VALTO.cfg is written.
    EXPECT_EQ(bad.status, 1);
    EXPECT_FALSE(fs::exists(dir / "VALTO.cfg"));

    const CliRun ok =
        runValto(dir, {"--program-folder", dir.str(), "config", "set", "seed-option", "2000"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out.find("Random number seed option [seed-option]: 2000"), std::string::npos);
    EXPECT_EQ(loadConfig(dir.str()).seedOption, 2000);
    EXPECT_EQ(loadConfig(dir.str()).solverSelector, 4);  // the rest stays at the built-in values

    test::writeText(dir / "MODF16.OVL", "sixteen");
    // restore-defaults sets solver selector 1, where a plain set leaves it at 4, and copies
    // MODF16.OVL over MODFLOW.EXE.
    ASSERT_EQ(runValto(dir, {"--program-folder", dir.str(), "config", "restore-defaults"}).status, 0);
    const ConfigRecord restored = loadConfig(dir.str());
    EXPECT_EQ(restored.solverSelector, 1);
    EXPECT_EQ(restored.maxHoConvergenceIterations, 20000);
    EXPECT_EQ(test::readText(dir / "MODFLOW.EXE"), "sixteen");
}

}  // namespace
}  // namespace valto
