// OP1 through the command line, killed (SIGKILL) and continued with --resume: every resumed run
// ends with the same result files, byte for byte, as a run that was never interrupted; a
// checkpoint of other inputs is refused and stays for a later resume.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>

#include "app/killed_run_folder.h"
#include "core/checkpoint.h"

namespace valto {
namespace {

// The confined example with 8 simulations.
struct Op1Folder : test::KilledRunFolder {
    Op1Folder() : KilledRunFolder("confined-30x30", "op0-op1") {
        std::string stimuli = test::readText(data / "STIMULI.DAT");
        stimuli =
            std::regex_replace(stimuli, std::regex("\n3 1 6 0 20 1 1 0\n"), "\n3 1 6 0 8 1 1 0\n");
        test::writeText(data / "STIMULI.DAT", stimuli);
    }
};

// SIM.OUT names the data folder, which differs from run to run here.
struct Results {
    std::string stir, objectives;
};
Results resultsOf(const Op1Folder& f) {
    return {f.work("STIR.OUT"), f.work("STIR_OBJ.OUT")};
}

TEST(Resume, RunsKilledAtRandomPointsEndWithTheUninterruptedRunsFiles) {
    Op1Folder reference;
    std::chrono::microseconds whole{};
    ASSERT_EQ(reference.timedRun(whole).status, 0) << reference.err();
    const Results expected = resultsOf(reference);
    ASSERT_FALSE(expected.stir.empty());

    std::mt19937 draw(22);
    int resumed = 0;
    for (int trial = 1; trial <= 4; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Op1Folder f;
        std::uniform_int_distribution<long> at(0, whole.count());
        f.killAfter(std::chrono::microseconds(at(draw)), false);
        // A resumed run may be killed again before it ends.
        if (trial % 2 == 0 && f.hasCheckpoint())
            f.killAfter(std::chrono::microseconds(at(draw) / 2), true);
        const bool resume = f.hasCheckpoint();
        resumed += resume;
        ASSERT_EQ(f.run(resume).status, 0) << f.err();
        const Results got = resultsOf(f);
        EXPECT_EQ(got.stir, expected.stir);
        EXPECT_EQ(got.objectives, expected.objectives);
    }
    EXPECT_GT(resumed, 0) << "no kill landed after the first recorded simulation";
}

TEST(Resume, ACheckpointOfOtherInputsIsRefusedAndKeptForTheRightOnes) {
    Op1Folder reference;
    ASSERT_EQ(reference.run().status, 0) << reference.err();

    Op1Folder f;
    EXPECT_EQ(f.run(true).status, 1);
    EXPECT_EQ(f.err(), "VALTO Error Message: There is no checkpoint to resume from in " +
                           (f.data / "SOWORK" / "Checkpoint").string() + ".\n");
    // The flow simulator kills the engine after its third run, inside simulation 3.
    f.killAtSimulation(3);
    EXPECT_EQ(f.run().signal, SIGKILL);
    f.waitForSimulators();
    ASSERT_TRUE(f.hasCheckpoint());
    const std::optional<Checkpoint> killed = loadCheckpoint((f.data / "SOWORK").string());
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->counters.at("next-simulation"), 3);

    const std::string objectives = test::readText(f.data / "OBJECTIVES.DAT");
    test::writeText(f.data / "OBJECTIVES.DAT", objectives + "\n/* changed */\n");
    EXPECT_EQ(f.run(true).status, 1);
    EXPECT_EQ(f.err(), "VALTO Error Message: The checkpoint in " +
                           (f.data / "SOWORK" / "Checkpoint").string() +
                           " cannot be resumed from: OBJECTIVES.DAT has changed since the "
                           "checkpoint was written. Start the run anew (without --resume).\n");
    EXPECT_TRUE(f.hasCheckpoint());

    test::writeText(f.data / "OBJECTIVES.DAT", objectives);
    ASSERT_EQ(f.run(true).status, 0) << f.err();
    // Simulations 1 and 2 were not run again: 3 runs before the kill, 6 after it.
    EXPECT_EQ(test::readText(f.dir / "runs"), "9\n");
    EXPECT_EQ(f.work("STIR.OUT"), reference.work("STIR.OUT"));
    EXPECT_EQ(f.work("STIR_OBJ.OUT"), reference.work("STIR_OBJ.OUT"));
}

}  // namespace
}  // namespace valto
