// OP2 with tabu search through the command line with the built-in simulators, on a copy of the
// linear-dewatering example: the screening of children against the simulated strategies as the
// run log counts it and as the STIR file shows it, the smallest meaningful rate, and a bad TS.DAT
// that ends the next run before it loses anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include "core/process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

// NTOP 0 (every recorded strategy has the closeness tolerance TSFAC5), TSFAC5 0.05 of the mean
// bound range of 2000 m3/d (100 m3/d), no step limit; the smallest meaningful rate 100 m3/d.
std::string tsDat(const std::string& table2 = "0.05 0", const std::string& table3 = "0",
                  const std::string& table4 = "0 200 0.1 0.005", const std::string& table1 = "0") {
    return "/* 1 */ " + table1 + "\nEND\n/* 2 */ " + table2 + "\nEND\n/* 3 */ " + table3 +
           "\nEND\n/* 4 */ " + table4 + "\nEND\n/* 5 */ 100 0\nEND\n" +
           "/* 6 */ 0 0 0 0 1 1 1 1 1 1 1 0.01\nEND\n/* 7 */ 0 0 0 0 0 0 0 0 0 0 0 0\nEND\n";
}

struct TabuFolder {
    test::TempDir dir;
    fs::path data = dir / "data";

    // N1 50 and POP 20 of the example's GA.DAT: NSIMS 110 gives 4 generations.
    explicit TabuFolder(const std::string& nsims = "110") {
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "linear-dewatering", data,
                 fs::copy_options::recursive);
        std::string stimuli = test::readText(data / "STIMULI_OP2.DAT");
        stimuli = std::regex_replace(stimuli, std::regex("\n3 1 6 0 3010 2 1 0\n"),
                                     "\n3 1 6 0 " + nsims + " 2 1 0\n");
        test::writeText(data / "STIMULI.DAT", stimuli);
        fs::copy_file(data / "GA_TS.DAT", data / "GA.DAT", fs::copy_options::overwrite_existing);
        test::writeText(data / "TS.DAT", tsDat());
    }
    ProcessResult run() {
        const fs::path program = dir / "program";
        if (!fs::exists(program)) {
            fs::create_directories(program);
            for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
                fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program / name);
            valto({"config", "set", "seed-option", "2000"});
        }
        return valto({"--data", data.string(), "op2-op3"});
    }
    ProcessResult valto(std::vector<std::string> args) {
        const fs::path program = dir / "program";
        args.insert(args.begin(), {"--program-folder", program.string()});
        return runProgram((program / "valto").string(), args, dir.str(),
                          {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    }
    std::string err() const { return test::readText(dir / "stderr.txt"); }
    std::string work(const std::string& name) const {
        return test::readText(data / "SOWORK" / name);
    }
};

// The six pumping-block rates of every strategy of a STIR file: the values after each name.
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

TEST(TabuRun, ChildrenKeepTheirDistanceAndABadTsDatLosesNothing) {
    TabuFolder f;
    const ProcessResult r = f.run();
    ASSERT_EQ(r.status, 0) << f.err();
    const std::string log = f.work("OP2/Msg.$$$");
    EXPECT_NE(log.find("\n**TS DATA:"), std::string::npos);
    EXPECT_NE(log.find("\nTSFAC5:                                      0.050000"),
              std::string::npos);
    EXPECT_NE(log.find("\nMiddel bound for pumping blocks:             100.00"), std::string::npos);

    // The counts of the generations 2 to 4.
    const std::regex counted(R"(\nGeneration (\d+): (\d+) children rejected as too close)");
    int generations = 0;
    long rejected = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), counted), end; it != end; ++it) {
        ++generations;
        rejected += std::stol((*it)[2]);
    }
    EXPECT_EQ(generations, 3);
    EXPECT_GT(rejected, 0) << "a 100 m3/d closeness tolerance rejects children near their parents";
    ASSERT_EQ(log.find("relaxed"), std::string::npos) << "the tolerance stayed 100 m3/d";
    EXPECT_EQ(log.find("Soft decision bound"), std::string::npos) << "MinRelaxFactor 0";

    // No strategy after generation 1 lies within 100 m3/d in every rate of one recorded before
    // it; every rate is 0 or at least the smallest meaningful rate.
    const std::vector<std::vector<double>> rows = stirRates(f.work("STIR.OUT"));
    ASSERT_GT(rows.size(), 60u);
    for (size_t i = 0; i < rows.size(); ++i) {
        for (double rate : rows[i])
            EXPECT_TRUE(rate == 0 || std::fabs(rate) >= 100 - 1e-6) << "row " << i << ": " << rate;
        if (i < 50) continue;
        for (size_t j = 0; j < i; ++j) {
            bool near = true;
            for (size_t k = 0; k < 6 && near; ++k) near = std::fabs(rows[i][k] - rows[j][k]) <= 100;
            EXPECT_FALSE(near) << "row " << i + 1 << " is within 100 m3/d of row " << j + 1;
        }
    }

    // A TS.DAT cut off in table 2 ends the next run with its message, and the results of this
    // run stay.
    const std::string before = f.work("STIR.OUT");
    test::writeText(f.data / "TS.DAT", tsDat("0.05"));
    const ProcessResult bad = f.run();
    EXPECT_EQ(bad.status, 255);
    EXPECT_NE(f.err().find("TSFAC5 and TSFAC6 are entered incorrectly in TS.DAT (data table 2)."),
              std::string::npos)
        << f.err();
    EXPECT_EQ(f.work("STIR.OUT"), before);
}

// MinRelaxFactor 1: the bound starts at the whole objective of generation 1's best (feasible)
// strategy, so once the best is feasible no child can pass until the bound has been lowered far
// enough. The run log shows the set-up, every lowering by 10 percent after 200 refusals and the
// refusals per generation; every child of generation 2 that was simulated passed the bound of
// its time.
TEST(TabuRun, SoftDecisionBoundRefusesChildrenAndLowersItself) {
    TabuFolder f;
    test::writeText(f.data / "TS.DAT", tsDat("0.004 0", "0", "1 200 0.1 0.005"));
    ASSERT_EQ(f.run().status, 0) << f.err();
    const std::string log = f.work("OP2/Msg.$$$");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        log, m,
        std::regex(
            R"(Best individual for Generation 1: Simulation \d+\. Obj\. value is: +(\S+)\.)")));
    const double firstBest = std::stod(m[1]);
    ASSERT_TRUE(std::regex_search(
        log, m,
        std::regex(
            R"(\nSoft decision bound: (\S+) \(MinRelaxFactor 1 x (\S+), the objective without penalties of the best strategy\); lowered by 10 percent after every 200 strategies it refuses, off at (\S+))")))
        << log;
    double bound = std::stod(m[1]);
    EXPECT_NEAR(bound, std::fabs(std::stod(m[2])), 1e-5 * bound);
    EXPECT_NEAR(std::stod(m[2]), firstBest, 1e-5 * firstBest)
        << "the best of generation 1 is feasible";
    EXPECT_NEAR(std::stod(m[3]), 0.005 * bound, 1e-5 * bound);

    // The lowerings: after 200, 400, ... refusals, each to 90 percent of the bound before. The
    // bound of generation 2's last child is the last one before generation 2's summary.
    const size_t secondSummary = log.find("\nGeneration 2: ");
    ASSERT_NE(secondSummary, std::string::npos);
    const std::regex lowered(
        R"(\n-- (\d+) strategies refused by the soft decision bound: the bound is lowered to (\S+))");
    long lowerings = 0;
    double boundOfGeneration2 = bound;
    for (std::sregex_iterator it(log.begin(), log.end(), lowered), end; it != end; ++it) {
        ++lowerings;
        EXPECT_EQ(std::stol((*it)[1]), 200 * lowerings);
        const double next = std::stod((*it)[2]);
        EXPECT_NEAR(next, 0.9 * bound, 1e-5 * bound);
        bound = next;
        if (static_cast<size_t>(it->position()) < secondSummary) boundOfGeneration2 = next;
    }
    EXPECT_GT(lowerings, 0);
    EXPECT_EQ(log.find("switched off"), std::string::npos);
    long refused = 0;
    const std::regex perGeneration(
        R"(\nGeneration \d+: (\d+) children refused by the soft decision bound)");
    for (std::sregex_iterator it(log.begin(), log.end(), perGeneration), end; it != end; ++it)
        refused += std::stol((*it)[1]);
    EXPECT_EQ(refused / 200, lowerings);

    // Generation 2 holds the simulations 51 to 70; each child's total withdrawal (the objective
    // without penalties) lies below the best so far (at most generation 1's) minus the bound.
    std::istringstream stir(f.work("STIR.OUT"));
    std::string token;
    int children = 0;
    while (stir >> token) {
        if (token.find("_4") == std::string::npos) continue;
        const int n = std::stoi(token);
        double withdrawal = 0;
        for (int k = 0; k < 6; ++k) {
            double rate = 0;
            stir >> rate;
            withdrawal -= rate;
        }
        if (n < 51 || n > 70) continue;
        ++children;
        EXPECT_LT(withdrawal, firstBest - boundOfGeneration2) << "simulation " << n;
    }
    EXPECT_GT(children, 0);
}

// OP3 from STIR.DAT's one strategy, all six wells at 2000 m3/d (feasible, withdrawal 12000):
// with MinRelaxFactor 1 the bound starts at 12000, so a neighbour is simulated only once the bound
// has been lowered below the withdrawal it saves.
TEST(TabuRun, SoftDecisionBoundInOp3) {
    TabuFolder f;
    fs::copy_file(f.data / "STIMULI_OP3.DAT", f.data / "STIMULI.DAT",
                  fs::copy_options::overwrite_existing);
    // 10 moves x 3 trials, tabu flag 1.
    test::writeText(f.data / "SA.DAT",
                    "0\n10 3\n1 1.0\n2\n0.05 100.0\n1000.0 100\n2 1\n"
                    "0 0 0 0 0 0 0 0 0 0 0 0\nend\n");
    test::writeText(f.data / "TS.DAT", tsDat("0.004 0", "0", "1 200 0.1 0.005"));
    ASSERT_EQ(f.run().status, 0) << f.err();
    const std::string log = f.work("OP3/Msg.$$$");
    EXPECT_NE(log.find("\nSoft decision bound: 12000 (MinRelaxFactor 1 x 12000, the objective "
                       "without penalties of the best strategy)"),
              std::string::npos)
        << log;
    const std::regex lowered(R"(the bound is lowered to (\S+))");
    double bound = 12000;
    int lowerings = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), lowered), end; it != end; ++it) {
        const double next = std::stod((*it)[1]);
        EXPECT_NEAR(next, 0.9 * bound, 1e-5 * bound);
        bound = next;
        ++lowerings;
    }
    ASSERT_GT(lowerings, 0);
    // Every simulated neighbour saves more than the last bound on the best so far.
    const std::vector<std::vector<double>> rows = stirRates(f.work("STIR.OUT"));
    ASSERT_EQ(rows.size(), 30u);
    for (const std::vector<double>& rates : rows) {
        double withdrawal = 0;
        for (double rate : rates) withdrawal -= rate;
        EXPECT_LT(withdrawal, 12000 - bound);
    }
}

// The subsets start at generation 3 of 4: the rest of the run (2 generations of POP 20) runs in the
// best subset by feasible strategies. Every recorded strategy pumps from all six wells (random
// rates are at least the smallest meaningful rate), so there is no other subset for the phase
// ranked on objective.
TEST(TabuRun, SubsetRunLeavesTheSubsetFiles) {
    TabuFolder f;
    test::writeText(f.data / "TS.DAT", tsDat("0.004 0", "1 0 3 1 1"));
    const ProcessResult r = f.run();
    ASSERT_EQ(r.status, 0) << f.err();
    const std::string log = f.work("OP2/Msg.$$$");
    EXPECT_NE(log.find("\nPerform subset optimization:                    1"), std::string::npos);
    EXPECT_NE(log.find("\nStart of Subset #1"), std::string::npos);
    EXPECT_NE(log.find("\nSubsets: 1 ranked on feasibility, 1 on objective"), std::string::npos);
    EXPECT_NE(log.find("\nStart of Subset #2"), std::string::npos);
    EXPECT_FALSE(fs::exists(f.data / "SOWORK" / "OP2" / "Subset#2"));
    const fs::path op2 = f.data / "SOWORK" / "OP2";
    for (const char* name : {"BeforeSubsetHO/STIR.OUT", "BeforeSubsetHO/HO.OUT",
                             "Subset#1/STIR_subset#1.OUT", "Subset#1/HO1.OUT", "STIR_ALL.OUT"})
        EXPECT_TRUE(fs::exists(op2 / name)) << name;

    // Each subset keeps the wells its pattern switches off at 0: in a subset's STIR file no
    // strategy pumps from a well its first strategy leaves off.
    for (int n = 1; n <= 1; ++n) {
        const std::vector<std::vector<double>> rows = stirRates(test::readText(
            op2 / ("Subset#" + std::to_string(n)) / ("STIR_subset#" + std::to_string(n) + ".OUT")));
        ASSERT_FALSE(rows.empty()) << n;
        // The first row is the subset's best strategy, whose pattern the subset has.
        for (const std::vector<double>& row : rows)
            for (size_t k = 0; k < 6; ++k)
                EXPECT_TRUE(rows[0][k] != 0 || row[k] == 0)
                    << "subset " << n << ": well " << k + 1 << " pumps outside its pattern";
    }
    // Every strategy of the run, before and in the subsets, is in STIR.OUT at the end.
    const size_t before = stirRates(test::readText(op2 / "BeforeSubsetHO" / "STIR.OUT")).size();
    EXPECT_GT(stirRates(f.work("STIR.OUT")).size(), before);
    // Without the keep-subset-files option the subset ranking files are gone.
    for (const char* name :
         {"STIR_RankOnFeasible0001.$$$", "STIR_RankOnOBJ0001.$$$", "STIR_RankOnOBJ_sum.$$$"}) {
        EXPECT_FALSE(fs::exists(op2 / name)) << name;
        EXPECT_FALSE(fs::exists(f.data / "SOWORK" / name)) << name;
    }

    // With ranking on (NTOP 2, W 25) the subset's strategies are ranked on their own: the ranked
    // subset file holds exactly the strategies the subset simulated. With the keep-subset-files
    // option (entry 12 of data table 4 of MASTER.DAT) the ranking files stay in the result.
    test::writeText(f.data / "TS.DAT", tsDat("0.004 0", "1 0 3 1 1", "0 200 0.1 0.005",
                                             "2\n0.3 0.8 0.06\n25\n0.002 0.2\n0.02 0.5"));
    std::string master = test::readText(f.data / "MASTER.DAT");
    master = std::regex_replace(master, std::regex("\n0 1 0 0 0 0 0 0 0 0 0 0 1 0 0 "),
                                "\n0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 ");
    test::writeText(f.data / "MASTER.DAT", master);
    ASSERT_EQ(f.run().status, 0) << f.err();
    for (const char* name : {"STIR_RankOnFeasible0001.$$$", "STIR_RankOnOBJ0001.$$$",
                             "STIR_RankOnOBJ_sum.$$$", "STIR_RankOnFeasible_sum.$$$"})
        EXPECT_TRUE(fs::exists(op2 / name)) << name;
    int last = 0;
    while (fs::exists(op2 / ("Subset#" + std::to_string(last + 1)))) ++last;
    ASSERT_GE(last, 1);
    const std::string n = std::to_string(last);
    std::vector<std::vector<double>> simulated =
        stirRates(test::readText(op2 / ("Subset#" + n) / ("STIR_subset#" + n + ".OUT")));
    std::vector<std::vector<double>> ranked =
        stirRates(test::readText(op2 / "STIR_Subset_ranked.OUT"));
    ASSERT_FALSE(ranked.empty());
    std::sort(simulated.begin(), simulated.end());
    std::sort(ranked.begin(), ranked.end());
    EXPECT_EQ(ranked, simulated);
    // One objective line per strategy, in the ranked file's order of objectives.
    std::istringstream list(test::readText(op2 / "STIR_Subset_OBJ.OUT"));
    std::string name;
    double objective = 0;
    int feasible = 0;
    size_t lines = 0;
    while (list >> name >> objective >> feasible) ++lines;
    EXPECT_EQ(lines, ranked.size());
}

}  // namespace
}  // namespace valto
