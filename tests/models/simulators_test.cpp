// Starting the simulators (a stand-in script in a temporary program folder) and the checks of
// "CONV.$$$" and "MT3DSTAT.$$$".
#include "models/simulators.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "models/model_test_support.h"
#include "models/simulation.h"

namespace valto {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::TempDir;
using test::writeText;

// Each case writes one CONV file and checks the outcome and how many discrepancies were kept. The
// call passes 2 as the expected record count and 1.0 as the limit. For example, "1 -1.5" is beyond
// 1.0, so the outcome is OutOfBalance; a first field of 0 gives NotConverged; one record of two
// gives Incomplete with one discrepancy; and "x" cannot be read, so it is Incomplete with only the
// first value kept.
TEST(ConvergenceCheck, RulesPerRecord) {
    struct Case {
        const char* conv;
        ConvergenceOutcome outcome;
        size_t discrepancies;
    } cases[] = {
        {"1 0.5\n1 -0.99\n", ConvergenceOutcome::Qualified, 2},
        {"1 0.5\n1 -1.5\n", ConvergenceOutcome::OutOfBalance, 2},
        {"1 0.5\n0 0.1\n", ConvergenceOutcome::NotConverged, 2},
        {"1 0.5\n", ConvergenceOutcome::Incomplete, 1},
        {"1 0.5\n1 x\n", ConvergenceOutcome::Incomplete, 1},
        {"1 1.0\n1 -1.0\n", ConvergenceOutcome::Qualified, 2},  // the limit itself passes
    };
    for (const Case& c : cases) {
        // A fresh TempDir for each case keeps one case's file from being seen by the next.
        TempDir dir;
        writeText(dir / "conv.$$$", c.conv);
        const ConvergenceCheck check = checkConvergence(dir.str(), 2, 1.0);
        EXPECT_EQ(check.outcome, c.outcome) << c.conv;
        EXPECT_EQ(check.discrepancies.size(), c.discrepancies) << c.conv;
    }
}

TEST(MassBalanceCheck, RulesOfTheStatusFile) {
    struct Case {
        const char* stat;  // nullptr: no file
        MassBalanceOutcome outcome;
    } cases[] = {
        {"1\nNumber of species : 2\nSpecies 1 mass discrepancy is: 0.5\n"
         "Species 2 mass discrepancy is: -0.9\n",
         MassBalanceOutcome::Qualified},
        {"1\nNumber of species : 1\nSpecies 1 mass discrepancy is: -1.2\n",
         MassBalanceOutcome::OutOfBalance},
        {"0\nNumber of species : 1\nSpecies 1 mass discrepancy is: 0.1\n",
         MassBalanceOutcome::Incomplete},
        {"1\nNumber of species : 1\n", MassBalanceOutcome::Incomplete},
        {"1\nNumber of species : 2\nSpecies 1 mass discrepancy is: 0.1\n",
         MassBalanceOutcome::Incomplete},
        {nullptr, MassBalanceOutcome::Incomplete},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The nullptr case writes no file, so the check must turn a missing status file into an
        // outcome rather than an error.
        if (c.stat) writeText(dir / "MT3DSTAT.$$$", c.stat);
        EXPECT_EQ(checkMassBalance(dir.str()).outcome, c.outcome) << (c.stat ? c.stat : "none");
    }
}

// Only a second field of exactly 1 sets the flag, and a missing file counts as not skipped.
// Rewriting the file with 0 clears the flag again, so each call reads the file anew.
TEST(ModelOptions, SkipFlagOnlyWhenSetToOne) {
    TempDir dir;
    EXPECT_FALSE(convergenceCheckSkipped(dir.str()));
    writeText(dir / "modoptions.dat", "0.001 1\n");
    EXPECT_TRUE(convergenceCheckSkipped(dir.str()));
    writeText(dir / "modoptions.dat", "0.001 0\n");
    EXPECT_FALSE(convergenceCheckSkipped(dir.str()));
}

// A session whose data folder has a blank, a quote and a semicolon in its path, and whose
// program folder holds the stand-in simulator under the engine's names.
struct RunnerFixture : test::SessionFixture {
    RunnerFixture() {
        // If this path ever reached a shell, the part after the semicolon would create a file
        // named pwned. RunFlowModel checks that no such file appears.
        const fs::path data = root / "data dir 'x; touch pwned'";
        fs::create_directories(data / "SOWORK");
        s.folders.data = data.string();
        s.folders.work = (data / "SOWORK").string();
        // Each engine name gets its own copy of the same test program, so every runner finds an
        // executable under the name it starts.
        for (const char* name : {"modflw96", "MT3DMS", "seawat", "swift", "prep"}) install(name);
        test::setGrid(s, 1, 3, 3, 2);
        // These two locations are what modflobs.$$$ must list, one "layer row column" line each:
        // "1 2 3\n1 3 1\n".
        test::setHeadLocations(s, {{1, 2, 3}, {1, 3, 1}});
        // With a limit of 1.0, a discrepancy of -0.2 passes and -1.5 fails in the flow tests
        // below.
        s.config.volumeBalanceError = 1.0;
        // The log lives in the work folder; runLog reads it back from Msg.$$$ there.
        s.log.open(s.folders.work);
        // The text of modflw96.dat is what the flow run must feed to the program's standard input,
        // and MT3D.$$$ plays the same part for the transport run.
        writeText(work("modflw96.dat"), "modfname.nam");
        writeText(work("MT3D.$$$"), "\nmodel.ftl\nN");
    }
    void install(const std::string& name) {
        const fs::path target = fs::path(s.folders.program) / name;
        // overwrite_existing lets install be called again over an earlier copy.
        fs::copy_file(VALTO_STAND_IN_SIMULATOR, target, fs::copy_options::overwrite_existing);
        // owner_all includes the execute bit; FailuresEndTheRun removes it later to test a program
        // that cannot be started.
        fs::permissions(target, fs::perms::owner_all);
    }
    fs::path work(const std::string& name) const { return fs::path(s.folders.work) / name; }
    // The context of the work folder, made once the test has set up the problem.
    SimulationContext& sim() {
        // The context and the folder preparation are made once, on the first run. Later flow or
        // transport calls in the same test reuse that prepared folder.
        if (!sim_) {
            sim_.emplace(s, s.folders.work);
            prepareSimulationFolder(sim_->layout, s.folders.work);
        }
        return *sim_;
    }
    RunCheck flow(int checkMode, int simulation) {
        // values collects what the runner records (for example flowDiscrepancies), so tests read
        // it after the call. A checkMode of 50 warns, while 110 and 210 stop.
        return runFlowModel(sim(), checkMode, simulation, values);
    }
    RunCheck transport() { return runMt3dms(sim(), values); }
    std::optional<SimulationContext> sim_;
    SimulationLogValues values;
    std::string runLog() {
        // The flush is needed before reading, otherwise buffered log lines would be missing from
        // Msg.$$$.
        s.log.flush();
        return readText(work("Msg.$$$"));
    }
};

TEST(RunFlowModel, RunsInTheSimulationFolderWithItsAnswerFile) {
    RunnerFixture fx;
    writeText(fx.work("fake.conv"), "1 0.5\n1 -0.2\n");
    // fake.conv supplies the two records of the run; both are within the limit of 1.0, so the run
    // is Qualified.
    EXPECT_EQ(fx.flow(110, 4), RunCheck::Qualified);
    EXPECT_EQ(readText(fx.work("modflw96.stdin")), "modfname.nam");
    // An empty argument record means the program was started with no command-line arguments; its
    // input came only through standard input.
    EXPECT_EQ(readText(fx.work("modflw96.args")), "");
    EXPECT_EQ(readText(fx.work("modflobs.$$$")), "1 2 3\n1 3 1\n");
    // Nothing of the folder's name was ever run.
    EXPECT_FALSE(fs::exists(fx.root / "pwned"));
    EXPECT_FALSE(fs::exists(fs::path(fx.s.folders.work) / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST(RunFlowModel, HeadObservationFileIsEmptyWithoutHeadLocations) {
    RunnerFixture fx;
    test::setHeadLocations(fx.s, {});
    writeText(fx.work("fake.conv"), "1 0.5\n1 -0.2\n");
    // Clearing the head locations still produces modflobs.$$$, but as an empty file rather than no
    // file.
    EXPECT_EQ(fx.flow(110, 4), RunCheck::Qualified);
    EXPECT_EQ(readText(fx.work("modflobs.$$$")), "");
}

TEST(RunFlowModel, CheckModeFiftyWarnsOtherModesStop) {
    RunnerFixture fx;
    writeText(fx.work("fake.conv"), "1 0.5\n1 -1.5\n");
    // Under mode 50, a discrepancy of -1.5 only makes the run Unqualified and logs a warning
    // naming simulation 17. Mode 110 stops with the same text and exit code 0.
    EXPECT_EQ(fx.flow(50, 17), RunCheck::Unqualified);
    EXPECT_NE(fx.runLog().find("\n-Warning: The MODFLOW volume balance error is above the "
                               "acceptable limit in simulation 17"),
              std::string::npos);
    EXPECT_TRUE(test::stopsWith(
        [&] { fx.flow(110, 17); },
        "The MODFLOW volume balance error is above the acceptable limit in simulation 17", 0));

    // A single record of two makes the file incomplete, which gives a warning under 50 and a stop
    // under 210.
    writeText(fx.work("fake.conv"), "1 0.5\n");
    EXPECT_EQ(fx.flow(50, 3), RunCheck::Unqualified);
    EXPECT_NE(fx.runLog().find("\n-Warning: The MODFLOW convergence file CONV.$$$ is incomplete "
                               "for simulation 3"),
              std::string::npos);
    EXPECT_TRUE(
        test::stopsWith([&] { fx.flow(210, 3); },
                        "The MODFLOW convergence file CONV.$$$ is incomplete for simulation 3", 0));

    // A first field of 0 in the first record means MODFLOW did not converge, even though both
    // values are within the limit.
    writeText(fx.work("fake.conv"), "0 0.5\n1 0.1\n");
    EXPECT_EQ(fx.flow(50, 8), RunCheck::Unqualified);
    EXPECT_NE(fx.runLog().find("\n-Warning: MODFLOW did not converge in simulation 8"),
              std::string::npos);
}

TEST(RunFlowModel, KeepsTheDiscrepanciesForTheSimulationLog) {
    RunnerFixture fx;
    writeText(fx.work("fake.conv"), "1 0.25\n1 -0.5\n");
    EXPECT_EQ(fx.flow(50, 1), RunCheck::Qualified);
    // The discrepancies are kept in record order, with their signs, for the simulation log.
    EXPECT_EQ(fx.values.flowDiscrepancies, (std::vector<double>{0.25, -0.5}));
}

// The skip-check flag is the run's, read with STIMULI.DAT from the data folder: a modoptions.dat
// that an earlier run left in the work folder decides nothing.
TEST(RunFlowModel, SkipCheckReadsNoConvergenceFile) {
    RunnerFixture fx;
    // A modoptions.dat with flag 1 in the work folder is ignored. The run still expects CONV and
    // stops with kConvergenceMissing and exit code 1.
    writeText(fx.work("modoptions.dat"), "0.001 1\n");
    EXPECT_TRUE(test::stopsWith([&] { fx.flow(110, 1); }, kConvergenceMissing, 1));
    // Once the session's own flag is set, the run is Qualified without any convergence file being
    // produced.
    fx.s.problem.stimuli.skipConvergenceCheck = true;
    EXPECT_EQ(fx.flow(110, 1), RunCheck::Qualified);
    EXPECT_FALSE(fs::exists(fx.work("conv.$$$")));
}

TEST(RunFlowModel, FailuresEndTheRun) {
    RunnerFixture fx;
    // No fake.conv means no convergence file; this is the one failure here that exits with code 1.
    EXPECT_TRUE(test::stopsWith([&] { fx.flow(110, 1); }, kConvergenceMissing, 1));

    // A nonzero status from the program, here 3, stops the run with kModflowFailed and exit code
    // 0.
    writeText(fx.work("fake.status"), "3");
    EXPECT_TRUE(test::stopsWith([&] { fx.flow(110, 1); }, kModflowFailed, 0));
    // Removing the status file lets the next runs get past the start and fail for the reason under
    // test.
    fs::remove(fx.work("fake.status"));

    const std::string program = (fs::path(fx.s.folders.program) / "modflw96").string();
    const std::string stdinPath = fx.work("modflw96.dat").string();
    // Without the execute bit the start fails. The message must begin with kModflowFailed followed
    // by the command shown as "program < stdin file"; rfind(..., 0) == 0 tests that the text
    // starts with it.
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
    try {
        fx.flow(110, 1);
        ADD_FAILURE() << "a program without the run bit was started";
    } catch (const Stop& stop) {
        EXPECT_EQ(
            stop.text.rfind(std::string(kModflowFailed) + "\n" + program + " < " + stdinPath, 0),
            0u)
            << stop.text;
    }
    // When the program is missing, only the start of the message is fixed: the program path after
    // kModflowFailed.
    fs::remove(program);
    try {
        fx.flow(110, 1);
        ADD_FAILURE() << "a missing program was started";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.text.rfind(std::string(kModflowFailed) + "\n" + program, 0), 0u)
            << stop.text;
    }
}

TEST(RunMt3dms, MassBalanceDecidesAndLogs) {
    RunnerFixture fx;
    // The stand-in writes no status file: the run is unqualified.
    EXPECT_EQ(fx.transport(), RunCheck::Unqualified);
    EXPECT_EQ(readText(fx.work("MT3DMS.stdin")), "\nmodel.ftl\nN");

    writeText(fx.work("fake.mt3dstat"),
              "1\nNumber of species : 1\nSpecies 1 mass discrepancy is -1.2\n");
    // A discrepancy of -1.2 makes the run Unqualified and logs kMassBalanceLine. The run records
    // one species with its single discrepancy in values.
    EXPECT_EQ(fx.transport(), RunCheck::Unqualified);
    EXPECT_NE(fx.runLog().find(kMassBalanceLine), std::string::npos);
    EXPECT_EQ(fx.values.species, 1);
    EXPECT_EQ(fx.values.speciesDiscrepancies.size(), 1u);

    writeText(fx.work("fake.mt3dstat"),
              "1\nNumber of species : 1\nSpecies 1 mass discrepancy is 0.3\n");
    EXPECT_EQ(fx.transport(), RunCheck::Qualified);

    // A nonzero program status stops the transport run with kMt3dmsFailed and exit code 0,
    // whatever the mass balance.
    writeText(fx.work("fake.status"), "1");
    EXPECT_TRUE(test::stopsWith([&] { fx.transport(); }, kMt3dmsFailed, 0));
}

TEST(RunSwift, FailureOnlyShowsItsMessage) {
    RunnerFixture fx;
    writeText(fx.work("fake.conv"), "1 0.1\n1 0.1\n");
    writeText(fx.work("fake.status"), "2");
    // Unlike the flow and transport runners, a failed swift run does not stop. runSwift returns,
    // and exactly one notice reaches the UI, prefixed "VALTO Error Message: ".
    runSwift(fx.sim(), 50, 1);
    ASSERT_EQ(fx.ui.notices.size(), 1u);
    EXPECT_EQ(fx.ui.notices[0], std::string("VALTO Error Message: ") + kSwiftFailed);
}

TEST(PeriodloopActions, CopiesBetweenFoldersAndRunsPrograms) {
    RunnerFixture fx;
    const std::string work = fx.s.folders.work;
    const fs::path data = fx.s.folders.data;
    writeText(fx.work("wells.wel"), "wells");
    writeText(fx.work("WellsJustActivated.$$$"), "\n      1");
    writeText(data / "model.riv", "user river");
    writeText(fx.work("heads.out"), "heads");

    // In this call each named file, together with the wells file and WellsJustActivated.$$$, ends
    // up in the work folder's update subfolder. The data-folder file and the work-folder file are
    // taken from their own folders.
    periodloopFileActions(
        fx.s, work, 1,
        {{"UpdateFromDataFolder", "model.riv"}, {"UpdateFromWorkFolder", "heads.out"}},
        "wells.wel");
    for (const char* name : {"wells.wel", "WellsJustActivated.$$$", "model.riv", "heads.out"})
        EXPECT_TRUE(fs::exists(fx.work("update") / name)) << name;

    writeText(fx.work("model.riv"), "work river");
    writeText(fx.work("answers.txt"), "prep answers");
    // MoveToDataFolder copies the work file over the user's data file. An action named prep runs
    // the installed program of that name, with the named file as its standard input.
    periodloopFileActions(
        fx.s, work, 2, {{"MoveToDataFolder", "model.riv"}, {"prep", "answers.txt"}}, "wells.wel");
    EXPECT_EQ(readText(data / "model.riv"), "work river");
    EXPECT_EQ(readText(fx.work("prep.stdin")), "prep answers");

    // A missing source file stops with the same message and exit code 0, whether it was looked for
    // in the work folder or in the data folder.
    EXPECT_TRUE(test::stopsWith(
        [&] {
            periodloopFileActions(fx.s, work, 2, {{"UpdateFromWorkFolder", "gone.txt"}},
                                  "wells.wel");
        },
        "VALTO could not find gone.txt.", 0));
    EXPECT_TRUE(test::stopsWith(
        [&] {
            periodloopFileActions(fx.s, work, 1, {{"UpdateFromDataFolder", "gone.txt"}},
                                  "wells.wel");
        },
        "VALTO could not find gone.txt.", 0));
    // Status 1 from prep stops with the periodloop message and exit code 0.
    writeText(fx.work("fake.status"), "1");
    EXPECT_TRUE(test::stopsWith(
        [&] {
            periodloopFileActions(fx.s, work, 2, {{"prep", "none"}}, "wells.wel");
        },
        "Error occurs when running prep for the periodloop option.", 0));
}

}  // namespace
}  // namespace valto
