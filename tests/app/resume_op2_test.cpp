// OP2 (the genetic algorithm with tabu search) through the command line, killed (SIGKILL) at
// random points and continued with --resume: inside a simulation, while STIR files, the journal
// or the checkpoint are written, while a resumed run goes over the journal. Every resumed run
// ends with STIR.OUT, STIR_OBJ.OUT and the report HO.out of the uninterrupted run, byte for
// byte, and runs no journaled simulation again; a checkpoint of other inputs is refused and kept.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>

#include "app/killed_run_folder.h"

namespace valto {
namespace {

// The linear-dewatering example as OP2 with tabu search: 8 random strategies, then 4
// generations of 4 children (2 elites kept), 24 simulations.
struct Op2Folder : test::KilledRunFolder {
    Op2Folder() : KilledRunFolder("linear-dewatering", "op2-op3") {
        std::string stimuli = test::readText(data / "STIMULI_OP2.DAT");
        stimuli = std::regex_replace(stimuli, std::regex("\n3 1 6 0 3010 2 1 0\n"),
                                     "\n3 1 6 0 24 2 1 0\n");
        test::writeText(data / "STIMULI.DAT", stimuli);
        std::string ga = test::readText(data / "GA_TS.DAT");
        ga = std::regex_replace(ga, std::regex("\n50\n"), "\n8\n");
        ga = std::regex_replace(ga, std::regex("\n20 6\n"), "\n4 2\n");
        test::writeText(data / "GA.DAT", ga);
    }
    // The report's first line names the data folder, which differs from folder to folder.
    std::string report() const {
        const std::string text = work("HO.out");
        return text.substr(std::min(text.size(), text.find('\n')));
    }
    int simulatorRuns() const { return std::stoi("0" + test::readText(dir / "runs")); }
};

struct Results {
    std::string stir, objectives, report;
    bool operator==(const Results&) const = default;
};
Results resultsOf(const Op2Folder& f) {
    return {f.work("STIR.OUT"), f.work("STIR_OBJ.OUT"), f.report()};
}

TEST(ResumeOp2, RunsKilledAtRandomPointsEndWithTheUninterruptedRunsFiles) {
    Op2Folder reference;
    std::chrono::microseconds whole{};
    ASSERT_EQ(reference.timedRun(whole).status, 0) << reference.err();
    const Results expected = resultsOf(reference);
    ASSERT_FALSE(expected.stir.empty());
    ASSERT_FALSE(expected.report.empty());
    const int simulations = 24;

    std::mt19937 draw(2222);
    std::uniform_int_distribution<long> at(0, whole.count());
    std::uniform_int_distribution<int> simulation(1, simulations);
    int resumed = 0, killedInside = 0;
    for (int trial = 1; trial <= 10; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Op2Folder f;
        if (trial % 2 == 1) {
            // Inside simulation k: the simulator kills the engine that waits for it.
            const int k = simulation(draw);
            f.killAtSimulation(k);
            EXPECT_EQ(f.run().signal, SIGKILL) << "k = " << k;
            f.waitForSimulators();
            killedInside += f.simulatorRuns() == k;
            // The journal holds the k - 1 simulations before it, and not simulation k, which
            // runs again with the ones after it.
            ASSERT_TRUE(f.hasCheckpoint());
            ASSERT_EQ(f.run(true).status, 0) << f.err();
            EXPECT_EQ(f.simulatorRuns(), k + simulations - (k - 1));
        } else {
            // Anywhere: in a simulation, a STIR write, a journal or checkpoint write, ranking.
            f.killAfter(std::chrono::microseconds(at(draw)), false);
            // A resumed run may itself be killed while it goes over the journal.
            if (trial % 4 == 0 && f.hasCheckpoint())
                f.killAfter(std::chrono::microseconds(at(draw) / 2), true);
            const bool resume = f.hasCheckpoint();
            resumed += resume;
            ASSERT_EQ(f.run(resume).status, 0) << f.err();
        }
        EXPECT_TRUE(resultsOf(f) == expected);
    }
    EXPECT_EQ(killedInside, 5);
    EXPECT_GT(resumed, 0) << "no kill at a random point landed after the run began";
}

TEST(ResumeOp2, ACheckpointOfOtherInputsIsRefusedAndKeptForTheRightOnes) {
    Op2Folder reference;
    ASSERT_EQ(reference.run().status, 0) << reference.err();

    Op2Folder f;
    f.killAtSimulation(13);
    EXPECT_EQ(f.run().signal, SIGKILL);
    f.waitForSimulators();
    ASSERT_TRUE(f.hasCheckpoint());
    const std::string checkpoint = f.work("Checkpoint/checkpoint.txt");
    // Generation 1 (8 simulations) and generation 2 (4) ended before simulation 13.
    EXPECT_NE(checkpoint.find("counter generation 2\n"), std::string::npos) << checkpoint;
    EXPECT_NE(checkpoint.find("input "), std::string::npos);

    for (const char* name : {"GA.DAT", "TS.DAT"}) {
        const std::string before = test::readText(f.data / name);
        test::writeText(f.data / name, before + "\n/* changed */\n");
        EXPECT_EQ(f.run(true).status, 1);
        EXPECT_EQ(f.err(), "VALTO Error Message: The checkpoint in " +
                               (f.data / "SOWORK" / "Checkpoint").string() +
                               " cannot be resumed from: " + name +
                               " has changed since the checkpoint was written. Start the run "
                               "anew (without --resume).\n");
        EXPECT_TRUE(f.hasCheckpoint());
        test::writeText(f.data / name, before);
    }
    // The 12 journaled simulations are not run again: 13 runs before the kill, 12 after it.
    ASSERT_EQ(f.run(true).status, 0) << f.err();
    EXPECT_EQ(f.simulatorRuns(), 13 + 12);
    EXPECT_TRUE(resultsOf(f) == resultsOf(reference));
}

}  // namespace
}  // namespace valto
