// OP2 (the genetic algorithm with tabu search), OP3 and OP4 through the command line, killed
// (SIGKILL) and continued with --resume. OP2 at random points: inside a simulation, while STIR
// files, the journal or the checkpoint are written, while a resumed run goes over the journal.
// Every resumed run ends with STIR.OUT, STIR_OBJ.OUT and the report (HO.out, OP4's OPT.OUT) of
// the uninterrupted run, byte for byte, and runs no journaled simulation again; a checkpoint of
// other inputs is refused and kept.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <regex>

#include "app/killed_run_folder.h"

namespace valto {
namespace {

// The linear-dewatering example, small: OP2 with tabu search (8 random strategies, then 4
// generations of 4 children, 2 elites kept: 24 simulations), OP3 (4 trials of 5 moves) or OP4
// (3 cycles with small networks and a short search on them, about 36 simulations).
struct OptimizerFolder : test::KilledRunFolder {
    std::string reportName = "HO.out";

    explicit OptimizerFolder(int op)
        : KilledRunFolder("linear-dewatering", op == 4 ? "op4" : "op2-op3") {
        const auto edit = [&](const char* from, const char* to,
                              std::vector<std::pair<const char*, const char*>> changes) {
            std::string text = test::readText(data / from);
            for (const auto& [before, after] : changes)
                text = std::regex_replace(text, std::regex(before), after);
            test::writeText(data / to, text);
        };
        if (op == 2) {
            edit("STIMULI_OP2.DAT", "STIMULI.DAT",
                 {{"\n3 1 6 0 3010 2 1 0\n", "\n3 1 6 0 24 2 1 0\n"}});
            edit("GA_TS.DAT", "GA.DAT", {{"\n50\n", "\n8\n"}, {"\n20 6\n", "\n4 2\n"}});
        } else if (op == 3) {
            edit("STIMULI_OP3.DAT", "STIMULI.DAT", {});
            edit("SA.DAT", "SA.DAT", {{"\n20 100\n", "\n5 4\n"}});
        } else {
            edit("STIMULI_OP4.DAT", "STIMULI.DAT", {});
            edit("GA_OP4.DAT", "GA.DAT", {{"\n40 0\n", "\n20 0\n"}, {"\n60\n", "\n20\n"}});
            edit("ANN.DAT", "ANN.DAT", {{"\n12 16\n", "\n3 16\n"}, {"\n3 2000\n", "\n1 300\n"}});
            reportName = "OP4/OPT.OUT";
        }
    }
    // The report's first line names the data folder, which differs from folder to folder.
    std::string report() const {
        const std::string text = work(reportName);
        return text.substr(std::min(text.size(), text.find('\n')));
    }
    int simulatorRuns() const { return std::stoi("0" + test::readText(dir / "runs")); }
};

struct Results {
    std::string stir, objectives, report;
    bool operator==(const Results&) const = default;
};
Results resultsOf(const OptimizerFolder& f) {
    return {f.work("STIR.OUT"), f.work("STIR_OBJ.OUT"), f.report()};
}

// The uninterrupted run, counting its simulations.
struct Reference {
    OptimizerFolder f;
    std::chrono::microseconds took{};
    Results results;
    int simulations = 0;

    explicit Reference(int op) : f(op) {
        f.killAtSimulation(0);
        const ProcessResult r = f.timedRun(took);
        EXPECT_EQ(r.status, 0) << f.err();
        results = resultsOf(f);
        simulations = f.simulatorRuns();
        EXPECT_FALSE(results.stir.empty());
        EXPECT_FALSE(results.report.empty());
    }
};

TEST(ResumeOp2, RunsKilledAtRandomPointsEndWithTheUninterruptedRunsFiles) {
    const Reference reference(2);
    ASSERT_FALSE(testing::Test::HasFailure());
    const Results& expected = reference.results;
    const int simulations = reference.simulations;

    std::mt19937 draw(2222);
    std::uniform_int_distribution<long> at(0, reference.took.count());
    std::uniform_int_distribution<int> simulation(1, simulations);
    int resumed = 0, killedInside = 0;
    for (int trial = 1; trial <= 10; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        OptimizerFolder f(2);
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
    const Reference reference(2);
    ASSERT_FALSE(testing::Test::HasFailure());

    OptimizerFolder f(2);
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
    EXPECT_TRUE(resultsOf(f) == reference.results);
}

// OP3 killed inside a simulation of its third trial, OP4 inside one of its third cycle.
TEST(ResumeOp3Op4, RunsKilledInsideASimulationEndWithTheUninterruptedRunsFiles) {
    for (const auto& [op, killAt] : {std::pair{3, 12}, std::pair{4, 25}}) {
        SCOPED_TRACE("OP" + std::to_string(op));
        const Reference reference(op);
        ASSERT_FALSE(testing::Test::HasFailure());
        ASSERT_GT(reference.simulations, killAt);
        OptimizerFolder f(op);
        f.killAtSimulation(killAt);
        EXPECT_EQ(f.run().signal, SIGKILL);
        f.waitForSimulators();
        ASSERT_EQ(f.run(true).status, 0) << f.err();
        EXPECT_EQ(f.simulatorRuns(), killAt + reference.simulations - (killAt - 1));
        EXPECT_TRUE(resultsOf(f) == reference.results);
    }
}

}  // namespace
}  // namespace valto
