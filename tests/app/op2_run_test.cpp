// OP2 through the command line with the built-in simulators, on a copy of the confined example:
// the files a run leaves, the counts in them, the bounds of every simulated strategy, and the
// same results from two runs of the same folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "core/process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

// N1 = 8 random strategies, then 2 generations of POP = 4 children: NSIMS = 16.
std::string gaDat(const std::string& n1 = "8", const std::string& pop = "4",
                  const std::string& option = "2", const std::string& elites = "0") {
    return "/* unused */ 7\n/* initial population option, N1 */ " + option + " " + n1 +
           "\n/* POP, elites */ " + pop + " " + elites +
           "\n/* unused */ 0\n/* L, crossover, mutation */ 6 0.8 0.05\n/* C */ 1000.0\n"
           "/* elites only */ 0\n/* change */ 0\n/* adaptive */ 0\n/* tabu */ 0\n"
           "0 0 0 0 0 0 0 0 0 0 0 0\nEND\n";
}

struct Op2Folder {
    test::TempDir dir;
    fs::path data = dir / "data";

    explicit Op2Folder(const std::string& nsims = "16", const std::string& ga = gaDat()) {
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", data,
                 fs::copy_options::recursive);
        std::string stimuli = test::readText(data / "STIMULI_OP2.DAT");
        stimuli = std::regex_replace(stimuli, std::regex("\n3 1 6 0 60 2 1 0\n"),
                                     "\n3 1 6 0 " + nsims + " 2 1 0\n");
        test::writeText(data / "STIMULI.DAT", stimuli);
        test::writeText(data / "GA.DAT", ga);
    }

    // A program folder of its own with seed option 2000, so that the run repeats whatever the
    // build's own configuration says.
    ProcessResult run() {
        makeProgramFolder();
        return valto({"--data", data.string(), "op2-op3"});
    }
    void makeProgramFolder() {
        const fs::path program = dir / "program";
        if (fs::exists(program)) return;
        fs::create_directories(program);
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program / name);
        valto({"config", "set", "seed-option", "2000"});
    }
    // The flow simulator of the program folder becomes one that, after its k-th run, interrupts
    // the engine as Ctrl-C would.
    void interruptAfterSimulation(int k) {
        makeProgramFolder();
        const fs::path simulator = dir / "program" / "modflw96";
        fs::remove(simulator);
        test::writeText(simulator,
                        "#!/bin/sh\nn=$(cat runs 2>/dev/null || echo 0); n=$((n + 1)); echo $n >runs\n" +
                            (fs::path(VALTO_TEST_PROGRAM_DIR) / "modflw96").string() +
                            " \"$@\"\nstatus=$?\n[ $n -eq " + std::to_string(k) +
                            " ] && kill -INT $PPID\nexit $status\n");
        fs::permissions(simulator, fs::perms::owner_all);
    }
    ProcessResult valto(std::vector<std::string> args) {
        const fs::path program = dir / "program";
        args.insert(args.begin(), {"--program-folder", program.string()});
        return runProgram((program / "valto").string(), args, dir.str(),
                          {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    }
    std::string err() const { return test::readText(dir / "stderr.txt"); }
    std::string work(const std::string& name) const { return test::readText(data / "SOWORK" / name); }
};

// The six pumping-block rates of every strategy of a STIR file (one stress period): the values
// that follow each strategy name.
std::vector<std::vector<double>> stirRates(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token.find('_') == std::string::npos) continue;
        std::vector<double> rates(6);
        for (double& r : rates) in >> r;
        if (in) rows.push_back(rates);
    }
    return rows;
}

TEST(Op2Run, SimulatesEveryGenerationWithinTheBoundsAndRepeatsExactly) {
    Op2Folder a;
    const ProcessResult r = a.run();
    ASSERT_EQ(r.status, 0) << a.err();

    const std::vector<std::vector<double>> rows = stirRates(a.work("STIR.OUT"));
    ASSERT_EQ(rows.size(), 16u);
    std::set<std::vector<double>> distinct(rows.begin(), rows.end());
    EXPECT_EQ(distinct.size(), rows.size()) << "a strategy was simulated twice";
    for (const std::vector<double>& rates : rows)
        for (double q : rates) {
            EXPECT_LE(q, 1e-9);  // every block extracts (bounds of RHS.DAT: -1500 .. 0)
            EXPECT_GE(q, -1500.0 - 1e-9);
        }

    const std::string log = a.work("OP2/Msg.$$$");
    for (const char* expected :
         {"\n**GA DATA:", "\nNumber of generations:                          3",
          "\n***TS types 1 - 5 are not used", "--- Best individual for Generation 1: Simulation ",
          "\nAverage fitness of generation 3: "})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    EXPECT_TRUE(fs::exists(a.data / "SOWORK" / "HO.out"));
    EXPECT_TRUE(fs::exists(a.data / "SOWORK" / "OP2" / "STIR.OUT"));
    EXPECT_FALSE(fs::exists(a.data / "SOWORK" / "STIR_002.$$$"));
    // Objective list: one line per strategy.
    const std::string objectives = a.work("STIR_OBJ.OUT");
    EXPECT_EQ(std::count(objectives.begin(), objectives.end(), '\n'), 16);

    Op2Folder b;
    ASSERT_EQ(b.run().status, 0) << b.err();
    EXPECT_EQ(a.work("STIR.OUT"), b.work("STIR.OUT"));
    // The report names the data folder on its first line; the rest is the same.
    const auto report = [](const Op2Folder& f) {
        const std::string text = f.work("HO.out");
        return text.substr(text.find('\n'));
    };
    EXPECT_EQ(report(a), report(b));
}

// Two periodloops of the same problem: each runs every generation, leaves its STIR results and
// report in its own folder, and the listing the file action names is kept from each.
TEST(Op2Run, PeriodloopsRunTheGeneticAlgorithmOnceEach) {
    Op2Folder f;
    std::string master = test::readText(f.data / "MASTER.DAT");
    master = std::regex_replace(master, std::regex("periodloops \\*/\n0\n"),
                                "periodloops */\n2 0 1 UpdateFromWorkFolder model.lst\n");
    test::writeText(f.data / "MASTER.DAT", master);
    ASSERT_EQ(f.run().status, 0) << f.err();

    const fs::path op2 = f.data / "SOWORK" / "OP2";
    for (int n : {1, 2}) {
        const fs::path loop = op2 / ("Periodloop #" + std::to_string(n));
        EXPECT_EQ(stirRates(test::readText(loop / "STIR.OUT")).size(), 16u) << n;
        EXPECT_TRUE(fs::exists(loop / ("HO" + std::to_string(n) + ".OUT"))) << n;
        EXPECT_TRUE(fs::exists(op2 / ("Period Loop #" + std::to_string(n)) / "model.lst")) << n;
    }
    EXPECT_TRUE(fs::exists(op2 / "update" / "model.lst"));
    EXPECT_EQ(stirRates(f.work("STIR.OUT")).size(), 16u);
    const std::string log = test::readText(op2 / "Msg.$$$");
    size_t firstGenerations = 0;
    for (size_t at = log.find("Best individual for Generation 1"); at != std::string::npos;
         at = log.find("Best individual for Generation 1", at + 1))
        ++firstGenerations;
    EXPECT_EQ(firstGenerations, 2u);
}

// A run stopped in generation 3 keeps the STIR rows of generations 1 and 2 (8 + 4).
TEST(Op2Run, AStopKeepsEveryFinishedGeneration) {
    Op2Folder f;
    f.interruptAfterSimulation(14);
    const ProcessResult r = f.run();
    EXPECT_EQ(r.status, 130);
    EXPECT_NE(f.err().find("Run stopped by the user."), std::string::npos) << f.err();
    EXPECT_EQ(stirRates(f.work("STIR.OUT")).size(), 12u);
}

TEST(Op2Run, RefusesInconsistentCountsBeforeSimulating) {
    struct Case {
        std::string nsims, ga, message, stir = "";
    };
    const Case cases[] = {
        {"17", gaDat(),
         "The Number of total simulations you entered in data table #1 in STIMULI.DAT does not "
         "match the population size for each generation!"},
        {"16", gaDat("8", "0"), "The population size for GA Heuristic optimization cannot be zero"},
        {"16", gaDat("2", "7"),  // POP 7 runs as 8: 1 + 2 + 8 != 17
         "The Number of total simulations you entered in data table #1 in STIMULI.DAT does not "
         "match the population size for each generation!"},
        {"12", gaDat("4", "4", "1"),
         "STIR.DAT holds 10 strategies, more than the 4 strategies of generation 1 (data table 3 "
         "in GA.DAT)."},
        // A row of 3 values where 20 (6 rates, 14 heads and gradients) belong.
        {"16", gaDat("8", "4", "1"),
         "Error occurs while reading user2 in STIR file for determining obj. values",
         "   user1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n   user2 1 2 3\n"},
    };
    for (const Case& c : cases) {
        Op2Folder f(c.nsims, c.ga);
        if (!c.stir.empty()) test::writeText(f.data / "STIR.DAT", c.stir);
        const ProcessResult r = f.run();
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(f.err(), "VALTO Error Message: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(f.data / "SOWORK" / "STIR.OUT"));
    }
}

}  // namespace
}  // namespace valto
