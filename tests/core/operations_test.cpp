/*
 * Runs the engine's entry points and run driver against small data folders and checks where each
 * one stops. Each test builds a fresh test::SessionFixture and writes the .DAT files it needs,
 * then test::stopsWith compares the stop text and exit code. useFixtureWithOp copies a complete
 * fixture folder, rewrites the OP flag and reads STIMULI.DAT before MASTER.DAT, so runDriver
 * starts from a problem that has already been read.
 */
#include "engine/operations.h"

#include <gtest/gtest.h>

#include "core/preprocess.h"
#include "engine/run_steps.h"
#include "input/readers.h"
#include "support/test_support.h"

namespace valto {
namespace {

// The entry points give this text when the first STIMULI.DAT entry is 1; runDriver stops with a
// shorter text of its own.
constexpr const char* kWrongQernLong =
    "You specified a wrong QERN flag or you are using the wrong executable. For running QERN3 "
    "select QERN = 3 (first entry of data table 1 in STIMULI.DAT). Make sure that you are using "
    "the correct VALTO executable. (VALTO_QERN1.exe for QERN = 1; VALTO_QERN3.exe for QERN = 3)";
constexpr const char* kNoDataFolder =
    "You must first specify the data folder location by clicking on the Data Files Location "
    "button!";

TEST(Duration, MinutesHoursAndDays) {
    EXPECT_EQ(durationText(59 * 60), "\n\nDuration of VALTO run: 59.0000 minutes.");
    EXPECT_EQ(durationText(60 * 60), "\n\nDuration of VALTO run: 60.0000 minutes.");
    // 259200 seconds prints both 72 hours and 3 days, while 48 hours prints only the hours line.
    EXPECT_EQ(durationText(3 * 24 * 3600),
              "\nDuration of VALTO run: 72.0000 hours.\n\nDuration of VALTO run: 3.0000 days.");
    EXPECT_EQ(durationText(48 * 3600), "\nDuration of VALTO run: 48.0000 hours.");
}

struct EntryCase {
    const char* name;
    void (*entry)(Session&);
    const char* stimuli;
    const char* message;
    int exitCode;
};

TEST(EntryPoints, ChecksInOrder) {
    // The first number of each STIMULI.DAT text is the QERN flag and the sixth is the OP flag.
    // With QERN 1 the wrong-QERN text comes even when the OP flag suits the entry point. With QERN
    // 3 a mismatched OP flag gives the text naming the button that runs it.
    const EntryCase cases[] = {
        {"op01 QERN 1", runOp0Op1, "1 1 0 0 5 1 END", kWrongQernLong, 0},
        {"op23 QERN 1", runOp2Op3, "1 1 0 0 5 2 END", kWrongQernLong, 0},
        {"op4 QERN 1", runOp4, "1 1 0 0 5 4 END", kWrongQernLong, 0},
        {"op01 flag 2", runOp0Op1, "3 1 0 0 5 2 END",
         "Click the |OP2 AND OP3| button for running Operations 2 and 3.", 0},
        {"op01 flag 4", runOp0Op1, "3 1 0 0 5 4 END",
         "Click the |OP4| button for running Operation 4.", 0},
        {"op23 flag 1", runOp2Op3, "3 1 0 0 5 1 END",
         "Click the |OP0 AND OP1| button for running Operations 0 and 1.", 0},
        {"op23 flag 4", runOp2Op3, "3 1 0 0 5 4 END",
         "Click the |OP4| button for running Operation 4.", 0},
        {"op4 flag 3", runOp4, "3 1 0 0 5 3 END",
         "Click the |OP2 AND OP3| button for running Operations 2 and 3.", 0},
        {"op4 flag 0", runOp4, "3 1 0 0 5 0 END",
         "Click the |OP0 AND OP1| button for running Operations 0 and 1.", 0},
    };
    for (const EntryCase& c : cases) {
        // Each case gets a fresh fixture, so no file written for an earlier case is seen.
        test::SessionFixture f;
        test::writeText(f.data("STIMULI.DAT"), c.stimuli);
        EXPECT_TRUE(test::stopsWith([&] { c.entry(f.s); }, c.message, c.exitCode)) << c.name;
    }
}

TEST(EntryPoints, DataFolderNotSet) {
    test::SessionFixture f;
    f.s.folders.dataSet = false;
    EXPECT_TRUE(test::stopsWith([&] { runOp0Op1(f.s); }, kNoDataFolder, 0));
    EXPECT_TRUE(test::stopsWith([&] { runOp4(f.s); }, kNoDataFolder, 0));
    // The other entry points report message code 600, whose text says the same.
    EXPECT_TRUE(test::stopsWith([&] { runAnalysis(f.s); }, kNoDataFolder, 0));
    EXPECT_TRUE(test::stopsWith([&] { runStirCreation(f.s); }, kNoDataFolder, 0));
    // After these stops the session holds archiveMark set and category 2.
    EXPECT_TRUE(f.s.archiveMark);
    EXPECT_EQ(f.s.category, 2);
}

TEST(EntryPoints, MissingStimuli) {
    test::SessionFixture f;
    // The fixture has no STIMULI.DAT, and this stop exits with -1, unlike the flag checks above,
    // which exit with 0.
    EXPECT_TRUE(test::stopsWith(
        [&] { runOp0Op1(f.s); },
        "VALTO cannot open STIMULI.DAT because it does not exist. This file is mandatory for OP3 "
        "and OP4. This file is required for OP2 if the use of user-defined initial strategies "
        "is specified in data table 2 in GA.DAT.",
        -1));
}

TEST(RunDriver, WrongQernFlagFromTheAutomatedPath) {
    test::SessionFixture f;
    // On the driver path, QERN 1 stops with exit code -1 and a shorter text than kWrongQernLong.
    f.s.category = 6;
    test::writeText(f.data("STIMULI.DAT"), "1 1 0 0 5 0 END");
    EXPECT_TRUE(test::stopsWith(
        [&] { runDriver(f.s); },
        "You specified a wrong QERN flag. For running QERN3 select QERN = 3 (first entry of data "
        "table 1 in STIMULI.DAT). Make sure that you are using the correct VALTO executable",
        -1));
}

TEST(RunDriver, MasterDatIsRequired) {
    test::SessionFixture f;
    test::writeText(f.data("STIMULI.DAT"), "3 1 0 0 5 0 END");
    // QERN 3 with OP 0 passes the flag checks of runOp0Op1, so the next stop is the missing
    // MASTER.DAT.
    EXPECT_TRUE(test::stopsWith([&] { runOp0Op1(f.s); }, "You must create MASTER.DAT.", 0));
}

// A complete data folder (the readers' fixture) whose OP flag is set to op.
void useFixtureWithOp(test::SessionFixture& f, int op) {
    const auto fixture = std::filesystem::path(VALTO_SOURCE_DIR) / "tests" / "fixtures" / "problem";
    for (const auto& entry : std::filesystem::directory_iterator(fixture))
        std::filesystem::copy_file(entry.path(), f.data(entry.path().filename().string()),
                                   std::filesystem::copy_options::overwrite_existing);
    std::string stimuli = test::readText(f.data("STIMULI.DAT"));
    const std::string header = "3 1 7 2 10 2 1 0";
    // Only the sixth number is replaced, so op 3 gives 3 1 7 2 10 3 1 0. If the header is not
    // found, the helper ends with a fatal failure before anything is rewritten.
    const size_t at = stimuli.find(header);
    ASSERT_NE(at, std::string::npos);
    stimuli.replace(at, header.size(), "3 1 7 2 10 " + std::to_string(op) + " 1 0");
    test::writeText(f.data("STIMULI.DAT"), stimuli);
    f.s.category = 6;  // the automated path: the driver itself reads no MASTER.DAT
    // MASTER.DAT's tables depend on the QERN and OP flags of STIMULI.DAT.
    preprocess(f.s, "STIMULI.DAT", "STIMULI.001");
    readRunHeader(f.s, f.s.problem.stimuli);
    preprocess(f.s, "MASTER.DAT", "MASTER.001");
    readMasterDat(f.s);
}

TEST(RunDriver, Op3WithoutStirDatStopsAfterTheStartLine) {
    test::SessionFixture f;
    useFixtureWithOp(f, 3);
    // SA.DAT holds only END, and the stop for STIR.DAT still comes after the start line is logged.
    test::writeText(f.data("SA.DAT"), "END");
    EXPECT_TRUE(test::stopsWith(
        [&] { runDriver(f.s); },
        "You must create STIR.DAT for running OP3. It must have at least one strategy (decision "
        "and state variable values).",
        -1));
    // The log is closed before Msg.$$$ is read back.
    f.s.log.closeQuietly();
    const std::string log = test::readText(f.work("Msg.$$$"));
    // rfind at position 0 tests for a prefix: two line ends, 97 dashes, then the OP3 start line.
    EXPECT_EQ(log.rfind("\n\n" + std::string(97, '-') +
                            "\nVALTO starts OP3 (SA Heuristic Optimization) at:\t\t\t",
                        0),
              0u);
    EXPECT_NE(log.find("\nOpening.....STIMULI.001"), std::string::npos);
}

TEST(RunDriver, Op2NeedsGaDat) {
    test::SessionFixture f;
    useFixtureWithOp(f, 2);
    // The copied fixture brings no GA.DAT, so the OP2 run stops asking for it.
    EXPECT_TRUE(
        test::stopsWith([&] { runDriver(f.s); }, "You must create GA.DAT for running OP2.", -1));
}

}  // namespace
}  // namespace valto
