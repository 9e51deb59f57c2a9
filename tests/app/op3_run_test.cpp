// OP3 through the command line with the built-in simulators, on a copy of the confined example:
// the files a run leaves, the counts in them, the bounds of every simulated strategy, the
// stopping rules, and the same results from two runs of the same folder.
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

// NT moves per trial, NTRIALS trials.
std::string saDat(const std::string& counts = "5 3", const std::string& temperature = "5.0",
                  const std::string& cooling = "2", const std::string& criterion = "2",
                  const std::string& tabu = "0") {
    return "0\n" + counts + "\n1 " + temperature + "\n" + cooling + "\n0.2 150.0\n50.0 10\n" +
           criterion + " " + tabu + "\n0 0 0 0 0 0 0 0 0 0 0 0\nend\n";
}

struct Op3Folder {
    test::TempDir dir;
    fs::path data = dir / "data";

    explicit Op3Folder(const std::string& sa = saDat()) {
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", data,
                 fs::copy_options::recursive);
        fs::copy_file(data / "STIMULI_OP3.DAT", data / "STIMULI.DAT",
                      fs::copy_options::overwrite_existing);
        test::writeText(data / "SA.DAT", sa);
    }

    ProcessResult run() {
        const std::string valto = std::string(VALTO_TEST_PROGRAM_DIR) + "/valto";
        return runProgram(valto, {"--data", data.string(), "op2-op3"}, dir.str(),
                          {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    }
    std::string err() const { return test::readText(dir / "stderr.txt"); }
    std::string work(const std::string& name) const {
        return test::readText(data / "SOWORK" / name);
    }
};

// The six pumping-block rates of every strategy of a STIR file (one stress period).
std::vector<std::vector<double>> stirRates(const std::string& text) {
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token.find('_') == std::string::npos && token.rfind("user", 0) != 0) continue;
        std::vector<double> rates(6);
        for (double& r : rates) in >> r;
        if (in) rows.push_back(rates);
    }
    return rows;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Op3Run, SimulatesEveryMoveWithinTheBoundsAndRepeatsExactly) {
    Op3Folder a;
    const ProcessResult r = a.run();
    ASSERT_EQ(r.status, 0) << a.err();

    // The ten strategies of STIR.DAT, then 3 trials of 5 neighbours.
    const std::vector<std::vector<double>> rows = stirRates(a.work("STIR.OUT"));
    ASSERT_EQ(rows.size(), 25u);
    std::set<std::vector<double>> distinct(rows.begin(), rows.end());
    EXPECT_EQ(distinct.size(), rows.size()) << "a strategy was simulated twice";
    const double lower[] = {-1500, -1000, -1500, -1500, -1500, -1500};
    for (size_t k = 10; k < rows.size(); ++k) {
        double total = 0;
        for (size_t j = 0; j < 6; ++j) {
            EXPECT_LE(rows[k][j], 1e-9);
            EXPECT_GE(rows[k][j], lower[j] - 1e-9);
            total += rows[k][j];
        }
        // The total of RHS.DAT (-5000 .. -300), which repair holds.
        EXPECT_GE(total, -5000.0 - 1e-6);
        EXPECT_LE(total, -300.0 + 1e-6);
    }
    EXPECT_EQ(occurrences(a.work("STIR_OBJ.OUT"), "\n"), 25u);

    const std::string log = a.work("OP3/Msg.$$$");
    for (const char* expected :
         {"\n**SA DATA:", "\n      Number of simulations:                    15",
          "\nTotal number of moves:                           5",
          "\n***TS types 1 - 5 are not used", "\nInitial Best Strategy (sim. no. ", "\n TRIAL #3"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    EXPECT_EQ(log.find("\n TRIAL #4"), std::string::npos);
    // Every best update is in the log and in Updates.$$$.
    const std::string updates = a.work("OP3/Updates.$$$");
    EXPECT_EQ(occurrences(updates, "\nBest Strategy: Simulation No."),
              occurrences(log, "\nBest Strategy: Simulation No."));
    EXPECT_EQ(occurrences(updates, "\nInitial Best Strategy"), 1u);

    EXPECT_TRUE(fs::exists(a.data / "SOWORK" / "HO.out"));
    EXPECT_TRUE(fs::exists(a.data / "SOWORK" / "OP3" / "STIR.OUT"));
    for (const char* gone : {"STIR_001.$$$", "STIR_003.$$$", "MH999999.ATF", "STIR000_Rank.$$$"}) {
        EXPECT_FALSE(fs::exists(a.data / "SOWORK" / gone)) << gone;
        EXPECT_FALSE(fs::exists(a.data / "SOWORK" / "OP3" / gone)) << gone;
    }

    Op3Folder b;
    ASSERT_EQ(b.run().status, 0) << b.err();
    EXPECT_EQ(a.work("STIR.OUT"), b.work("STIR.OUT"));
    // The report names the data folder on its first line; the rest is the same.
    const auto report = [](const Op3Folder& f) {
        const std::string text = f.work("HO.out");
        return text.substr(text.find('\n'));
    };
    EXPECT_EQ(report(a), report(b));
}

TEST(Op3Run, StopsByItsCriterionOrAfterTheLastTrial) {
    struct Case {
        const char* what;
        std::string sa;
        size_t trials;
        const char* line;  // the log line of the criterion, or none
    };
    const Case cases[] = {
        // Cooling option 1 with T0 = 0.001: the first trial runs at the final temperature.
        {"final temperature", saDat("4 5", "0.001", "1", "1"), 1,
         "\n-- SA is terminated because the final temperature has been reached."},
        // The same schedule runs every trial under criterion 2 (no frozen stage).
        {"last trial", saDat("4 2", "0.001", "1", "2"), 2, nullptr},
    };
    for (const Case& c : cases) {
        Op3Folder f(c.sa);
        ASSERT_EQ(f.run().status, 0) << c.what << f.err();
        const std::string log = f.work("OP3/Msg.$$$");
        EXPECT_EQ(occurrences(log, "\n TRIAL #"), c.trials) << c.what;
        EXPECT_EQ(stirRates(f.work("STIR.OUT")).size(), 10 + 4 * c.trials) << c.what;
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.what;
        }
    }
}

TEST(Op3Run, RefusesMissingTsDatAndUnusableStirDat) {
    struct Case {
        const char* what;
        std::string sa;
        std::string stir;  // empty: the example's
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"tabu search without TS.DAT", saDat("5 3", "5.0", "2", "2", "1"), "", 1,
         "You forgot to create TS.DAT."},
        {"empty STIR.DAT", saDat(), "\n", 255,
         "You must create STIR.DAT for running OP3. It must have at least one strategy "
         "(decision and state variable values)."},
        // Six rates and two heads where the rows hold twelve heads and two gradients.
        {"short row", saDat(), "user1 -100 -100 -100 -100 -100 -100 98.0 97.0\n", 1,
         "Error occurs while reading user1 in STIR file for determining obj. values"},
    };
    for (const Case& c : cases) {
        Op3Folder f(c.sa);
        if (!c.stir.empty()) test::writeText(f.data / "STIR.DAT", c.stir);
        EXPECT_EQ(f.run().status, c.status) << c.what;
        EXPECT_EQ(f.err(), "VALTO Error Message: " + c.message + "\n") << c.what;
        EXPECT_FALSE(fs::exists(f.data / "SOWORK" / "STIR.OUT")) << c.what;
    }
}

}  // namespace
}  // namespace valto
